#pragma once

#include <vector>

#include "sim_records.h"
#include "tavrik/world_map.h"

namespace libvorn::sim {

// A wall edge is a MapSegment used as a plain line segment (kind wall, width 0).
using EdgeList = std::vector<map::MapSegment>;
using Path = std::vector<Pose2D>;

inline constexpr int kSegmentPassLimit = 4000;

// The robot's footprint rectangle at a pose.
struct RobotBox {
    Vec2 centre;
    Vec2 forward;
    Vec2 left;
    float half_length = 0.0f;
    float half_width = 0.0f;
};

struct WallContact {
    map::MapSegment edge;
    Vec2 normal;   // unit, from the edge toward the box centre's side
    Vec2 tangent;  // unit, from (x1, y1) to (x2, y2)
    float depth = 0.0f;
    bool hit = false;
};

// The map's walls as edges (thick walls as their four sides), then the field boundary.
EdgeList wallEdges(const map::WorldMap& map);

RobotBox robotBox(const Pose2D& pose, const RobotConfig& robot);

// Separating-axis test of the box against the edge's two axes.
WallContact wallContact(const Pose2D& pose, const RobotConfig& robot, const map::MapSegment& edge);

// Moves the body from start toward target in steps of at most 1 cm and 5 degrees,
// pushing out of walls and sliding along them. It turns the short way to the
// target's heading, so SimWorld hands it sub-steps of less than half a turn.
// Returns the poses reached.
Path simulateSegment(const Pose2D& start, const Pose2D& target, const RobotConfig& robot,
                     const EdgeList& edges);

}  // namespace libvorn::sim
