/*
 * Brings the lazily ticked world up to now, then reports its yaw rate as the gyro's z.
 */
#include "sim_gyro.h"

#include "mock_platform.h"

namespace libvorn::robot {

drive::GyroReading SimGyro::readGyro() {
    sim::MockPlatform& platform = sim::MockPlatform::instance();
    platform.autoTick();
    drive::GyroReading reading;
    reading.z = platform.simYawRate();
    return reading;
}

}  // namespace libvorn::robot
