#pragma once

#include <pybind11/pybind11.h>

namespace libvorn::sim {

// Pose2D, Vec2, SensorMount, RobotConfig, DrivetrainKind and SimMotorMap, in that order.
void bindRecords(pybind11::module_& module);

}  // namespace libvorn::sim
