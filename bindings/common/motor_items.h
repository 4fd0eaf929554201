#pragma once

#include <pybind11/pybind11.h>

#include <vector>

#include "motor.h"

namespace libvorn::bindings {

// A list of motors from Python: the motor references native code keeps, and
// the Python objects they were converted from. The sequence is read once, so
// one that yields new objects on every pass cannot leave native code holding
// motors that nothing keeps alive.
struct MotorItems {
    std::vector<drive::IMotor*> motors;
    pybind11::tuple items;
};

}  // namespace libvorn::bindings

namespace pybind11::detail {

// Any sequence but text, read as a list of motors; None items become empty entries.
template <>
struct type_caster<::libvorn::bindings::MotorItems> {
    using MotorCaster = make_caster<::libvorn::drive::IMotor*>;
    PYBIND11_TYPE_CASTER(::libvorn::bindings::MotorItems,
                         const_name("list[") + MotorCaster::name + const_name("]"));

    bool load(handle src, bool convert) {
        if (!isinstance<sequence>(src) || isinstance<bytes>(src) || isinstance<str>(src)) return false;
        auto items = reinterpret_steal<tuple>(PySequence_Tuple(src.ptr()));
        if (!items) throw error_already_set();
        std::vector<::libvorn::drive::IMotor*> motors;
        motors.reserve(items.size());
        for (const handle item : items) {
            MotorCaster motor;
            if (!motor.load(item, convert)) return false;
            motors.push_back(cast_op<::libvorn::drive::IMotor*>(motor));
        }
        value = {std::move(motors), std::move(items)};
        return true;
    }
};

}  // namespace pybind11::detail
