#include "retype_guard.h"

#include <pybind11/pybind11.h>

#include <cstring>
#include <exception>
#include <string>
#include <unordered_set>

#include "native_classes.h"

namespace py = pybind11;

namespace libvorn::bindings {

namespace {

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

// pybind11's metaclass, made immutable when the guard is installed: the MRO
// of each of its classes comes from type.mro(), as that of type's own do.
PyTypeObject* defaultMetaclass = nullptr;

bool takesMroFromType(PyTypeObject* type) {
    return Py_TYPE(type) == defaultMetaclass || Py_TYPE(type) == &PyType_Type;
}

// A metaclass's mro() decides the MRO, which isinstance and pybind11's
// argument check follow, while the bases decide the storage: a native class
// only the MRO lists would be read from storage that holds another.
PyTypeObject* nativeClassOnlyListed(PyTypeObject* type) {
    if (takesMroFromType(type)) return nullptr;
    PyTypeObject* found = nullptr;
    forEachClassIn(type->tp_mro, [&](PyTypeObject* listed) {
        if (found == nullptr && isNativeClass(listed) && !derivesThroughBases(type, listed)) found = listed;
    });
    return found;
}

// Sets the TypeError when the type's MRO lists a native class its bases do not bring.
bool refuseListedOnly(PyTypeObject* type, const char* action) {
    PyTypeObject* const listed = nativeClassOnlyListed(type);
    if (listed == nullptr) return false;
    PyErr_Format(PyExc_TypeError, "%s '%s': its MRO lists native %s, which its bases do not bring", action,
                 qualifiedName(type).c_str(), qualifiedName(listed).c_str());
    return true;
}

// pybind11 makes every object of every class derived from its instance base,
// Python subclasses and `cls.__new__(cls)` included, with this base's tp_new.
PyObject* newWithHonestMro(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    try {
        if (refuseListedOnly(type, "cannot create an object of")) return nullptr;
        // The object's storage is laid out by it.
        keepListFor(type);
    } catch (py::error_already_set& error) {
        error.restore();
        return nullptr;
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
        return nullptr;
    }
    return py::detail::pybind11_object_new(type, args, kwargs);
}

// Each class copied its base's tp_new when it was made; those made later
// copy the replaced one.
void checkMroOnCreation(PyTypeObject* type, newfunc pybind11New) {
    if (type->tp_new == pybind11New) type->tp_new = &newWithHonestMro;
    for (PyTypeObject* subclass : subclassesOf(type)) checkMroOnCreation(subclass, pybind11New);
}

// A __bases__ assignment makes Python run the mro() of the class's
// metaclass, and of each subclass's, whose result cannot be seen before: the
// first pybind11 class among them whose metaclass holds an mro() of its own.
PyTypeObject* classTakingMroOfItsOwn(PyTypeObject* type, std::unordered_set<PyTypeObject*>& seen) {
    if (!seen.insert(type).second) return nullptr;
    if (!takesMroFromType(type) && derivesFromInstanceBase(type)) {
        const py::str mro("mro");
        if (_PyType_Lookup(Py_TYPE(type), mro.ptr()) != _PyType_Lookup(&PyType_Type, mro.ptr())) return type;
    }
    for (PyTypeObject* subclass : subclassesOf(type)) {
        if (PyTypeObject* const found = classTakingMroOfItsOwn(subclass, seen)) return found;
    }
    return nullptr;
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
            const NativeClasses before = keepListFor(old);
            const NativeClasses after = keepListFor(next);
            if (before == after) return refuseListedOnly(next, "__class__ assignment into") ? -1 : 0;
            PyErr_Format(PyExc_TypeError,
                         "__class__ assignment: '%s' object holds %s, '%s' object would hold %s",
                         qualifiedName(old).c_str(), describe(before).c_str(), qualifiedName(next).c_str(),
                         describe(after).c_str());
            return -1;
        }
        if (PyUnicode_EqualToUTF8(name, "__bases__") && PyType_Check(target) && PyTuple_Check(value)) {
            auto* const type = reinterpret_cast<PyTypeObject*>(target);
            // The bases now and the new ones are walked alike: a list pybind11 keeps
            // stays as it is while its class lives, whatever the walk gives later.
            const NativeClasses before = nativeClassesUnder(type->tp_bases);
            const NativeClasses after = nativeClassesUnder(value);
            if (before != after) {
                PyErr_Format(PyExc_TypeError,
                             "__bases__ assignment: '%s' derives from %s, the new bases from %s",
                             qualifiedName(type).c_str(), describe(before).c_str(), describe(after).c_str());
                return -1;
            }
            std::unordered_set<PyTypeObject*> seen;
            PyTypeObject* const owner = classTakingMroOfItsOwn(type, seen);
            if (owner == nullptr) return 0;
            PyErr_Format(PyExc_TypeError,
                         "__bases__ assignment: '%s' would take its MRO from the mro() of its metaclass "
                         "'%s', which may list native classes its bases do not bring",
                         qualifiedName(owner).c_str(), qualifiedName(Py_TYPE(owner)).c_str());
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
    auto& internals = py::detail::get_internals();
    auto* const instanceBase = reinterpret_cast<PyTypeObject*>(internals.instance_base);
    rememberInstanceBase(instanceBase);
    defaultMetaclass = internals.default_metaclass;
    // Takes no mro() of its own, and Python refuses its classes another metaclass.
    defaultMetaclass->tp_flags |= Py_TPFLAGS_IMMUTABLETYPE;
    keepListsUntilClassesAreFreed();
    checkMroOnCreation(instanceBase, instanceBase->tp_new);
    if (PySys_AddAuditHook(&refuseRetyping, nullptr) != 0) throw py::error_already_set();
    static char installed;
    py::set_shared_data(key, &installed);
}

}  // namespace libvorn::bindings
