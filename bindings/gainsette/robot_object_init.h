#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "drive.h"
#include "keep_items_alive.h"
#include "motor.h"
#include "odometry.h"
#include "unified_motion_pid_config.h"

// Constructors of the classes that drive robot objects. The native objects
// hold bare references, so every robot object stays alive with the new
// instance; a reference argument refuses None.

namespace libvorn::bindings {

template <class Tuner>
void defChassisInit(pybind11::class_<Tuner>& cls, const char* doc) {
    cls.def(pybind11::init([](drive::Drive& drive, drive::IOdometry& odometry) {
                return std::make_unique<Tuner>(drive, odometry);
            }),
            pybind11::arg("drive"), pybind11::arg("odometry"), pybind11::keep_alive<1, 2>(),
            pybind11::keep_alive<1, 3>(), doc);
}

// The motion configuration is the caller's own object, written in place.
template <class Tuner>
void defChassisInit(pybind11::class_<Tuner>& cls, const char* configName, const char* doc) {
    cls.def(pybind11::init(
                [](drive::Drive& drive, drive::IOdometry& odometry, motion::UnifiedMotionPidConfig& config) {
                    return std::make_unique<Tuner>(drive, odometry, config);
                }),
            pybind11::arg("drive"), pybind11::arg("odometry"), pybind11::arg(configName),
            pybind11::keep_alive<1, 2>(), pybind11::keep_alive<1, 3>(), pybind11::keep_alive<1, 4>(), doc);
}

// None items become empty entries, which the tuner skips. The instance keeps
// the sequence and each motor converted from it alive, linked before the
// native object exists. Written as the new-style __init__ that py::init would
// make, because a py::init factory cannot reach the instance to link them.
template <class Tuner>
void defMotorListInit(pybind11::class_<Tuner>& cls, const char* doc) {
    cls.def(
        "__init__",
        [](pybind11::detail::value_and_holder& self, const MotorItems& motors) {
            keepItemsAlive(reinterpret_cast<PyObject*>(self.inst), motors);
            self.value_ptr() = new Tuner(motors.motors);
        },
        pybind11::detail::is_new_style_constructor(), pybind11::arg("motors"), pybind11::keep_alive<1, 2>(),
        doc);
}

}  // namespace libvorn::bindings
