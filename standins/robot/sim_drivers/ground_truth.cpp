/*
 * Computes the simulated robot's reference figures from its setup without running the world. The
 * tick angle and the link latency are copied, the breakaway percent is searched one percent at a
 * time, and each axis's top speed comes from turning the drivers' raw power pattern into steady
 * wheel speeds and then into chassis motion.
 */
#include "ground_truth.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "drivetrain_model.h"
#include "motor_coprocessor.h"

namespace libvorn::robot {

namespace {

// Where drive, drag and friction balance: (cmd - w) / tau = drag * w + friction.
double steadyWheelSpeed(std::int32_t percent, const sim::SimMotorMap& motors) {
    const double command =
        std::clamp<std::int32_t>(percent, -100, 100) / 100.0 * motors.max_wheel_velocity_rad_s;
    const double k = 1.0 / std::max<double>(motors.motor_time_constant_sec, 0.0001);
    // Solving (|cmd| - w) * k = drag * w + friction for w gives this, e.g. k 10, |cmd| 10,
    // friction 20, no drag: (100 - 20) / 10 = 8 rad/s. A negative result means friction wins, so
    // it is floored at zero. The time constant floor keeps k finite.
    const double speed =
        (k * std::abs(command) - motors.coulomb_friction_rad_s2) / (k + motors.viscous_drag_coeff);
    return std::copysign(std::max(speed, 0.0), command);
}

}  // namespace

GroundTruth groundTruth(const sim::SimSetup& setup, std::int32_t powerPercent) {
    const WheelGeometry geometry = wheelGeometry(setup.robot, setup.motors);
    const std::pair<const char*, drive::ChassisVelocity> axes[] = {
        {"forward", {1.0, 0.0, 0.0}}, {"lateral", {0.0, 1.0, 0.0}}, {"angular", {0.0, 0.0, 1.0}}};
    GroundTruth truth;
    truth.ticks_to_rad = setup.motors.ticks_to_rad;
    truth.command_latency_s = MotorCoprocessor::kCommandLatencyS;
    // The loop ends at the first percent with a positive steady speed, and breakaway_percent stays
    // 0 when none up to 100 has one.
    for (std::int32_t percent = 1; percent <= 100 && truth.breakaway_percent == 0; ++percent) {
        if (steadyWheelSpeed(percent, setup.motors) > 0.0) truth.breakaway_percent = percent;
    }
    for (const auto& [axis, direction] : axes) {
        std::vector<double> speeds;
        for (const std::int32_t percent :
             rawPowerPattern(setup.motors.kind, geometry, direction, powerPercent)) {
            speeds.push_back(steadyWheelSpeed(percent, setup.motors));
        }
        const drive::ChassisVelocity v = chassisMotionOf(setup.motors.kind, geometry, speeds);
        // Projecting onto the commanded axis counts only speed along it.
        truth.max_velocity[axis] = std::abs(direction.vx * v.vx + direction.vy * v.vy + direction.wz * v.wz);
    }
    return truth;
}

}  // namespace libvorn::robot
