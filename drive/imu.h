#pragma once

#include <cstdint>

namespace libvorn::drive {

// Angular rates about the sensor's own axes, in sensor units.
struct GyroReading {
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
};

class IImu {
public:
    virtual ~IImu() = default;

    virtual GyroReading readGyro() = 0;

    // The component that carries the yaw rate: 1 = x, 2 = y, anything else = z.
    std::int32_t yaw_axis = 3;
    // Turns that component into rad/s.
    float yaw_scale = 1.0F;
};

}  // namespace libvorn::drive
