/*
 * Exposes EncoderCalibrator with a chassis constructor and a single calibration method.
 */
#include "encoder_calibrator.h"
#include "released_call.h"
#include "robot_object_init.h"
#include "tuner_bindings.h"

namespace py = pybind11;

namespace libvorn::bindings {

using gainsette::EncoderCalibrator;

void bindEncoderCalibrator(py::module_& module) {
    py::class_<EncoderCalibrator> cls(module, "EncoderCalibrator",
                                      "IMU-as-ground-truth ticks_to_rad calibrator.");
    defChassisInit(cls, "Construct an EncoderCalibrator.");
    // Per the docstring, the sweep changes each motor's calibration but does not send the
    // kinematics config, so the caller publishes that afterwards.
    cls.def("calibrate", releasedMethod(&EncoderCalibrator::calibrate), py::arg("cfg"),
            "Run the IMU-vs-odometry calibration sweep. Updates each motor's MotorCalibration in place; the "
            "caller must re-publish the kinematics config to the STM32.");
}

}  // namespace libvorn::bindings
