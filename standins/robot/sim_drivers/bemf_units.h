#pragma once

namespace libvorn::robot {

// One back-EMF unit is 0.01 rad/s of motor speed: full speed of the default
// motor (30 rad/s) reads 3000, and a motor just starting to turn reads a few units.
inline constexpr double kBemfUnitsPerRadPerSec = 100.0;

}  // namespace libvorn::robot
