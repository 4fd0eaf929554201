#pragma once

#include <cstdint>

#include "tavrik/world_map.h"
#include "wall_collision.h"

namespace libvorn::sim {

inline constexpr std::uint16_t kLineSensorOnBlack = 0;
inline constexpr std::uint16_t kLineSensorOnFloor = 1023;

// Whether (x, y) lies within a line's half width (at least 0.75 cm) of any line segment.
bool isOnBlackLine(const map::WorldMap& map, float x, float y);

// Distance along the ray to the nearest edge, or exactly maxRange without a hit in range.
float rayCast(float originX, float originY, float heading, float maxRange, const EdgeList& edges);

// The distance sensor's raw reading (0..1023) for a ray-cast distance; a non-finite
// distance or range reads as no hit.
std::uint16_t distanceReading(float distanceCm, float maxRangeCm);

}  // namespace libvorn::sim
