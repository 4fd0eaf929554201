#include "module_entry.h"
#include "robot_bindings.h"

namespace {

void body(pybind11::module_& module) {
    module.doc() = "the robot library built with its mock driver bundle";
    libvorn::robot::bindGains(module);
    libvorn::robot::bindDriveRecords(module);
    libvorn::robot::bindInterfaces(module);
    libvorn::robot::bindDrive(module);
    libvorn::robot::bindMotionConfig(module);
}

}  // namespace

extern "C" PyMODINIT_FUNC PyInit_libvorn_mock() {
    static PyModuleDef def{
        PyModuleDef_HEAD_INIT, "libvorn_mock", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};
    return libvorn::bindings::initModule(def, &body);
}
