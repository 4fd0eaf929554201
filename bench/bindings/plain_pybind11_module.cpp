// Two abstract classes with Python overrides, bound as pybind11's documentation
// does, in the shape of the robot library's IMotor and IOdometry.
#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace {

class Motor {
public:
    virtual ~Motor() = default;
    virtual int getPort() const = 0;
};

class Odometry {
public:
    virtual ~Odometry() = default;
    virtual double getHeading() = 0;
};

class PyMotor : public Motor {
public:
    int getPort() const override { PYBIND11_OVERRIDE_PURE_NAME(int, Motor, "get_port", getPort); }
};

class PyOdometry : public Odometry {
public:
    double getHeading() override { PYBIND11_OVERRIDE_PURE_NAME(double, Odometry, "get_heading", getHeading); }
};

}  // namespace

PYBIND11_MODULE(plain_pybind11_bench, module) {
    py::class_<Motor, PyMotor>(module, "IMotor").def(py::init<>()).def("get_port", &Motor::getPort);
    py::class_<Odometry, PyOdometry>(module, "IOdometry").def(py::init<>()).def("get_heading", &Odometry::getHeading);
}
