#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <utility>

#include "gain_setter.h"
#include "interpreter_lock.h"
#include "released_call.h"
#include "robot_object_init.h"
#include "tuner_bindings.h"

namespace py = pybind11;

namespace libvorn::bindings {

using gainsette::Gainsetter;

namespace {

// What pybind11 wraps a Python callable into when it converts it to a
// confirm callback; it takes the interpreter lock its own way.
using PybindConfirm =
    py::detail::type_caster_std_function_specializations::func_wrapper<void, const std::string&>;

// A Python callable as the confirm callback, which tune_all calls without the
// interpreter lock: it is called and let go of with the lock taken through the
// helpers that park a thread the finalizing interpreter ends.
class PythonConfirm {
public:
    explicit PythonConfirm(const py::function& callable) : callable_(heldFromNative(callable)) {}

    void operator()(const std::string& key) const {
        const InterpreterLock lock;
        callPython(*callable_, py::make_tuple(key));
    }

    py::handle callable() const { return *callable_; }

private:
    std::shared_ptr<const py::object> callable_;
};

// The Python callable in what pybind11 converted, rewrapped; an empty callback
// and a native function, which need no lock, stay as they are.
gainsette::ConfirmCallback confirmCallbackOf(gainsette::ConfirmCallback converted) {
    if (const PybindConfirm* python = converted.target<PybindConfirm>())
        return PythonConfirm(python->hfunc.f);
    return converted;
}

// The native object of an instance, null until __init__ has built it.
Gainsetter* builtGainsetter(PyObject* self) {
    const py::detail::value_and_holder native =
        reinterpret_cast<py::detail::instance*>(self)->get_value_and_holder();
    return native.holder_constructed() ? native.value_ptr<Gainsetter>() : nullptr;
}

// The collector sees the Python callable that the installed callback holds,
// so a callback that refers back to its own Gainsetter (a bound method of the
// object owning it) no longer keeps that cycle alive for good.
int traverseGainsetter(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    if (const Gainsetter* gainsetter = builtGainsetter(self)) {
        const std::shared_ptr<const gainsette::ConfirmCallback> callback = gainsetter->confirm_callback();
        if (const PythonConfirm* python = callback ? callback->target<PythonConfirm>() : nullptr)
            Py_VISIT(python->callable().ptr());
    }
    return 0;
}

// Breaks the cycle at the callback alone: the robot objects stay linked to the
// instance for as long as its native object refers to them.
int clearGainsetter(PyObject* self) {
    if (Gainsetter* gainsetter = builtGainsetter(self)) gainsetter->set_confirm_callback({});
    return 0;
}

void takePartInCollection(PyHeapTypeObject* heapType) {
    PyTypeObject& type = heapType->ht_type;
    type.tp_flags |= Py_TPFLAGS_HAVE_GC;
    type.tp_traverse = traverseGainsetter;
    type.tp_clear = clearGainsetter;
}

}  // namespace

// The confirm callback wraps the Python callable with a strong reference; each
// call takes the lock, and an exception it raises leaves tune_all as itself.
// None installs an empty callback, which turns the confirm calls off.
void bindGainsetter(py::module_& module) {
    py::class_<Gainsetter> cls(module, "Gainsetter",
                               "Orchestrator that runs every tune phase in dependency order and persists the "
                               "results to the live Drive, IMotor and motion-config objects.",
                               py::custom_type_setup(takePartInCollection));
    defChassisInit(
        cls, "motion_pid_config",
        "Construct an Gainsetter bound to the given drive, odometry, and motion PID config. All three "
        "references must outlive the Gainsetter.");
    cls.def(
           "set_confirm_callback",
           [](Gainsetter& gainsetter, gainsette::ConfirmCallback callback) {
               gainsetter.set_confirm_callback(confirmCallbackOf(std::move(callback)));
           },
           py::arg("callback"),
           "Install a callable invoked before every phase in tune_all(). The argument is a stable phase key "
           "('vel_lpf', 'static_friction', 'firmware_pid', 'encoder_cal', 'characterize:<axis>', "
           "'velocity:<axis>', 'motion:<param>', 'tolerances').")
        .def("tune_all", releasedMethod(&Gainsetter::tune_all), py::arg("cfg"),
             "Run every enabled phase in dependency order. The confirm callback (if installed) fires before "
             "each phase.")
        .def("run_vel_lpf", releasedMethod(&Gainsetter::run_vel_lpf), py::arg("cfg"))
        .def("run_static_friction", releasedMethod(&Gainsetter::run_static_friction), py::arg("cfg"))
        .def("run_firmware_pid", releasedMethod(&Gainsetter::run_firmware_pid), py::arg("cfg"),
             py::arg("max_bemf_speeds") = py::none())
        .def("run_encoder_calibration", releasedMethod(&Gainsetter::run_encoder_calibration), py::arg("cfg"))
        .def("run_characterize", releasedMethod(&Gainsetter::run_characterize), py::arg("axes"),
             py::arg("cfg"))
        .def("run_velocity", releasedMethod(&Gainsetter::run_velocity), py::arg("axes"),
             py::arg("max_velocities"), py::arg("cfg"))
        .def("run_motion", releasedMethod(&Gainsetter::run_motion), py::arg("params"), py::arg("cfg"))
        .def("run_tolerances", releasedMethod(&Gainsetter::run_tolerances), py::arg("motion_results"),
             py::arg("motion_cfg"), py::arg("cfg"));
}

}  // namespace libvorn::bindings
