#pragma once

namespace libvorn::drive {

struct OdometryPose {
    float x = 0.0F;        // m
    float y = 0.0F;        // m
    float travel = 0.0F;   // m, path length driven
    float heading = 0.0F;  // rad
};

// Chassis displacement since the last reset, along its own axes.
struct OdometryDisplacement {
    double forward = 0.0;  // m
    double lateral = 0.0;  // m
};

class IOdometry {
public:
    virtual ~IOdometry() = default;

    // Integrates the latest readings; later reads include this step.
    virtual void update(double dt) = 0;
    virtual OdometryPose getPose() = 0;
    virtual OdometryDisplacement getDisplacement() = 0;
    virtual double getHeading() = 0;
    // The gyro's own heading.
    virtual double getImuHeading() = 0;
    // Displacement and heading count from zero afterwards.
    virtual void reset() = 0;
};

}  // namespace libvorn::drive
