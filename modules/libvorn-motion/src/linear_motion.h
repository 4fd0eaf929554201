#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "linear_motion_sample.h"
#include "motion.h"
#include "motion_params.h"
#include "pid_controller.h"
#include "profiled_pid.h"

namespace libvorn::motion {

// Drives a distance along the forward or lateral axis while holding a heading.
// Lowers its command scales while the kinematics saturates off heading.
class LinearMotion : public Motion {
public:
    // The trace is trimmed to its newest kTraceKeep samples once it holds kTraceLimit.
    static constexpr std::size_t kTraceLimit = 3000;
    static constexpr std::size_t kTraceKeep = 1500;

    LinearMotion(const MotionContext& context, const LinearMotionParams& params);

    void start() override;
    void update(double dt) override;
    bool isFinished() const override { return finished_; }

    const std::vector<LinearMotionSample>& trace() const { return trace_; }
    double maxSpeed() const { return maxSpeed_; }
    double speedScale() const { return speedScale_; }
    double headingScale() const { return headingScale_; }

private:
    void record(const LinearMotionSample& sample);
    void adaptScales(bool saturated, double headingError);
    void setStartPose(const drive::OdometryPose& pose);

    MotionContext context_;
    LinearMotionParams params_;
    bool started_ = false;
    bool finished_ = false;
    double maxSpeed_;
    std::unique_ptr<PidController> headingController_;
    ProfiledPid main_;
    double x0_ = 0.0;
    double y0_ = 0.0;
    double h0_ = 0.0;
    double speedScale_ = 1.0;
    double headingScale_ = 1.0;
    std::int32_t recoveryCounter_ = 0;
    double previousProgress_ = 0.0;
    double filteredVelocity_ = 0.0;
    double elapsed_ = 0.0;
    std::vector<LinearMotionSample> trace_;
};

// Turns the chassis by an angle, counting the turn step by step across the +-pi seam.
class TurnMotion : public Motion {
public:
    TurnMotion(const MotionContext& context, const TurnMotionParams& params);

    void start() override;
    void update(double dt) override;
    bool isFinished() const override { return finished_; }

    double maxAngularSpeed() const { return maxAngularSpeed_; }
    double turnedAngle() const { return turnedAngle_; }

private:
    MotionContext context_;
    TurnMotionParams params_;
    bool started_ = false;
    bool finished_ = false;
    double maxAngularSpeed_;
    ProfiledPid profile_;
    double previousHeading_ = 0.0;
    double turnedAngle_ = 0.0;
    double filteredAngularVelocity_ = 0.0;
};

}  // namespace libvorn::motion
