#include "module_entry.h"

#include <exception>

#include "class_guards.h"
#include "version_gate.h"

namespace py = pybind11;

namespace libvorn::bindings {

PyObject* initModule(PyModuleDef& definition, ModuleBody body) {
    return initModuleForVersion(Py_GetVersion(), definition, body);
}

PyObject* initModuleForVersion(const char* version, PyModuleDef& definition, ModuleBody body) {
    if (!interpreterVersionSupported(version)) {
        PyErr_Format(PyExc_ImportError,
                     "Python version mismatch: module was compiled for Python %s, but the "
                     "interpreter version is incompatible: %s.",
                     kSupportedPythonSeries, version);
        return nullptr;
    }
    try {
        py::detail::get_internals();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
        return nullptr;
    }
    PyObject* raw = PyModule_Create2(&definition, 1013);
    if (raw == nullptr) {
        return nullptr;
    }
    const RegisteredTypes before = registeredTypes();
    try {
        auto module = py::reinterpret_borrow<py::module_>(raw);
        body(module);
        guardNewClasses(before);
        return raw;
    } catch (py::error_already_set& e) {
        py::raise_from(e, PyExc_ImportError, "initialization failed");
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_ImportError, "initialization failed");
    }
    Py_DECREF(raw);
    forgetNewClasses(before, definition.m_name);
    return nullptr;
}

}  // namespace libvorn::bindings
