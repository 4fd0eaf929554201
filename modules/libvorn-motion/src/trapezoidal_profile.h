#pragma once

namespace libvorn::motion {

// Time-optimal motion toward a goal under velocity, acceleration and deceleration limits.
class TrapezoidalProfile {
public:
    struct State {
        double position = 0.0;
        double velocity = 0.0;
    };

    struct Constraints {
        double max_velocity = 0.0;
        double max_acceleration = 0.0;
        double max_deceleration = 0.0;  // 0: the same as max_acceleration
    };

    // The state t seconds after `current` on the way to `goal`. Throws
    // std::invalid_argument for a limit that is not positive (or NaN).
    static State calculate(double t, const State& current, const State& goal, const Constraints& constraints);
};

}  // namespace libvorn::motion
