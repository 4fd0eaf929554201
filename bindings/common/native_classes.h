#pragma once

#include <pybind11/pybind11.h>

#include <vector>

namespace libvorn::bindings {

using NativeClasses = std::vector<pybind11::detail::type_info*>;

// Remembers pybind11's instance base, once, before any interpreter asks what
// follows. Until a class at hand derives from that base, nothing below reads
// state of pybind11's: an interpreter with a lock of its own cannot import the
// modules, so it never reads what another interpreter changes.
void rememberInstanceBase(PyTypeObject* instanceBase);

// Whether the type's storage is a pybind11 object: the instance base is on
// its chain of layout bases, which every class deriving from it has.
bool derivesFromInstanceBase(PyTypeObject* type);

// Whether pybind11 registered the type as a native class of its own.
bool isNativeClass(PyTypeObject* type);

// The native classes pybind11 finds under `bases`, in its order: its walk,
// which stops at each class it keeps a list for, with each class visited once.
NativeClasses nativeClassesUnder(PyObject* bases);

// The list pybind11 keeps for the type and reads the type's objects by; made
// now, as pybind11 would make it, if it has none yet. Empty for a type that
// does not derive from the instance base. Asked for before a class's first
// object and for both sides of a __class__ assignment, so every class that
// has, or had, an object of its own or one retyped to it has its list.
const NativeClasses& keepListFor(PyTypeObject* type);

// pybind11 drops a Python class's list once the collector finds the class
// unreachable, which comes before the class's last objects are finalized and
// freed; a list made again then may order their storage otherwise. A list
// keepListFor makes lasts until its class is freed, after the last of them,
// and goes then with the class's keys in pybind11's cache of missing
// overrides, which a class placed later at its address would take over.
// The hook sits on type's deallocator, which frees every class whatever its
// metaclass: pybind11's metaclass calls it last, and a metaclass defined in
// Python reaches it through its tp_base chain, which lacks pybind11's
// metaclass when another is listed before it. Only a metaclass made in C that
// copied type's deallocator before the hook was set frees classes past it.
void keepListsUntilClassesAreFreed();

// Calls `visit` with each class in `classes`, a tuple of bases or an MRO (or null).
template <typename Visit>
void forEachClassIn(PyObject* classes, Visit visit) {
    for (Py_ssize_t i = 0; classes != nullptr && i < PyTuple_GET_SIZE(classes); ++i) {
        PyObject* const item = PyTuple_GET_ITEM(classes, i);
        if (PyType_Check(item)) visit(reinterpret_cast<PyTypeObject*>(item));
    }
}

// Whether `ancestor` is among the type's bases, or theirs.
bool derivesThroughBases(PyTypeObject* type, PyTypeObject* ancestor);

// The type's subclasses from Python's own table: a class can answer
// __subclasses__ with anything.
std::vector<PyTypeObject*> subclassesOf(PyTypeObject* type);

}  // namespace libvorn::bindings
