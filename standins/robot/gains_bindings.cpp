#include "gains.h"
#include "robot_bindings.h"

namespace py = pybind11;

namespace libvorn::robot {

using drive::Feedforward;
using drive::PidGains;

void bindGains(py::module_& module) {
    py::class_<PidGains>(module, "PidGains")
        .def(py::init<>())
        .def(py::init([](double kp, double ki, double kd) {
                 return PidGains{kp, ki, kd};
             }),
             py::arg("kp"), py::arg("ki") = 0.0, py::arg("kd") = 0.0)
        .def_readwrite("kp", &PidGains::kp)
        .def_readwrite("ki", &PidGains::ki)
        .def_readwrite("kd", &PidGains::kd);

    py::class_<Feedforward>(module, "Feedforward")
        .def(py::init<>())
        .def(py::init([](double kS, double kV, double kA) {
                 return Feedforward{kS, kV, kA};
             }),
             py::arg("kS"), py::arg("kV") = 1.0, py::arg("kA") = 0.0)
        .def_readwrite("kS", &Feedforward::kS)
        .def_readwrite("kV", &Feedforward::kV)
        .def_readwrite("kA", &Feedforward::kA);
}

}  // namespace libvorn::robot
