#pragma once

#include "imu.h"

namespace libvorn::robot {

// The gyro: z carries the simulated yaw rate in rad/s (the default yaw axis and scale).
class SimGyro : public drive::IImu {
public:
    drive::GyroReading readGyro() override;
};

}  // namespace libvorn::robot
