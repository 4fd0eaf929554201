#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace libvorn::sim {

// Lengths in cm (fields ending in _m are metres), angles in radians, reals float32.

struct Pose2D {
    float x = 0.0f;
    float y = 0.0f;
    float theta = 0.0f;  // counter-clockwise from the field x axis; not wrapped on store
};

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct SensorMount {
    std::string name;
    float forward_cm = 0.0f;  // from the footprint centre, along the heading
    float strafe_cm = 0.0f;   // from the footprint centre, to the robot's left
    std::uint8_t analog_port = 0;
    float clearance_cm = 0.0f;
};

struct RobotConfig {
    float width_cm = 18.0f;
    float length_cm = 18.0f;
    float rotation_center_forward_cm = 0.0f;
    float rotation_center_strafe_cm = 0.0f;
    std::string drive_type = "differential";
    float wheel_radius_m = 0.03f;
    float track_width_m = 0.15f;
    float wheelbase_m = 0.15f;
    std::vector<SensorMount> line_sensors;
    std::vector<SensorMount> distance_sensors;
};

enum class DrivetrainKind : std::uint8_t { DIFFERENTIAL = 0, MECANUM = 1 };

struct SimMotorMap {
    DrivetrainKind kind = DrivetrainKind::DIFFERENTIAL;
    std::uint8_t left_port = 0;
    std::uint8_t right_port = 1;
    bool left_inverted = false;
    bool right_inverted = false;
    std::uint8_t fl_port = 0;
    std::uint8_t fr_port = 1;
    std::uint8_t bl_port = 2;
    std::uint8_t br_port = 3;
    bool fl_inverted = false;
    bool fr_inverted = false;
    bool bl_inverted = false;
    bool br_inverted = false;
    float max_wheel_velocity_rad_s = 30.0f;
    float motor_time_constant_sec = 0.1f;
    float ticks_to_rad = 0.0043633231f;  // 2 pi / 1440, a quarter degree
    float viscous_drag_coeff = 0.0f;
    float coulomb_friction_rad_s2 = 0.0f;
    float bemf_noise_stddev = 0.0f;
};

Pose2D poseFromDegrees(float x, float y, float thetaDeg);
float thetaDegrees(const Pose2D& pose);
// "Pose2D(x=…, y=…, theta=…)", each value in fixed notation with six decimals.
std::string poseText(const Pose2D& pose);

}  // namespace libvorn::sim
