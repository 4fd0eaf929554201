#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <utility>
#include <vector>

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
// each motor alive by itself, not only through the list, which the caller may
// change afterwards.
template <class Tuner>
void defMotorListInit(pybind11::class_<Tuner>& cls, const char* doc) {
    cls.def(pybind11::init([](std::vector<drive::IMotor*> motors) {
                return std::make_unique<Tuner>(std::move(motors));
            }),
            pybind11::arg("motors"), pybind11::keep_alive<1, 2>(), KeepItemsAlive(), doc);
}

}  // namespace libvorn::bindings
