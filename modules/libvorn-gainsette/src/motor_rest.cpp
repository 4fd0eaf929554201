/*
 * Polls each motor's back-EMF reading at 100 Hz until every motor has stopped drifting, or until
 * kLongestRestWait has passed. Each motor has a RestJudge that keeps its last two windows of
 * readings and counts the motor as still once the two window means differ by no more than three
 * standard errors of their difference. The motors still moving at the last poll are returned, so
 * an empty result means all of them settled.
 */
#include "motor_rest.h"

#include <cmath>
#include <cstddef>
#include <deque>

#include "experiment_clock.h"
#include "fixed_rate_pacer.h"

namespace libvorn::gainsette {

namespace {

constexpr int kRestPollHz = 100;
constexpr std::size_t kWindow = kRestReadingsPerWindow;
// Standard errors of the difference of two window means that noise alone
// stays within, nearly always.
constexpr double kNoiseMargin = 3.0;

struct WindowStats {
    double mean = 0.0;
    double variance = 0.0;  // of one reading, about the window's mean
};

WindowStats statsOf(std::deque<double>::const_iterator first) {
    WindowStats s;
    for (std::size_t i = 0; i < kWindow; ++i) s.mean += first[static_cast<std::ptrdiff_t>(i)];
    s.mean /= static_cast<double>(kWindow);
    for (std::size_t i = 0; i < kWindow; ++i) {
        const double d = first[static_cast<std::ptrdiff_t>(i)] - s.mean;
        s.variance += d * d;
    }
    // This divides by kWindow - 1, the sample variance, which needs a window of at least two
    // readings.
    s.variance /= static_cast<double>(kWindow - 1);
    return s;
}

// The latest reading history of one motor, two windows long.
class RestJudge {
public:
    void add(double reading) {
        history_.push_back(reading);
        if (history_.size() > 2 * kWindow) history_.pop_front();
    }

    bool still() const {
        if (history_.size() < 2 * kWindow) return false;
        const WindowStats older = statsOf(history_.begin());
        const WindowStats newer = statsOf(history_.begin() + static_cast<std::ptrdiff_t>(kWindow));
        // The standard error of the difference of two means: sqrt(var1 / n + var2 / n).
        const double noise = std::sqrt((older.variance + newer.variance) / static_cast<double>(kWindow));
        return std::fabs(newer.mean - older.mean) <= kNoiseMargin * noise;
    }

private:
    std::deque<double> history_;
};

}  // namespace

std::vector<drive::IMotor*> waitUntilStill(const std::vector<drive::IMotor*>& motors) {
    ExperimentClock& clock = experimentClock();
    const SteadyTime giveUp = clock.now() + kLongestRestWait;
    FixedRatePacer pacer(clock, kRestPollHz);
    // Judges are indexed by list position, so a null entry keeps its slot, and a motor listed
    // twice feeds two judges.
    std::vector<RestJudge> judges(motors.size());
    while (true) {
        std::vector<drive::IMotor*> moving;
        for (std::size_t i = 0; i < motors.size(); ++i) {
            if (motors[i] == nullptr) continue;
            judges[i].add(static_cast<double>(motors[i]->getBemf()));
            if (!judges[i].still()) moving.push_back(motors[i]);
        }
        // Readings are taken before the deadline check, so on timeout the result reflects the
        // final poll.
        if (moving.empty() || clock.now() >= giveUp) return moving;
        pacer.waitForNextTick();
    }
}

}  // namespace libvorn::gainsette
