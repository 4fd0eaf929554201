// Test-only extension module `vorn_entry_probe`, loaded by the Python tests
// from the build tree (never installed). It reaches what Python alone cannot:
// - the module entry with any interpreter version string and with module
//   bodies that fail, through initModuleForVersion;
// - records filled natively, handed to Python as gainsette's own classes
//   through pybind11's shared type registry (import gainsette first).

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <stdexcept>
#include <string>
#include <tuple>

#include "module_entry.h"
#include "tuning_records.h"

namespace py = pybind11;

namespace {

using namespace libvorn::gainsette;

void okBody(py::module_& module) {
    module.attr("registered") = true;
}

void pythonErrorBody(py::module_& module) {
    module.attr("registered") = true;
    PyErr_SetString(PyExc_ValueError, "probe registration error");
    throw py::error_already_set();
}

void nativeErrorBody(py::module_& module) {
    module.attr("registered") = true;
    throw std::runtime_error("probe native failure");
}

// The module entry on a module named "vorn_entry_target" with its own
// definition for each body, as the entry gives a definition it has made once
// what that one held.
template <libvorn::bindings::ModuleBody body>
PyObject* enterWith(const std::string& version) {
    static PyModuleDef definition{
        PyModuleDef_HEAD_INIT, "vorn_entry_target", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};
    return libvorn::bindings::initModuleForVersion(version.c_str(), definition, body);
}

// Runs the module entry as an import would; returns the module or raises what
// the entry left set.
py::object runEntry(const std::string& version, const std::string& body) {
    PyObject* module = nullptr;
    if (body == "ok") {
        module = enterWith<&okBody>(version);
    } else if (body == "python_error") {
        module = enterWith<&pythonErrorBody>(version);
    } else if (body == "native_error") {
        module = enterWith<&nativeErrorBody>(version);
    } else {
        throw py::value_error("unknown body " + body);
    }
    if (module == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(module);
}

// A pipeline result with every map filled, keys inserted out of order; each
// element's own key field repeats its key so a value can be matched to it.
GainsetteResult filledResult() {
    GainsetteResult result;
    for (int port : {3, 0, 2, 1}) {
        result.vel_lpf[port].motor_port = port;
        result.static_friction[port].motor_port = port;
        FirmwarePidResult& firmware = result.firmware_pid[port];
        firmware.motor_port = port;
        firmware.kp = 0.1F;
        firmware.ki = 0.02F;
        firmware.kd = 1.0F / 3.0F;
        firmware.baseline_ise = 0.1;
        firmware.plant.method = "rise_time";
    }
    for (const char* axis : {"lateral", "forward", "angular"}) {
        result.characterize[axis].max_velocity = 1.5;
    }
    for (const char* axis : {"wz", "vx", "vy"}) {
        result.velocity[axis].axis = axis;
    }
    for (const char* param : {"lateral", "heading", "distance"}) {
        result.motion[param].param_name = param;
    }
    result.encoder_cal.ticks_to_rad = {0.001, 0.002, 0.003, 0.004};
    result.encoder_cal.failure_reason = "insufficient rotation";
    result.tolerances.distance_updated = true;
    return result;
}

// The five members of FirmwarePidConfig that Python cannot see.
std::tuple<int, double, int, int, double> firmwareHidden(const FirmwarePidConfig& cfg) {
    return {cfg.raw_pwm_percent, cfg.coast_duration_s, cfg.plant_trials, cfg.validation_trials,
            cfg.min_ise_improvement_frac};
}

void probeBody(py::module_& module) {
    module.def("run_entry", &runEntry, py::arg("version"), py::arg("body"));
    module.def("filled_result", &filledResult);
    module.def("firmware_hidden", &firmwareHidden, py::arg("cfg"));
}

}  // namespace

VORN_PYTHON_MODULE_ENTRY(vorn_entry_probe, probeBody)
