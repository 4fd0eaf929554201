/*
 * Reads simulated sensors against a field map. isOnBlackLine compares a point's distance from each
 * line segment with half its width, rayCast finds the nearest wall edge along a heading, and
 * distanceReading maps a distance through a piecewise response curve to 0..1023.
 */
#include "sensor_models.h"

#include <algorithm>
#include <cmath>

namespace libvorn::sim {

namespace {

float distanceToSegment(const map::MapSegment& line, float x, float y) {
    const float ex = line.x2 - line.x1;
    const float ey = line.y2 - line.y1;
    const float wx = x - line.x1;
    const float wy = y - line.y1;
    // along is the projection scaled by the edge length: at most 0 means the start is nearest, and
    // at least the squared length means the end is. A zero-length segment takes the first branch,
    // so the division below never sees zero.
    const float along = wx * ex + wy * ey;
    if (along <= 0.0f) {
        return std::hypot(wx, wy);
    }
    const float lengthSquared = ex * ex + ey * ey;
    if (along >= lengthSquared) {
        return std::hypot(x - line.x2, y - line.y2);
    }
    const float fraction = along / lengthSquared;
    return std::hypot(x - (line.x1 + ex * fraction), y - (line.y1 + ey * fraction));
}

// The sensor's response curve over the distance, before clamping.
float responseCurve(float d, float maxRange) {
    // An infinite range is a range like any other; only NaN reads as out of range.
    if (std::isnan(d) || std::isnan(maxRange) || d >= maxRange) {
        return 275.0f;
    }
    if (d >= 45.0f) {
        return 188.0f;
    }
    if (d <= 3.0f) {
        return d * 242.5f;
    }
    if (d <= 10.0f) {
        return 727.5f;
    }
    const float e = d * 0.0444f - 1.2222f;
    return (307.75f - e * 279.3f) + (e * e) * 180.9f;
}

}  // namespace

bool isOnBlackLine(const map::WorldMap& map, float x, float y) {
    for (const map::MapSegment& segment : map.segments) {
        if (segment.kind != map::kLineSegment) {
            continue;
        }
        // Lines narrower than 1.5 cm still cover 0.75 cm on each side.
        const float radius = std::max(segment.width_cm * 0.5f, 0.75f);
        if (distanceToSegment(segment, x, y) <= radius) {
            return true;
        }
    }
    return false;
}

float rayCast(float originX, float originY, float heading, float maxRange, const EdgeList& edges) {
    const float c = std::cos(heading);
    const float s = std::sin(heading);
    float best = maxRange;
    for (const map::MapSegment& edge : edges) {
        const float ex = edge.x2 - edge.x1;
        const float ey = edge.y2 - edge.y1;
        // den is the cross product of the ray and edge directions; near zero they are parallel and
        // the edge is skipped.
        const float den = ey * c - ex * s;
        if (std::fabs(den) < 0.000001f) {
            continue;
        }
        const float ax = edge.x1 - originX;
        const float ay = edge.y1 - originY;
        const float t = (ax * ey - ay * ex) / den;
        const float u = (ax * s - ay * c) / den;
        // t is the distance along the unit ray and u the fraction along the edge; t <= best keeps
        // the nearest hit no farther than maxRange.
        if (t >= 0.0f && t <= best && u >= 0.0f && u <= 1.0f) {
            best = t;
        }
    }
    return best;
}

std::uint16_t distanceReading(float distanceCm, float maxRangeCm) {
    const float value = std::clamp(responseCurve(distanceCm, maxRangeCm), 0.0f, 1023.0f);
    return static_cast<std::uint16_t>(value);
}

}  // namespace libvorn::sim
