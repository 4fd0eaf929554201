/*
 * Converts between chassis velocity and per-wheel speeds for the simulator's differential and
 * mecanum drivetrains, using geometry copied from the simulator's robot and motor records.
 * wheelSpeedsFor maps chassis velocity to wheel speeds, and chassisMotionOf maps them back.
 * rawPowerPattern reuses wheelSpeedsFor to turn a direction into percent powers, scaled so the
 * fastest wheel gets the requested power. Any kind other than MECANUM is treated as differential.
 */
#include "drivetrain_model.h"

#include <algorithm>
#include <cmath>

namespace libvorn::robot {

namespace {

// The simulator's own guards against a zero track or wheelbase.
constexpr double kMinLength = 0.0001;

double halfTrack(const WheelGeometry& g) {
    // A zero track becomes a 0.00005 m half track, so the division in chassisMotionOf stays
    // finite.
    return std::max(g.track_width_m, kMinLength) * 0.5;
}

// Half the sum of wheelbase and track: the lever of a mecanum wheel's turn.
double mecanumLever(const WheelGeometry& g) {
    // With wheelbase and track both 0.15 m the lever is 0.15 m.
    return (std::max(g.wheelbase_m, kMinLength) + std::max(g.track_width_m, kMinLength)) * 0.5;
}

}  // namespace

WheelGeometry wheelGeometry(const sim::RobotConfig& robot, const sim::SimMotorMap& motors) {
    return WheelGeometry{robot.wheel_radius_m, robot.track_width_m, robot.wheelbase_m,
                         motors.max_wheel_velocity_rad_s};
}

std::vector<double> wheelSpeedsFor(sim::DrivetrainKind kind, const WheelGeometry& g,
                                   const drive::ChassisVelocity& v) {
    const double r = g.wheel_radius_m;
    if (kind == sim::DrivetrainKind::MECANUM) {
        // Example: vx 0.3 m/s, vy 0, wz 1 rad/s, lever 0.15, r 0.03 gives l 0.15.
        const double l = mecanumLever(g) * v.wz;
        // That example yields 5, 15, 5, 15 rad/s; the signs of vy and l per slot follow the
        // front-left, front-right, back-left, back-right order.
        return {(v.vx + v.vy - l) / r, (v.vx - v.vy + l) / r, (v.vx - v.vy - l) / r, (v.vx + v.vy + l) / r};
    }
    const double turn = halfTrack(g) * v.wz;
    // Example: vx 0.3, wz 2, track 0.15 m gives turn 0.15, so left 5 and right 15 rad/s.
    return {(v.vx - turn) / r, (v.vx + turn) / r};
}

drive::ChassisVelocity chassisMotionOf(sim::DrivetrainKind kind, const WheelGeometry& g,
                                       const std::vector<double>& w) {
    const double r = g.wheel_radius_m;
    drive::ChassisVelocity motion;
    if (kind == sim::DrivetrainKind::MECANUM) {
        // Too few wheel values give zero motion instead of reading past the vector.
        if (w.size() < 4) return motion;
        motion.vx = (w[0] + w[1] + w[2] + w[3]) * r * 0.25;
        motion.vy = (w[0] - w[1] - w[2] + w[3]) * r * 0.25;
        // Inverting the earlier example: (-5 + 15 - 5 + 15) * 0.03 / (0.15 * 4) = 1 rad/s.
        motion.wz = (-w[0] + w[1] - w[2] + w[3]) * r / (mecanumLever(g) * 4.0);
        return motion;
    }
    if (w.size() < 2) return motion;
    motion.vx = r * 0.5 * (w[0] + w[1]);
    // Inverting the differential example: 0.03 / 0.15 * (15 - 5) = 2 rad/s.
    motion.wz = r / (2.0 * halfTrack(g)) * (w[1] - w[0]);
    return motion;
}

std::vector<std::int32_t> rawPowerPattern(sim::DrivetrainKind kind, const WheelGeometry& geometry,
                                          const drive::ChassisVelocity& direction,
                                          std::int32_t powerPercent) {
    const std::vector<double> speeds = wheelSpeedsFor(kind, geometry, direction);
    double fastest = 0.0;
    for (const double s : speeds) fastest = std::max(fastest, std::abs(s));
    std::vector<std::int32_t> pattern(speeds.size(), 0);
    // The negated comparison also catches NaN. A zero, NaN or infinite fastest speed, such as a
    // pure sideways direction on a differential drive, gives all zero power.
    if (!(fastest > 1e-9) || !std::isfinite(fastest)) return pattern;
    for (std::size_t i = 0; i < speeds.size(); ++i) {
        // Example: speeds 5 and 15 at 60 percent give 20 and 60; lround rounds halves away from
        // zero.
        pattern[i] = static_cast<std::int32_t>(std::lround(speeds[i] / fastest * powerPercent));
    }
    return pattern;
}

}  // namespace libvorn::robot
