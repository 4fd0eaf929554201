#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

namespace libvorn::bindings {

using ModuleBody = void (*)(pybind11::module_& module);

// The shared body of every PyInit_*: version gate, pybind11 internals,
// single-phase module creation from `definition`, then `body` under a guard
// that turns its failures into ImportError. Returns a new reference or null
// with a Python error set.
PyObject* initModule(PyModuleDef& definition, ModuleBody body);

}  // namespace libvorn::bindings
