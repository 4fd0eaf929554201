#pragma once

// Stricter conversions from Python for every module of ours, also inside
// lists, dicts and optionals:
// - text takes `str` only: bytes would be stored unchecked, and invalid UTF-8
//   kept that way could never be read back;
// - integers take only objects that are integers (`__index__`): pybind11's own
//   conversion would truncate Fraction, Decimal or numpy floats;
// - a dict holds its keys and values while they are converted (below).
// The build force-includes this header into every source file of a Python
// module (vorn_add_python_module), so one rule holds in every translation unit;
// nothing needs to include it by hand.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace libvorn::bindings {

// Hidden like pybind11's namespace, whose casters these extend.
template <typename Integer>
struct __attribute__((visibility("hidden"))) StrictIntegerCaster {
    PYBIND11_TYPE_CASTER(Integer, pybind11::detail::const_name("int"));

    bool load(pybind11::handle src, bool /*convert*/) {
        if (!src || PyFloat_Check(src.ptr()) || !PyIndex_Check(src.ptr())) return false;
        const auto index = pybind11::reinterpret_steal<pybind11::object>(PyNumber_Index(src.ptr()));
        if (!index) {
            PyErr_Clear();
            return false;
        }
        if constexpr (std::is_signed_v<Integer>) {
            int overflow = 0;
            const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
            if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
                PyErr_Clear();
                return false;
            }
            if (v < std::numeric_limits<Integer>::min() || v > std::numeric_limits<Integer>::max())
                return false;
            value = static_cast<Integer>(v);
        } else {
            const unsigned long long v = PyLong_AsUnsignedLongLong(index.ptr());
            if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
                PyErr_Clear();
                return false;
            }
            if (v > std::numeric_limits<Integer>::max()) return false;
            value = static_cast<Integer>(v);
        }
        return true;
    }

    static pybind11::handle cast(Integer src, pybind11::return_value_policy, pybind11::handle) {
        if constexpr (std::is_signed_v<Integer>) {
            return PyLong_FromLongLong(static_cast<long long>(src));
        } else {
            return PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(src));
        }
    }
};

template <typename Text, bool IsView>
struct __attribute__((visibility("hidden"))) StrictTextCaster
    : pybind11::detail::string_caster<Text, IsView> {
    bool load(pybind11::handle src, bool convert) {
        if (!src || !PyUnicode_Check(src.ptr())) return false;
        return pybind11::detail::string_caster<Text, IsView>::load(src, convert);
    }
};

}  // namespace libvorn::bindings

namespace pybind11::detail {

#define VORN_STRICT_INTEGER(type) \
    template <>                   \
    struct type_caster<type> : ::libvorn::bindings::StrictIntegerCaster<type> {};
VORN_STRICT_INTEGER(signed char)
VORN_STRICT_INTEGER(short)
VORN_STRICT_INTEGER(int)
VORN_STRICT_INTEGER(long)
VORN_STRICT_INTEGER(long long)
VORN_STRICT_INTEGER(unsigned char)
VORN_STRICT_INTEGER(unsigned short)
VORN_STRICT_INTEGER(unsigned int)
VORN_STRICT_INTEGER(unsigned long)
VORN_STRICT_INTEGER(unsigned long long)
#undef VORN_STRICT_INTEGER

template <>
struct type_caster<std::string> : ::libvorn::bindings::StrictTextCaster<std::string, false> {};
template <>
struct type_caster<std::string_view> : ::libvorn::bindings::StrictTextCaster<std::string_view, true> {};

// pybind11's dict conversion reads each key and value through the dict's own
// references, and converting a key may run Python code (`__index__`) that
// drops the dict's last reference to the value before it is read. This one
// holds both while they are converted and is otherwise pybind11's own: the
// base is its map_caster, reached through a const key type that converts alike.
// (Lists need no such care: pybind11 reads each item as a new reference.)
template <template <class...> class Map, class Key, class Value, class... Rest>
struct __attribute__((visibility("hidden"))) map_caster<Map<Key, Value, Rest...>, Key, Value>
    : map_caster<Map<Key, Value, Rest...>, const Key, Value> {
    template <class Type = Map<Key, Value, Rest...>, enable_if_t<has_reserve_method<Type>::value, int> = 0>
    void reserveFor(const dict& items, Type*) {
        this->value.reserve(items.size());
    }
    void reserveFor(const dict&, void*) {}

    bool load(handle src, bool convert) {
        if (!isinstance<dict>(src)) return false;
        const auto items = reinterpret_borrow<dict>(src);
        this->value.clear();
        reserveFor(items, &this->value);
        for (const auto item : items) {
            const auto key = reinterpret_borrow<object>(item.first);
            const auto mapped = reinterpret_borrow<object>(item.second);
            make_caster<Key> keyCaster;
            make_caster<Value> valueCaster;
            if (!keyCaster.load(key, convert) || !valueCaster.load(mapped, convert)) return false;
            this->value.emplace(cast_op<Key&&>(std::move(keyCaster)),
                                cast_op<Value&&>(std::move(valueCaster)));
        }
        return true;
    }
};

}  // namespace pybind11::detail
