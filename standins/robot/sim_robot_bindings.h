#pragma once

#include <pybind11/pybind11.h>

namespace libvorn::robot {

// The mock drivers over the MockPlatform and the simulated robot built from
// them; after the robot interfaces, the drive and the motion configuration.
void bindSimRobot(pybind11::module_& module);

}  // namespace libvorn::robot
