#pragma once

// recordInit<Record>() and recordInit<Record>(factory) give a record class its
// __init__ in place of py::init:
//   py::class_<Pose2D>(m, "Pose2D")
//       .def("__init__", recordInit<Pose2D>())
//       .def("__init__", recordInit<Pose2D>([](float x, float y) { return Pose2D{x, y}; }),
//            py::arg("x"), py::arg("y"));
// On a new instance it builds the record; called again on a built one it
// assigns the new value, where pybind11 would silently ignore a second
// __init__ (initModule lets these through, class_guards.h).

#include <pybind11/pybind11.h>

#include <string>
#include <utility>

namespace libvorn::bindings {

// What a second __init__ does to a built record or to a view of one. The
// views a record hands out into its own storage (its nested records) read the
// new value after a reset.
// A record that also hands out views into the elements of its containers (the
// records in a dict read from a map) refuses instead: assigning it would free
// the elements those views still refer to.
enum class SecondInit { Resets, Refused };

// The `self` of an __init__: an instance of Record whose value may not exist
// yet, so it is never converted to the record itself.
template <class Record>
struct InitSelf {
    pybind11::handle instance;
};

template <class Record, SecondInit second>
void constructOrAssign(InitSelf<Record> self, Record value) {
    auto* type = pybind11::detail::get_type_info(typeid(Record));
    auto* instance = reinterpret_cast<pybind11::detail::instance*>(self.instance.ptr());
    auto holder = instance->get_value_and_holder(type);
    // A registered instance has a value: its own, or for a view the parent's
    // storage, which is reset in place so that the view stays the parent's.
    if (holder.instance_registered()) {
        if constexpr (second == SecondInit::Refused) {
            const auto cls = pybind11::handle(reinterpret_cast<PyObject*>(type->type));
            const std::string name = pybind11::str(cls.attr("__qualname__"));
            throw pybind11::type_error("a built " + name +
                                       " cannot be initialised again: the records read from its dicts refer "
                                       "to its elements");
        }
        *holder.template value_ptr<Record>() = std::move(value);
        return;
    }
    holder.value_ptr() = new Record(std::move(value));
    type->init_instance(instance, nullptr);
}

template <class Record, SecondInit second, class Factory, class Result, class... Args>
auto recordInitFrom(Factory factory, Result (Factory::*)(Args...) const) {
    return [factory](InitSelf<Record> self, Args... args) {
        constructOrAssign<Record, second>(self, factory(std::forward<Args>(args)...));
    };
}

template <class Record, SecondInit second = SecondInit::Resets, class Factory>
auto recordInit(Factory factory) {
    return recordInitFrom<Record, second>(std::move(factory), &Factory::operator());
}

template <class Record, SecondInit second = SecondInit::Resets>
auto recordInit() {
    return recordInit<Record, second>([] { return Record{}; });
}

}  // namespace libvorn::bindings

namespace pybind11::detail {

template <class Record>
struct type_caster<::libvorn::bindings::InitSelf<Record>> {
    PYBIND11_TYPE_CASTER(::libvorn::bindings::InitSelf<Record>, make_caster<Record>::name);

    bool load(handle src, bool /*convert*/) {
        if (!isinstance<Record>(src)) return false;
        value.instance = src;
        return true;
    }
    static handle cast(const ::libvorn::bindings::InitSelf<Record>&, return_value_policy, handle) {
        return none().release();
    }
};

}  // namespace pybind11::detail
