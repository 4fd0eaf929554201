#pragma once

namespace libvorn::sim {

// The first-order lag factors of one step: drive = k * (command - omega).
struct MotorLag {
    float dt = 0.0f;
    float k = 0.0f;
};

MotorLag motorLag(float dtSeconds, float timeConstantSec);

// One wheel's speed after a step, with viscous drag, Coulomb friction and stiction.
// A released wheel coasts down to exactly 0 and never reverses.
float stepWheel(const MotorLag& lag, float omega, float command, float viscousDrag, float coulombFriction);

}  // namespace libvorn::sim
