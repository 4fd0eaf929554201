/*
 * Computes where a move under velocity and acceleration limits should be t seconds after a given
 * state. Each call replans from scratch with no stored state, so callers step it by passing dt and
 * the previous result. A goal behind is solved as a mirrored move ahead. Moving start or end
 * states are extended to imaginary rest points, giving one trapezoid, or a triangle when the
 * distance is too short to reach the velocity limit.
 */
#include "trapezoidal_profile.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace libvorn::motion {

namespace {

// The comparisons are negated so that a NaN limit is refused like a zero one.
TrapezoidalProfile::Constraints checked(TrapezoidalProfile::Constraints limits) {
    if (!(limits.max_velocity > 0.0)) {
        throw std::invalid_argument("TrapezoidalProfile: max_velocity must be positive");
    }
    if (!(limits.max_acceleration > 0.0)) {
        throw std::invalid_argument("TrapezoidalProfile: max_acceleration must be positive");
    }
    if (limits.max_deceleration < 0.0) {
        throw std::invalid_argument("TrapezoidalProfile: max_deceleration must be >= 0");
    }
    // A deceleration of zero falls back to the acceleration limit.
    if (!(limits.max_deceleration > 0.0)) limits.max_deceleration = limits.max_acceleration;
    return limits;
}

}  // namespace

TrapezoidalProfile::State TrapezoidalProfile::calculate(double t, const State& current, const State& goal,
                                                        const Constraints& constraints) {
    const Constraints limits = checked(constraints);
    const double maxVelocity = limits.max_velocity;
    const double accel = limits.max_acceleration;
    const double decel = limits.max_deceleration;

    // Plan toward a goal ahead; a goal behind is the mirror image.
    const double direction = current.position > goal.position ? -1.0 : 1.0;
    const double startPosition = direction * current.position;
    // A start faster than the limit is planned as if at the limit.
    const double startVelocity = std::clamp(direction * current.velocity, -maxVelocity, maxVelocity);
    const double goalPosition = direction * goal.position;
    const double goalVelocity = direction * goal.velocity;

    // Extend the move backward to rest at the start and forward to rest after the goal.
    const double cutoffBegin = startVelocity / accel;
    const double cutoffDistBegin = cutoffBegin * cutoffBegin * accel / 2.0;
    const double cutoffEnd = goalVelocity / decel;
    const double cutoffDistEnd = cutoffEnd * cutoffEnd * decel / 2.0;

    const double fullDistance = cutoffDistBegin + (goalPosition - startPosition) + cutoffDistEnd;
    double accelTime = maxVelocity / accel;
    double decelTime = maxVelocity / decel;
    double cruiseDistance =
        fullDistance - accelTime * accelTime * accel / 2.0 - decelTime * decelTime * decel / 2.0;
    double peak = maxVelocity;

    // Too short to reach the limit: accelerate straight into the deceleration.
    if (cruiseDistance < 0.0) {
        // Peak of a triangle covering fullDistance: 0.1 m at 1 m/s² both ways gives sqrt(0.1),
        // about 0.316 m/s, using 0.05 m to speed up and 0.05 m to slow down.
        peak = std::sqrt(std::max(0.0, 2.0 * std::max(0.0, fullDistance) * accel * decel / (accel + decel)));
        accelTime = peak / accel;
        decelTime = peak / decel;
        cruiseDistance = 0.0;
    }

    const double endAccel = accelTime - cutoffBegin;
    // Avoids dividing by a near-zero peak when the move is empty.
    const double cruiseTime = peak > 1e-10 ? cruiseDistance / peak : 0.0;
    const double endCruise = endAccel + cruiseTime;
    // The phase ends are measured from the real start, so the imaginary lead-in and run-out times
    // are removed.
    const double endDecel = endCruise + decelTime - cutoffEnd;

    // A t past the end of deceleration keeps this value: the goal itself.
    State result{goalPosition, goalVelocity};
    if (t < endAccel) {
        result.velocity = startVelocity + accel * t;
        result.position = startPosition + (startVelocity + accel * t / 2.0) * t;
    } else if (t < endCruise) {
        result.velocity = peak;
        result.position =
            startPosition + (startVelocity + accel * endAccel / 2.0) * endAccel + peak * (t - endAccel);
    } else if (t <= endDecel) {
        const double remaining = endDecel - t;
        result.velocity = goalVelocity + decel * remaining;
        result.position = goalPosition - (goalVelocity + decel * remaining / 2.0) * remaining;
    }
    // Undoes the mirroring.
    return {direction * result.position, direction * result.velocity};
}

}  // namespace libvorn::motion
