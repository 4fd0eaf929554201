#pragma once

#include <pybind11/pybind11.h>

#include "motor_items.h"

namespace libvorn::bindings {

// The new instance keeps every item alive by itself, so the caller may drop or
// change the sequence while the native object still refers to the items.
inline void keepItemsAlive(pybind11::handle instance, const MotorItems& motors) {
    for (const pybind11::handle item : motors.items) pybind11::detail::keep_alive_impl(instance, item);
}

}  // namespace libvorn::bindings
