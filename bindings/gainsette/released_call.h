#pragma once

#include <pybind11/pybind11.h>

#include <tuple>
#include <type_traits>

#include "interpreter_lock.h"
#include "motor_retention.h"

namespace libvorn::bindings {

// A native method as a binding that runs it without the interpreter lock.
// Every argument is copied while the lock is still held: the records are read
// in place from Python objects that other threads may change once it is gone.
// The lock is taken back on every way out, before the result is converted;
// a thread that the finalizing interpreter ends there parks instead.
// Motors the call gets from a kinematics stay alive until it returns, also
// when the kinematics makes new ones on a later call; they go with the lock held.
template <class Self, class Result, class... Args>
auto releasedMethod(Result (Self::*method)(Args...)) {
    return [method](Self& self, Args... args) -> Result {
        std::tuple<std::decay_t<Args>...> copies{args...};
        const drive::MotorRetentionScope motorsInUse;
        const InterpreterLockReleased released;
        return std::apply([&](auto&... copy) { return (self.*method)(copy...); }, copies);
    };
}

}  // namespace libvorn::bindings
