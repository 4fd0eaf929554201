#pragma once

#include <cmath>
#include <deque>
#include <utility>

namespace libvorn::testing {

// A first-order lag behind a pure dead time, integrated exactly over each
// step of simulated time: output -> gain x input(t - deadTime) with time
// constant `lag`.
class FirstOrderDelay {
public:
    FirstOrderDelay(double gain, double deadTime, double lag) : gain_(gain), deadTime_(deadTime), lag_(lag) {}

    void setInput(double input) { input_ = input; }
    double input() const { return input_; }
    double output() const { return output_; }

    void advance(double dt) {
        history_.emplace_back(now_, input_);
        now_ += dt;
        // The input in force deadTime ago: the latest entry at or before it.
        const double seen = now_ - deadTime_;
        while (history_.size() > 1 && history_[1].first <= seen) history_.pop_front();
        const double delayed = history_.front().first <= seen ? history_.front().second : 0.0;
        output_ += (gain_ * delayed - output_) * (1.0 - std::exp(-dt / lag_));
    }

    // At rest: output and the pending inputs cleared.
    void stop() {
        output_ = 0.0;
        input_ = 0.0;
        history_.clear();
    }

private:
    double gain_;
    double deadTime_;
    double lag_;
    double input_ = 0.0;
    double output_ = 0.0;
    double now_ = 0.0;
    std::deque<std::pair<double, double>> history_;
};

}  // namespace libvorn::testing
