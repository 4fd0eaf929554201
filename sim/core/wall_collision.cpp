/*
 * Builds collision edges from a map and walks the robot's rectangular footprint among them.
 * wallEdges turns each thick wall into the four sides of a rectangle and adds the field border,
 * and robotBox places the footprint for a pose. simulateSegment moves from start toward target in
 * steps of at most 1 cm and 5 degrees, tests each step with boxContact, pushes out of the deepest
 * wall it moves into and slides along it. The returned path holds the poses reached, never the
 * start.
 */
#include "wall_collision.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "geometry.h"

namespace libvorn::sim {

namespace {

constexpr float kEpsilon = 0.000001f;
constexpr float kMaxStepCm = 1.0f;
constexpr float kMaxStepRad = 0.08726647f;  // 5 degrees

map::MapSegment edgeFrom(float x1, float y1, float x2, float y2) {
    return map::MapSegment{map::kWallSegment, x1, y1, x2, y2, 0.0f};
}

float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}

float norm(Vec2 v) {
    return std::sqrt(dot(v, v));
}

void appendWall(EdgeList& edges, const map::MapSegment& wall) {
    const float thickness = std::max(wall.width_cm, 0.0f);
    const float dx = wall.x2 - wall.x1;
    const float dy = wall.y2 - wall.y1;
    const float length = std::hypot(dx, dy);
    // A NaN thickness counts as thin.
    if (!(thickness >= 0.01f) || length <= kEpsilon) {
        edges.push_back(edgeFrom(wall.x1, wall.y1, wall.x2, wall.y2));
        return;
    }
    // The sides lie half the thickness either side of the centreline; e.g. a 2 cm wall from (0,0)
    // to (10,0) gives edges at y = 1 and y = -1, joined by caps at x = 10 and x = 0.
    const float half = thickness * 0.5f;
    const float ox = half * (-dy / length);
    const float oy = half * (dx / length);
    edges.push_back(edgeFrom(wall.x1 + ox, wall.y1 + oy, wall.x2 + ox, wall.y2 + oy));
    edges.push_back(edgeFrom(wall.x2 + ox, wall.y2 + oy, wall.x2 - ox, wall.y2 - oy));
    edges.push_back(edgeFrom(wall.x2 - ox, wall.y2 - oy, wall.x1 - ox, wall.y1 - oy));
    edges.push_back(edgeFrom(wall.x1 - ox, wall.y1 - oy, wall.x1 + ox, wall.y1 + oy));
}

// Projects the box onto the edge's tangent and normal. Its extent along the tangent must overlap
// the edge's span, and its extent across must reach past the edge's line by more than kEpsilon, a
// test that NaN also fails. The depth is that overreach, and the normal points to the centre's
// side of the line.
WallContact boxContact(const RobotBox& box, const map::MapSegment& edge) {
    WallContact contact;
    const Vec2 d{edge.x2 - edge.x1, edge.y2 - edge.y1};
    const float length = norm(d);
    if (length <= kEpsilon) {
        return contact;
    }
    const Vec2 t{d.x / length, d.y / length};
    const Vec2 n{-t.y, t.x};
    const Vec2 rel{box.centre.x - edge.x1, box.centre.y - edge.y1};
    const float along = dot(rel, t);
    // E.g. an 18 by 18 box turned 45 degrees to the edge reaches (9 + 9) * 0.7071, about 12.7 cm,
    // along it.
    const float extentAlong =
        std::fabs(dot(t, box.forward)) * box.half_length + std::fabs(dot(t, box.left)) * box.half_width;
    if (along + extentAlong < 0.0f || along - extentAlong > length) {
        return contact;
    }
    const float across = dot(rel, n);
    const float extentAcross =
        std::fabs(dot(n, box.forward)) * box.half_length + std::fabs(dot(n, box.left)) * box.half_width;
    if (!(extentAcross - kEpsilon > std::fabs(across))) {
        return contact;
    }
    contact.normal = across >= 0.0f ? n : Vec2{-n.x, -n.y};
    contact.tangent = t;
    contact.depth = extentAcross - std::fabs(across);
    contact.edge = edge;
    contact.hit = true;
    return contact;
}

// The deepest contact that the step moves into; the earlier edge wins a tie.
std::optional<WallContact> blockingContact(const Pose2D& candidate, Vec2 step, const RobotConfig& robot,
                                           const EdgeList& edges) {
    const RobotBox box = robotBox(candidate, robot);
    std::optional<WallContact> best;
    for (const map::MapSegment& edge : edges) {
        WallContact contact = boxContact(box, edge);
        // Only a contact whose normal opposes the step counts, so a box resting on a wall can
        // still move away from it or along it.
        if (contact.hit && dot(step, contact.normal) < -kEpsilon && (!best || contact.depth > best->depth)) {
            best = contact;
        }
    }
    return best;
}

void reportPassLimit(const Pose2D& reached) {
    std::fprintf(
        stderr, "[tavrik-sim] simulateSegment: hit iteration limit (%d); physics truncated at (%.1f, %.1f)\n",
        kSegmentPassLimit, static_cast<double>(reached.x), static_cast<double>(reached.y));
}

}  // namespace

EdgeList wallEdges(const map::WorldMap& map) {
    EdgeList edges;
    for (const map::MapSegment& segment : map.segments) {
        if (segment.kind == map::kWallSegment) {
            appendWall(edges, segment);
        }
    }
    // Walls come first in map order and the border last, so a tie in blockingContact goes to a
    // wall; a map without positive width and height gets no border.
    const float w = map.width_cm;
    const float h = map.height_cm;
    if (w > 0.0f && h > 0.0f) {
        edges.push_back(edgeFrom(0.0f, 0.0f, w, 0.0f));
        edges.push_back(edgeFrom(w, 0.0f, w, h));
        edges.push_back(edgeFrom(w, h, 0.0f, h));
        edges.push_back(edgeFrom(0.0f, h, 0.0f, 0.0f));
    }
    return edges;
}

// The pose is the turning point: the box centre lies at minus the rotation-centre offset from it,
// and forward and left are the heading's unit axes.
RobotBox robotBox(const Pose2D& pose, const RobotConfig& robot) {
    RobotBox box;
    box.centre = offsetPosition(pose, -robot.rotation_center_forward_cm, -robot.rotation_center_strafe_cm);
    const float c = std::cos(pose.theta);
    const float s = std::sin(pose.theta);
    box.forward = Vec2{c, s};
    box.left = Vec2{-s, c};
    box.half_length = robot.length_cm * 0.5f;
    box.half_width = robot.width_cm * 0.5f;
    return box;
}

WallContact wallContact(const Pose2D& pose, const RobotConfig& robot, const map::MapSegment& edge) {
    return boxContact(robotBox(pose, robot), edge);
}

Path simulateSegment(const Pose2D& start, const Pose2D& target, const RobotConfig& robot,
                     const EdgeList& edges) {
    Path path;
    Pose2D cur = start;
    Vec2 rem{target.x - start.x, target.y - start.y};
    // The turn left is wrapped, so the walk turns the short way; e.g. from 170 to -170 degrees it
    // turns +20 degrees.
    float remRot = wrapAngle(target.theta - start.theta);
    int passes = 0;
    for (;;) {
        ++passes;
        const float dist = norm(rem);
        if (dist <= kEpsilon && std::fabs(remRot) <= kEpsilon) {
            break;
        }
        // E.g. 3 cm along x with a 20 degree turn takes three steps of 1 cm and 5 degrees, then a
        // pure 5 degree turn, then a pass that finds nothing left.
        const float stepLen = dist > kEpsilon ? std::min(dist, kMaxStepCm) : 0.0f;
        const float stepRot = std::fabs(remRot) > kEpsilon
                                  ? std::copysign(std::min(std::fabs(remRot), kMaxStepRad), remRot)
                                  : 0.0f;
        const Vec2 step = dist > kEpsilon ? Vec2{rem.x / dist * stepLen, rem.y / dist * stepLen} : Vec2{};
        const Pose2D cand{cur.x + step.x, cur.y + step.y, wrapAngle(cur.theta + stepRot)};

        // A pure rotation step is never blocked.
        const std::optional<WallContact> contact =
            stepLen > kEpsilon ? blockingContact(cand, step, robot, edges) : std::nullopt;
        if (!contact) {
            cur = cand;
            rem = Vec2{rem.x - step.x, rem.y - step.y};
            remRot = wrapAngle(remRot - stepRot);
            path.push_back(cand);
        } else {
            const Vec2 pushOut{contact->normal.x * contact->depth, contact->normal.y * contact->depth};
            const Vec2 res{cand.x + pushOut.x, cand.y + pushOut.y};
            // What is left of the move, without differencing absolute positions:
            // their rounding would exceed the slide threshold and pick a slide
            // direction by chance where nothing is left along the wall.
            const Vec2 left{(rem.x - step.x) - pushOut.x, (rem.y - step.y) - pushOut.y};
            Vec2 t = contact->tangent;
            // The tangent is flipped to point along what is left, so slide is that remainder's
            // length along the wall and is never negative.
            if (dot(left, t) < 0.0f) {
                t = Vec2{-t.x, -t.y};
            }
            const float slide = dot(left, t);
            const bool moved = std::fabs(res.x - cur.x) > kEpsilon || std::fabs(res.y - cur.y) > kEpsilon;
            // With nothing to slide the walk ends at the pushed-out pose, which is recorded only
            // if it moved or turned; any turn still left is dropped.
            if (slide <= kEpsilon) {
                if (moved || std::fabs(wrapAngle(cand.theta - cur.theta)) > kEpsilon) {
                    cur = Pose2D{res.x, res.y, cand.theta};
                    path.push_back(cur);
                }
                break;
            }
            // A slide faces the robot along the wall and replaces the move with its projection,
            // with no turn left; e.g. 9 cm left at 45 degrees into a wall along x slides about
            // 6.36 cm at heading 0.
            const float heading = std::atan2(t.y, t.x);
            if (moved || std::fabs(wrapAngle(heading - cur.theta)) > kEpsilon) {
                path.push_back(Pose2D{res.x, res.y, heading});
            }
            cur = Pose2D{res.x, res.y, heading};
            rem = Vec2{t.x * slide, t.y * slide};
            remRot = 0.0f;
        }
        // At kSegmentPassLimit passes the walk returns the path so far, stopping wherever cur
        // stands.
        if (passes >= kSegmentPassLimit) {
            reportPassLimit(cur);
            return path;
        }
    }
    if (passes == kSegmentPassLimit) {
        reportPassLimit(cur);
    }
    return path;
}

}  // namespace libvorn::sim
