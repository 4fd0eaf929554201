/*
 * Registers the encoder calibration config and result with Python; stl.h is included so that
 * standard container fields convert.
 */
#include <pybind11/stl.h>

#include "record_bindings.h"
#include "record_class.h"
#include "tuning_records.h"

namespace libvorn::bindings {

using gainsette::EncoderCalConfig;
using gainsette::EncoderCalResult;

void bindEncoderCalRecords(pybind11::module_& module) {
    // All five config fields are writable from Python, and this record gets no repr, unlike the
    // result.
    recordClass<EncoderCalConfig>(module, "EncoderCalConfig", "Configuration for the EncoderCalibrator.")
        .def_readwrite("angular_velocity_rad_s", &EncoderCalConfig::angular_velocity_rad_s)
        .def_readwrite("total_angle_rad", &EncoderCalConfig::total_angle_rad)
        .def_readwrite("settle_s", &EncoderCalConfig::settle_s)
        .def_readwrite("sample_hz", &EncoderCalConfig::sample_hz)
        .def_readwrite("min_required_angle_rad", &EncoderCalConfig::min_required_angle_rad);

    // The fields are read-only. If scale_factors is a standard container, each read hands Python a
    // fresh copy, so editing the list Python receives leaves the record unchanged.
    recordClass<EncoderCalResult>(module, "EncoderCalResult", "Result of the encoder calibration sweep.")
        .def_readonly("ticks_to_rad", &EncoderCalResult::ticks_to_rad)
        .def_readonly("scale_factors", &EncoderCalResult::scale_factors)
        .def_readonly("imu_total_angle_rad", &EncoderCalResult::imu_total_angle_rad)
        .def_readonly("odom_total_angle_rad", &EncoderCalResult::odom_total_angle_rad)
        .def_readonly("success", &EncoderCalResult::success)
        .def_readonly("failure_reason", &EncoderCalResult::failure_reason)
        .def("__repr__", &resultRepr<EncoderCalResult>);
}

}  // namespace libvorn::bindings
