#pragma once

#include <pybind11/pybind11.h>

namespace libvorn::bindings {

// Call policy of a constructor whose first argument is a sequence: the new
// instance keeps every item alive by itself, so the caller may drop or change
// the sequence while the native object still refers to the items.
struct KeepItemsAlive {};

}  // namespace libvorn::bindings

namespace pybind11::detail {

template <>
struct process_attribute<::libvorn::bindings::KeepItemsAlive>
    : process_attribute_default<::libvorn::bindings::KeepItemsAlive> {
    // Runs once the arguments converted; args[0] of a constructor is its holder slot.
    static void precall(function_call& call) {
        for (const auto item : reinterpret_borrow<sequence>(call.args[1])) {
            keep_alive_impl(call.init_self, object(item));
        }
    }
};

}  // namespace pybind11::detail
