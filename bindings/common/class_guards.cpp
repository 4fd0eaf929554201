#include "class_guards.h"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "retype_guard.h"

namespace py = pybind11;

namespace libvorn::bindings {

namespace {

// pybind11 asks for the value's storage only when a use finds an instance
// whose __init__ never ran; a constructed value is already there.
void* refuseUninitialisedValue(std::size_t) {
    throw py::type_error("the object is not initialised: its __init__ was never called");
}

py::detail::function_record* functionRecord(py::handle function) {
    const py::handle cfunction = py::detail::get_function(function);
    if (!cfunction || !PyCFunction_Check(cfunction.ptr())) return nullptr;
    const py::handle self = PyCFunction_GET_SELF(cfunction.ptr());
    if (!self || !py::isinstance<py::capsule>(self)) return nullptr;
    const auto capsule = py::reinterpret_borrow<py::capsule>(self);
    if (!py::detail::is_function_record_capsule(capsule)) return nullptr;
    return capsule.get_pointer<py::detail::function_record>();
}

// pybind11 takes every function named __init__ for a constructor and skips it
// on a built instance. py::init marks its own as new-style; the others are
// recordInit's, which build or assign the value themselves, so they become
// plain methods.
void letRecordInitRunAgain(PyTypeObject* type) {
    PyObject* init = PyDict_GetItemString(type->tp_dict, "__init__");
    if (init == nullptr) return;
    py::detail::function_record* first = functionRecord(init);
    for (auto* record = first; record != nullptr; record = record->next) {
        if (record->is_new_style_constructor || std::strcmp(record->name, "__init__") != 0) return;
    }
    for (auto* record = first; record != nullptr; record = record->next) record->is_constructor = false;
}

// pybind11's dispatcher, which the method definition of every bound function calls.
struct Dispatch : py::cpp_function {
    using py::cpp_function::dispatcher;
};

PyCFunction asMethod(PyObject* (*function)(PyObject*, PyObject*, PyObject*)) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// Whether the instance holds a value of `type`: one of a native class derived
// from it holds that class's value only.
bool holdsValueOf(PyObject* self, PyTypeObject* type) {
    auto* const instance = reinterpret_cast<py::detail::instance*>(self);
    // A failed lookup returns a value_and_holder without an instance.
    return instance->get_value_and_holder(py::detail::get_type_info(type), false).inst != nullptr;
}

// The native class among the instance's own that derives from `base`.
PyTypeObject* nativeClassUnder(PyObject* self, PyTypeObject* base) {
    for (const py::detail::type_info* info : py::detail::all_type_info(Py_TYPE(self))) {
        if (PyType_IsSubtype(info->type, base) != 0) return info->type;
    }
    return Py_TYPE(self);
}

// An __init__ of class C builds or assigns the value of C that the instance
// holds. On an instance without one, pybind11's lookup would abort the
// process, so it is refused here before pybind11 looks.
PyObject* initOwnValue(PyObject* capsule, PyObject* args, PyObject* kwargs) {
    const auto* record = static_cast<const py::detail::function_record*>(
        PyCapsule_GetPointer(capsule, py::detail::get_function_record_capsule_name()));
    auto* const scope = reinterpret_cast<PyTypeObject*>(record->scope.ptr());
    PyObject* const self = PyTuple_GET_SIZE(args) > 0 ? PyTuple_GET_ITEM(args, 0) : nullptr;
    // pybind11 refuses a self that is no instance of C itself.
    if (self == nullptr || !PyObject_TypeCheck(self, scope) || holdsValueOf(self, scope)) {
        return Dispatch::dispatcher(capsule, args, kwargs);
    }
    const auto base = py::reinterpret_steal<py::object>(PyType_GetQualName(scope));
    const auto native = py::reinterpret_steal<py::object>(PyType_GetQualName(nativeClassUnder(self, scope)));
    if (base && native) {
        PyErr_Format(PyExc_TypeError, "%U.__init__() cannot initialise a %U: only %U.__init__ builds one",
                     base.ptr(), native.ptr(), native.ptr());
    }
    return nullptr;
}

// Every __init__ of the class passes initOwnValue's check first; the
// function keeps its own name, signature and documentation.
void refuseInitOfDerivedValues(PyTypeObject* type) {
    PyObject* init = PyDict_GetItemString(type->tp_dict, "__init__");
    py::detail::function_record* record = init == nullptr ? nullptr : functionRecord(init);
    if (record == nullptr || record->def == nullptr ||
        record->def->ml_meth != asMethod(&Dispatch::dispatcher))
        return;
    record->def->ml_meth = asMethod(&initOwnValue);
}

// Gives a pybind11 function the name its errors start with; the method
// definition shares the name's storage.
void renameFunction(py::handle function, const std::string& name) {
    for (auto* record = functionRecord(function); record != nullptr; record = record->next) {
        char* const old = const_cast<char*>(record->name);
        record->name = strdup(name.c_str());
        if (record->def != nullptr && record->def->ml_name == old) record->def->ml_name = record->name;
        std::free(old);
    }
}

// pybind11 makes each property without its name, so writing a read-only one
// would raise "property '' of 'X' object has no setter", and a value of the
// wrong type "(): incompatible function arguments". __set_name__ gives each
// property the name it is stored under, and each setter is named after the
// class and the field.
void nameProperties(PyTypeObject* type) {
    const py::handle cls(reinterpret_cast<PyObject*>(type));
    const std::string qualname = py::str(cls.attr("__qualname__"));
    PyObject* name = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(type->tp_dict, &position, &name, &value)) {
        if (!PyObject_TypeCheck(value, &PyProperty_Type)) continue;
        const py::handle property(value);
        property.attr("__set_name__")(cls, py::handle(name));
        const py::object setter = property.attr("fset");
        if (!setter.is_none()) renameFunction(setter, qualname + "." + py::str(name).cast<std::string>());
    }
}

}  // namespace

RegisteredTypes registeredTypes() {
    RegisteredTypes types;
    py::detail::with_internals([&](py::detail::internals& internals) {
        for (const auto& entry : internals.registered_types_py) types.insert(entry.first);
    });
    return types;
}

void guardNewClasses(const RegisteredTypes& before) {
    refuseNativeRetyping();
    RegisteredTypes added;
    py::detail::with_internals([&](py::detail::internals& internals) {
        for (auto& [type, infos] : internals.registered_types_py) {
            if (before.count(type) != 0) continue;
            added.insert(type);
            for (py::detail::type_info* info : infos) info->operator_new = &refuseUninitialisedValue;
        }
    });
    for (PyTypeObject* type : added) {
        letRecordInitRunAgain(type);
        refuseInitOfDerivedValues(type);
        nameProperties(type);
    }
}

void forgetNewClasses(const RegisteredTypes& before, const char* moduleName) {
    PyObject* error = PyErr_GetRaisedException();
    const std::string name = moduleName;
    std::vector<py::object> ours;
    for (PyTypeObject* type : registeredTypes()) {
        if (before.count(type) != 0) continue;
        PyObject* module = PyDict_GetItemString(type->tp_dict, "__module__");
        const char* owner = module != nullptr && PyUnicode_Check(module) ? PyUnicode_AsUTF8(module) : nullptr;
        if (owner == nullptr || (owner != name && std::string(owner).rfind(name + ".", 0) != 0)) continue;
        ours.push_back(py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(type)));
    }
    // A class and its instances stored in it (enumeration members) form a
    // cycle that the collector cannot see, as pybind11 instances are not
    // tracked: emptying the class dict breaks it. pybind11 unregisters each
    // class when it is freed.
    for (const py::object& type : ours) {
        PyDict_Clear(reinterpret_cast<PyTypeObject*>(type.ptr())->tp_dict);
        PyType_Modified(reinterpret_cast<PyTypeObject*>(type.ptr()));
    }
    ours.clear();
    PyGC_Collect();
    PyErr_SetRaisedException(error);
}

}  // namespace libvorn::bindings
