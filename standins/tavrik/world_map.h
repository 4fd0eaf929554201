#pragma once

#include <cstdint>
#include <vector>

namespace libvorn::map {

// Values of MapSegment::kind that the simulator acts on; any other kind is ignored.
inline constexpr std::uint8_t kLineSegment = 0;
inline constexpr std::uint8_t kWallSegment = 1;

// One straight piece of a field map, in field centimetres.
struct MapSegment {
    std::uint8_t kind = kLineSegment;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
    float width_cm = 0.0f;  // line width, or wall thickness
};

// A field: its extent from the origin and its segments, whose order is kept.
struct WorldMap {
    float width_cm = 0.0f;
    float height_cm = 0.0f;
    std::vector<MapSegment> segments;
};

}  // namespace libvorn::map
