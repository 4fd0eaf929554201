#pragma once

#include <pybind11/pybind11.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <utility>

// Native code that released the interpreter lock takes it back through these
// helpers only. While the interpreter finalizes, it ends every thread but its
// own that asks for the lock, by a forced unwind from inside the request; a
// thread that was already waiting when finalization began is ended too, once
// it wakes. Unwound through our frames, that thread would run destructors that
// take the lock again or drop Python objects without it, and the unwind
// leaving a noexcept destructor terminates the process. Such a thread parks
// instead, as later interpreters park it: it runs no Python code, unwinds
// nothing and sleeps until the exiting main thread ends the process. The
// interpreter itself decides which thread it ends, so the finalizing thread
// still gets the lock back from a call it made during finalization.

namespace libvorn::bindings {

// Sleeps for good without spinning.
[[noreturn]] inline void parkForever() noexcept {
    for (;;) pause();
}

// Runs `request`, which asks for the interpreter lock, directly or through the
// Python code it runs. When the finalizing interpreter ends the thread in
// there, its forced unwind stops here and the thread parks.
template <typename Request>
decltype(auto) parkIfEnded(Request&& request) {
    try {
        return std::forward<Request>(request)();
    } catch (...) {
        // Only that forced unwind leaves a request. It is caught as anything:
        // a reference bound to it would point nowhere.
        if (!Py_IsFinalizing()) throw;
        parkForever();
    }
}

// Holds the lock for a scope, taking it unless this thread holds it already.
class InterpreterLock {
public:
    InterpreterLock() {
        if (PyThreadState_GetUnchecked() != nullptr) return;
        // Read once: the finalized interpreter gives no thread its state any
        // more, and pybind11 would then make a new one in it.
        PyThreadState* const own = PyGILState_GetThisThreadState();
        if (own != nullptr) {
            parkIfEnded([own] { PyEval_RestoreThread(own); });
            taken_ = true;
        } else {
            // Never the finalizing thread, which has its state.
            if (Py_IsFinalizing()) parkForever();
            // A thread that never ran Python: pybind11 makes it a state for the scope.
            made_.emplace();
        }
    }
    // Without the lock here, the interpreter ended the thread while it ran
    // Python code in this scope: giving back a lock it no longer holds would
    // abort the process.
    ~InterpreterLock() {
        if (PyThreadState_GetUnchecked() == nullptr) parkForever();
        if (taken_) PyEval_SaveThread();
    }
    InterpreterLock(const InterpreterLock&) = delete;
    InterpreterLock& operator=(const InterpreterLock&) = delete;

private:
    bool taken_ = false;
    std::optional<pybind11::gil_scoped_acquire> made_;
};

// Releases the lock for a scope and takes it back on every way out.
class InterpreterLockReleased {
public:
    InterpreterLockReleased() : state_(PyEval_SaveThread()) {}
    ~InterpreterLockReleased() {
        parkIfEnded([this] { PyEval_RestoreThread(state_); });
    }
    InterpreterLockReleased(const InterpreterLockReleased&) = delete;
    InterpreterLockReleased& operator=(const InterpreterLockReleased&) = delete;

private:
    PyThreadState* state_;
};

// callable(*arguments), with the lock held. Only C frames of the interpreter
// lie between the call and the place where the thread parks, so a thread that
// the interpreter ends in the call drops no Python object without the lock.
inline pybind11::object callPython(pybind11::handle callable, pybind11::handle arguments) {
    PyObject* result = parkIfEnded([&] { return PyObject_CallObject(callable.ptr(), arguments.ptr()); });
    if (result == nullptr) throw pybind11::error_already_set();
    return pybind11::reinterpret_steal<pybind11::object>(result);
}

// Holds a Python object from native code, which may let go of it without the lock.
inline std::shared_ptr<const pybind11::object> heldFromNative(const pybind11::object& object) {
    return std::shared_ptr<const pybind11::object>(new pybind11::object(object),
                                                   [](const pybind11::object* held) {
                                                       const InterpreterLock lock;
                                                       delete held;
                                                   });
}

}  // namespace libvorn::bindings
