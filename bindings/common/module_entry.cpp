#include "module_entry.h"

#include <exception>
#include <mutex>
#include <unordered_map>

#include "class_guards.h"
#include "interpreter_lock.h"
#include "version_gate.h"

namespace py = pybind11;

namespace libvorn::bindings {

namespace {

// For an interpreter with a lock of its own, CPython runs a single-phase init
// in the main interpreter, on that interpreter's thread, so two threads can be
// in one module's init at once, or one after the other before either import
// has finished. A second body would register every class again and fail, and
// CPython frees that failure with the other interpreter's allocator. So inits
// wait for each other, and a module whose definition was made already gets
// what the first one held, as CPython gives a later import of such a module.
// Recursive, so a body that reaches its own init again fails as before rather
// than waiting for itself.
std::recursive_mutex initInProgress;
// A copy of what each module made held when its body ended, by definition.
std::unordered_map<const PyModuleDef*, PyObject*> madeContents;

std::unique_lock<std::recursive_mutex> waitForOtherInits() {
    std::unique_lock<std::recursive_mutex> held(initInProgress, std::try_to_lock);
    if (!held.owns_lock()) {
        const InterpreterLockReleased released;
        held.lock();
    }
    return held;
}

void rememberContents(const PyModuleDef& definition, PyObject* module) {
    PyObject* const contents = PyDict_Copy(PyModule_GetDict(module));
    if (contents == nullptr) {
        // The module is made; only a later init would register again and fail.
        PyErr_Clear();
        return;
    }
    madeContents.emplace(&definition, contents);
}

}  // namespace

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
    const auto held = waitForOtherInits();
    PyObject* raw = PyModule_Create2(&definition, 1013);
    if (raw == nullptr) {
        return nullptr;
    }
    if (const auto made = madeContents.find(&definition); made != madeContents.end()) {
        if (PyDict_Update(PyModule_GetDict(raw), made->second) == 0) return raw;
        Py_DECREF(raw);
        return nullptr;
    }
    const RegisteredTypes before = registeredTypes();
    try {
        auto module = py::reinterpret_borrow<py::module_>(raw);
        body(module);
        guardNewClasses(before);
        rememberContents(definition, raw);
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
