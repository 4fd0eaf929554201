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

// initModule for the interpreter version string `version`; initModule passes
// Py_GetVersion(). Tests use it to reach the gate with other version strings.
PyObject* initModuleForVersion(const char* version, PyModuleDef& definition, ModuleBody body);

}  // namespace libvorn::bindings

// Defines the exported PyInit_<name>: single-phase initialisation from a static
// definition with no docstring, no methods and global state, running `body`.
#define VORN_PYTHON_MODULE_ENTRY(name, body)                                                         \
    extern "C" PyMODINIT_FUNC PyInit_##name() {                                                      \
        static PyModuleDef definition{                                                               \
            PyModuleDef_HEAD_INIT, #name, nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr}; \
        return ::libvorn::bindings::initModule(definition, &(body));                                 \
    }
