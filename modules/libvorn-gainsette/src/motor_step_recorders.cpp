/*
 * Runs the motor experiments that need back-EMF traces. Each public recorder sends its commands,
 * if any, before one shared sampling pass in sampleBemf, which appends one sample per motor at
 * every tick, so all recordings from a call share the same times. The two commanding recorders
 * construct a StopOnThrow over the list before their first command. Once recording ends, they call
 * stop() on each motor and wait 300 ms on the experiment clock.
 */
#include "motor_step_recorders.h"

#include <chrono>

#include "experiment_clock.h"
#include "undo_on_throw.h"
#include "timed_sampling.h"

namespace libvorn::gainsette {

namespace {

constexpr auto kAfterSequencePause = std::chrono::milliseconds(300);

// One recording per motor, motor i's commanded column holding commands[i].
std::vector<StepResponseData> sampleBemf(const MotorList& motors, const std::vector<double>& commands,
                                         double duration_s, int sample_hz) {
    std::vector<StepResponseData> recordings(motors.size());
    // Returning here skips sampleFor, so an empty list takes no time; commands must hold at least
    // motors.size() entries, which both callers ensure.
    if (motors.empty()) return recordings;
    for (StepResponseData& recording : recordings) reserveSamples(recording, sample_hz, duration_s);
    sampleFor(duration_s, sample_hz, [&](double elapsed) {
        for (std::size_t i = 0; i < motors.size(); ++i) {
            // A null motor still gets a sample at every tick, read as 0, so recording i belongs to
            // motor i.
            const double bemf = motors[i] != nullptr ? static_cast<double>(motors[i]->getBemf()) : 0.0;
            recordings[i].times.push_back(elapsed);
            recordings[i].commanded.push_back(commands[i]);
            recordings[i].measured.push_back(bemf);
        }
    });
    return recordings;
}

void stopAll(const MotorList& motors) {
    for (drive::IMotor* motor : motors) {
        if (motor != nullptr) motor->stop();
    }
}

void setSpeedAll(const MotorList& motors, int power_percent) {
    for (drive::IMotor* motor : motors) {
        if (motor != nullptr) motor->setSpeed(power_percent);
    }
}

}  // namespace

std::vector<StepResponseData> recordConstantCommand(const MotorList& motors, double command,
                                                    double duration_s, int sample_hz) {
    return sampleBemf(motors, std::vector<double>(motors.size(), command), duration_s, sample_hz);
}

std::pair<std::vector<StepResponseData>, std::vector<StepResponseData>> recordPwmStepAndCoast(
    const MotorList& motors, int power_percent, double step_duration_s, double coast_duration_s,
    int sample_hz) {
    const StopOnThrow stopOnThrow(motors);
    setSpeedAll(motors, power_percent);
    std::vector<StepResponseData> step =
        recordConstantCommand(motors, power_percent, step_duration_s, sample_hz);
    // setSpeed(0), not stop(), separates the phases; stop() comes only after the coast has been
    // recorded.
    setSpeedAll(motors, 0);
    std::vector<StepResponseData> coast = recordConstantCommand(motors, 0.0, coast_duration_s, sample_hz);
    stopAll(motors);
    sleepFor(experimentClock(), kAfterSequencePause);
    return {std::move(step), std::move(coast)};
}

std::vector<StepResponseData> recordVelocitySteps(const MotorList& motors, const std::vector<int>& targets,
                                                  double duration_s, int sample_hz) {
    if (motors.empty()) return {};
    const StopOnThrow stopOnThrow(motors);
    std::vector<double> commands(motors.size(), 0.0);
    for (std::size_t i = 0; i < motors.size(); ++i) {
        // Missing targets count as 0 and extra ones are ignored; the commanded column holds the
        // target even for a null motor, which is never sent it.
        const int target = i < targets.size() ? targets[i] : 0;
        commands[i] = target;
        if (motors[i] != nullptr) motors[i]->setVelocity(target);
    }
    std::vector<StepResponseData> recordings = sampleBemf(motors, commands, duration_s, sample_hz);
    stopAll(motors);
    sleepFor(experimentClock(), kAfterSequencePause);
    return recordings;
}

}  // namespace libvorn::gainsette
