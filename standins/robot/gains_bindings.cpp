/*
 * Binds PidGains and Feedforward, each with two constructors: recordInit with no arguments, and
 * one taking the gains. pybind11 tries overloads in registration order, so a call without
 * arguments takes the first and a call naming kp or kS takes the second.
 */
#include "gains.h"
#include "record_init.h"
#include "robot_bindings.h"

namespace py = pybind11;

namespace libvorn::robot {

using bindings::recordInit;

using drive::Feedforward;
using drive::PidGains;

void bindGains(py::module_& module) {
    py::class_<PidGains>(module, "PidGains")
        .def("__init__", recordInit<PidGains>())
        .def("__init__", recordInit<PidGains>([](double kp, double ki, double kd) {
                 // Only kp is required: PidGains(2.0) gives kp 2, ki 0, kd 0.
                 return PidGains{kp, ki, kd};
             }),
             py::arg("kp"), py::arg("ki") = 0.0, py::arg("kd") = 0.0)
        .def_readwrite("kp", &PidGains::kp)
        .def_readwrite("ki", &PidGains::ki)
        .def_readwrite("kd", &PidGains::kd);

    py::class_<Feedforward>(module, "Feedforward")
        .def("__init__", recordInit<Feedforward>())
        .def("__init__", recordInit<Feedforward>([](double kS, double kV, double kA) {
                 // Only kS is required, and kV defaults to 1, not 0: Feedforward(0.1) gives kS
                 // 0.1, kV 1, kA 0.
                 return Feedforward{kS, kV, kA};
             }),
             py::arg("kS"), py::arg("kV") = 1.0, py::arg("kA") = 0.0)
        .def_readwrite("kS", &Feedforward::kS)
        .def_readwrite("kV", &Feedforward::kV)
        .def_readwrite("kA", &Feedforward::kA);
}

}  // namespace libvorn::robot
