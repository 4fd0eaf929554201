#pragma once

#include "drive.h"
#include "odometry.h"
#include "unified_motion_pid_config.h"

namespace libvorn::motion {

// The live robot objects a motion works on; the caller keeps them alive.
struct MotionContext {
    drive::Drive& drive;
    drive::IOdometry& odometry;
    UnifiedMotionPidConfig& config;
};

// One manoeuvre, advanced one control step per update.
class Motion {
public:
    virtual ~Motion() = default;
    // Begins the motion; a second call does nothing.
    virtual void start() = 0;
    // One control step of dt seconds; starts the motion first when needed.
    virtual void update(double dt) = 0;
    virtual bool isFinished() const = 0;
};

}  // namespace libvorn::motion
