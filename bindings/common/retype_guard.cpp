#include "retype_guard.h"

#include <pybind11/pybind11.h>

#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace py = pybind11;

namespace libvorn::bindings {

namespace {

using NativeClasses = std::vector<py::detail::type_info*>;

// The native classes pybind11 finds under `bases`, in its order.
NativeClasses nativeClassesUnder(PyObject* bases) {
    NativeClasses found;
    if (bases == nullptr) return found;
    // pybind11's walk reads nothing of the type it is given but its bases.
    PyTypeObject probe{};
    probe.tp_bases = bases;
    py::detail::all_type_info_populate(&probe, found);
    return found;
}

// pybind11's own list for the type: the class itself for a native one, what
// it cached for a Python one, or the same walk, which caches nothing.
NativeClasses nativeClassesOf(PyTypeObject* type) {
    const auto& registered = py::detail::get_internals().registered_types_py;
    const auto entry = registered.find(type);
    return entry != registered.end() ? entry->second : nativeClassesUnder(type->tp_bases);
}

std::string qualifiedName(PyTypeObject* type) {
    const auto name = py::reinterpret_steal<py::object>(PyType_GetQualName(type));
    const char* const text = name ? PyUnicode_AsUTF8(name.ptr()) : nullptr;
    if (text == nullptr) throw py::error_already_set();
    return text;
}

std::string describe(const NativeClasses& classes) {
    if (classes.empty()) return "no native class";
    std::string names;
    for (const py::detail::type_info* info : classes) {
        names += (names.empty() ? "" : ", ") + qualifiedName(info->type);
    }
    return classes.size() == 1 ? "native " + names : "native (" + names + ")";
}

// object.__class__'s setter raises the event with (object, "__class__", new
// class) once it knows the new class is a class, type.__bases__'s with (class,
// "__bases__", new bases) before it looks at them; sys.audit lets Python code
// raise it with anything.
int refuseRetyping(const char* event, PyObject* args, void*) {
    if (std::strcmp(event, "object.__setattr__") != 0) return 0;
    if (!PyTuple_Check(args) || PyTuple_GET_SIZE(args) != 3) return 0;
    PyObject* const target = PyTuple_GET_ITEM(args, 0);
    PyObject* const name = PyTuple_GET_ITEM(args, 1);
    PyObject* const value = PyTuple_GET_ITEM(args, 2);
    if (!PyUnicode_Check(name)) return 0;
    try {
        if (PyUnicode_EqualToUTF8(name, "__class__") && PyType_Check(value)) {
            auto* const old = Py_TYPE(target);
            auto* const next = reinterpret_cast<PyTypeObject*>(value);
            const NativeClasses before = nativeClassesOf(old);
            const NativeClasses after = nativeClassesOf(next);
            if (before == after) return 0;
            PyErr_Format(PyExc_TypeError,
                         "__class__ assignment: '%s' object holds %s, '%s' object would hold %s",
                         qualifiedName(old).c_str(), describe(before).c_str(), qualifiedName(next).c_str(),
                         describe(after).c_str());
            return -1;
        }
        if (PyUnicode_EqualToUTF8(name, "__bases__") && PyType_Check(target) && PyTuple_Check(value)) {
            auto* const type = reinterpret_cast<PyTypeObject*>(target);
            const NativeClasses before = nativeClassesUnder(type->tp_bases);
            const NativeClasses after = nativeClassesUnder(value);
            if (before == after) return 0;
            PyErr_Format(PyExc_TypeError, "__bases__ assignment: '%s' derives from %s, the new bases from %s",
                         qualifiedName(type).c_str(), describe(before).c_str(), describe(after).c_str());
            return -1;
        }
    } catch (py::error_already_set& error) {
        error.restore();
        return -1;
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
        return -1;
    }
    return 0;
}

}  // namespace

void refuseNativeRetyping() {
    // Shared by every module that uses pybind11's registry, as the hook is by the process.
    const std::string key = "libvorn.refuse_native_retyping";
    if (py::get_shared_data(key) != nullptr) return;
    if (PySys_AddAuditHook(&refuseRetyping, nullptr) != 0) throw py::error_already_set();
    static char installed;
    py::set_shared_data(key, &installed);
}

}  // namespace libvorn::bindings
