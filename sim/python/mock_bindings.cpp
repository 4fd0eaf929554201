/*
 * Builds the Python sim.mock submodule, whose functions forward to the MockPlatform singleton:
 * world setup and timing, sensor attachment, and HAL-level motor, odometry and analog access. Each
 * function goes through the platform's public methods and their locks, so Python calls take the
 * same paths the mock drivers use. Motor commands enter as signed percent and reach the platform
 * as the HAL's direction and duty.
 */
#include "mock_bindings.h"

#include <cstdint>
#include <string>
#include <tuple>

#include "mock_platform.h"
#include "odometry_snapshot.h"

namespace py = pybind11;

namespace libvorn::sim {

namespace {

// Every binding goes through this accessor, so all of them reach the one instance that the drivers
// also use.
MockPlatform& platform() {
    return MockPlatform::instance();
}

void defineWorldFunctions(py::module_& mock) {
    // The map arrives by const reference and is copied into configureSim's by-value parameter, so
    // the Python object keeps its contents; sensors attached to an earlier world are gone
    // afterwards and must be attached again.
    mock.def(
        "configure",
        [](const RobotConfig& robot, const SimMotorMap& motors, const map::WorldMap& map,
           const Pose2D& startPose) { platform().configureSim(robot, motors, map, startPose); },
        py::arg("robot"), py::arg("motors"), py::arg("map"), py::arg("start_pose"),
        "Attach a fresh SimWorld to the MockPlatform singleton with the given config and scene. After this, "
        "HAL Motor::setSpeed writes drive the sim and MockOdometry reports its pose.");
    // Also bumps the serial, so a control loop set for the detached world is rejected from then
    // on.
    mock.def(
        "detach", [] { platform().detachSim(); },
        "Detach the sim from MockPlatform. MockOdometry goes back to reporting zero.");
    // pose returns a default-built Pose2D and yaw_rate returns 0 when no world is attached.
    mock.def("has_sim", [] { return platform().hasSim(); });
    mock.def("pose", [] { return platform().simPose(); });
    mock.def("yaw_rate", [] { return platform().simYawRate(); });
    // Unlike an auto-tick, this step has no cap, though a control loop still splits it at its due
    // times.
    mock.def(
        "tick", [](float dtSeconds) { platform().tickSim(dtSeconds); }, py::arg("dt_seconds"),
        "Manually advance the sim by dt seconds. Use this from pytest for fully deterministic runs.");
    // Enabling restarts the reference time, so the first auto-tick covers only time after this
    // call.
    mock.def(
        "enable_auto_tick", [](bool enabled) { platform().setAutoTick(enabled); }, py::arg("enabled"),
        "When enabled, every call into the mock HAL that reads sim state (getAnalog, readOdometry, gyroZ) "
        "first advances the sim by the wall-clock delta since the last tick.");
    // A value that is zero, negative or NaN is ignored without raising an error.
    mock.def(
        "set_auto_tick_max_step", [](float maxDtSeconds) { platform().setAutoTickMaxStep(maxDtSeconds); },
        py::arg("max_dt_seconds"), "Cap on how far a single auto-tick advances the sim (default 50 ms).");
}

void defineSensorFunctions(py::module_& mock) {
    mock.def(
        "attach_line_sensor",
        [](std::uint8_t analogPort, float forwardCm, float strafeCm, const std::string& name) {
            platform().attachLineSensor(analogPort, forwardCm, strafeCm, name);
        },
        py::arg("analog_port"), py::arg("forward_cm"), py::arg("strafe_cm"), py::arg("name") = "");
    // Defaults are a 0 rad mount angle, a 100 cm range and an empty name; as with line sensors,
    // the call does nothing when no world is attached.
    mock.def(
        "attach_distance_sensor",
        [](std::uint8_t analogPort, float forwardCm, float strafeCm, float mountAngleRad, float maxRangeCm,
           const std::string& name) {
            platform().attachDistanceSensor(analogPort, forwardCm, strafeCm, mountAngleRad, maxRangeCm, name);
        },
        py::arg("analog_port"), py::arg("forward_cm"), py::arg("strafe_cm"),
        py::arg("mount_angle_rad") = 0.0f, py::arg("max_range_cm") = 100.0f, py::arg("name") = "");
}

void defineHalFunctions(py::module_& mock) {
    mock.def(
        "set_motor_command",
        [](std::uint8_t port, std::int32_t signedPercent) {
            // Example: -50 becomes reverse with duty 200; setMotor ignores ports 4 and up.
            const MockMotorState state = motorStateForPercent(signedPercent);
            platform().setMotor(port, state.direction, state.duty);
        },
        py::arg("port"), py::arg("signed_percent"),
        "Write a motor command through the MockPlatform HAL path — the same one the real Motor::setSpeed "
        "uses. This drives the attached SimWorld.");
    mock.def(
        "read_odometry",
        [] {
            // The auto-tick, the pose and the yaw rate are read under three separate lock holds,
            // so a tick from another thread can fall between them.
            const OdometrySnapshot s = readOdometrySnapshot(platform());
            // Metres and radians in the origin's frame, with x forward and y left.
            return std::make_tuple(s.x_m, s.y_m, s.heading_rad, s.yaw_rate_rad_s);
        },
        "Return the current odometry snapshot as (x_m, y_m, heading_rad, yaw_rate_rad_s), relative to the "
        "last reset / configure. Auto-ticks if enabled.");
    // Without a world this does nothing; configure also sets the origin, to the start pose.
    mock.def(
        "reset_origin", [] { platform().resetOdometryOrigin(); },
        "Capture the current ground-truth pose as the new odometry origin. After this, read_odometry() "
        "reports motion relative to the captured pose. Mirrors STM32 coprocessor reset behavior.");
    // Ports 6 and up read 0 without ticking; an unbound port returns 512 with about 1 percent
    // noise, clamped to 0 to 1023.
    mock.def(
        "read_analog", [](std::uint8_t port) { return platform().getAnalog(port); }, py::arg("port"),
        "Read an analog value through the mock HAL path. Auto-ticks if enabled and returns the sim sensor "
        "value when one is bound to `port`, otherwise the stock static analog value.");
}

}  // namespace

void bindMockSubmodule(py::module_& simModule) {
    // def_submodule also enters the submodule in sys.modules as "sim.mock".
    py::module_ mock =
        simModule.def_submodule("mock",
                                "Helpers for driving the process-wide MockPlatform singleton. Only present "
                                "when the library is built with DRIVER_BUNDLE=mock.");
    // Registration order is part of the module's face.
    defineWorldFunctions(mock);
    defineSensorFunctions(mock);
    defineHalFunctions(mock);
}

}  // namespace libvorn::sim
