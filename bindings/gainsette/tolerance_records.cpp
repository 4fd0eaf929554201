/*
 * Registers the input and output records of deriveTolerances as Python records. The config is
 * writable field by field, and the result is read-only with a one-line repr.
 */
#include "record_bindings.h"
#include "record_class.h"
#include "tuning_records.h"

namespace libvorn::bindings {

using gainsette::ToleranceConfig;
using gainsette::ToleranceResult;

void bindToleranceRecords(pybind11::module_& module) {
    // Each min/max pair is set independently from Python. These bindings do not check that a
    // minimum stays below its maximum.
    recordClass<ToleranceConfig>(module, "ToleranceConfig", "Configuration for deriveTolerances().")
        .def_readwrite("margin_factor", &ToleranceConfig::margin_factor)
        .def_readwrite("min_distance_tolerance_m", &ToleranceConfig::min_distance_tolerance_m)
        .def_readwrite("max_distance_tolerance_m", &ToleranceConfig::max_distance_tolerance_m)
        .def_readwrite("min_angle_tolerance_rad", &ToleranceConfig::min_angle_tolerance_rad)
        .def_readwrite("max_angle_tolerance_rad", &ToleranceConfig::max_angle_tolerance_rad);

    // The result is read-only and resettable by a second __init__. Its *_updated flags sit beside
    // the two derived values, one for distance and one for angle.
    recordClass<ToleranceResult>(module, "ToleranceResult", "Result of deriveTolerances().")
        .def_readonly("derived_distance_tolerance_m", &ToleranceResult::derived_distance_tolerance_m)
        .def_readonly("derived_angle_tolerance_rad", &ToleranceResult::derived_angle_tolerance_rad)
        .def_readonly("distance_updated", &ToleranceResult::distance_updated)
        .def_readonly("angle_updated", &ToleranceResult::angle_updated)
        .def("__repr__", &resultRepr<ToleranceResult>);
}

}  // namespace libvorn::bindings
