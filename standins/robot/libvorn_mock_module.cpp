/*
 * Builds the libvorn_mock Python module by registering the robot library's types in the order
 * robot_bindings.h requires, then the simulated robot bindings.
 */
#include "module_entry.h"
#include "robot_bindings.h"
#include "sim_robot_bindings.h"

namespace {

void body(pybind11::module_& module) {
    module.doc() = "the robot library built with its mock driver bundle";
    libvorn::robot::bindGains(module);
    libvorn::robot::bindDriveRecords(module);
    libvorn::robot::bindInterfaces(module);
    libvorn::robot::bindDrive(module);
    libvorn::robot::bindMotionConfig(module);
    libvorn::robot::bindSimRobot(module);
}

}  // namespace

VORN_PYTHON_MODULE_ENTRY(libvorn_mock, body)
