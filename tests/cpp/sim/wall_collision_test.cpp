/*
 * Tests for wall geometry and collision. wallEdges turns the map's wall segments and its border
 * into zero-width edges. robotBox places the robot's rectangular footprint for a pose, and
 * wallContact measures that box's overlap with one edge. simulateSegment moves the box from a
 * start pose toward a target in small passes; on contact it stops or slides along the deepest
 * edge, and it returns the poses it passed through. Many expectations are exact floats tied to the
 * current step sizes and arithmetic order.
 */
#include "wall_collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry.h"

namespace libvorn::sim {
namespace {

using map::MapSegment;
using map::WorldMap;

MapSegment wall(float x1, float y1, float x2, float y2, float width = 0.0f) {
    return MapSegment{map::kWallSegment, x1, y1, x2, y2, width};
}

// Every edge that wallEdges produces must be wall-kind with zero width, whatever the source
// segment carried.
void expectEdge(const MapSegment& edge, float x1, float y1, float x2, float y2) {
    EXPECT_EQ(edge.kind, map::kWallSegment);
    EXPECT_EQ(edge.width_cm, 0.0f);
    EXPECT_FLOAT_EQ(edge.x1, x1);
    EXPECT_FLOAT_EQ(edge.y1, y1);
    EXPECT_FLOAT_EQ(edge.x2, x2);
    EXPECT_FLOAT_EQ(edge.y2, y2);
}

// Widths of 0, 0.009 and -3, and a zero-length segment of width 5, all pass through as the bare
// segment, one edge each, in map order.
TEST(WallEdges, ThinAndDegenerateWallsAreTheSegmentItself) {
    const WorldMap thin{
        0.0f,
        0.0f,
        {wall(1, 2, 3, 4), wall(5, 6, 7, 8, 0.009f), wall(1, 1, 1, 1, 5.0f), wall(0, 0, 9, 0, -3.0f)}};
    const EdgeList edges = wallEdges(thin);
    ASSERT_EQ(edges.size(), 4u);
    expectEdge(edges[0], 1, 2, 3, 4);
    expectEdge(edges[1], 5, 6, 7, 8);
    expectEdge(edges[2], 1, 1, 1, 1);
    expectEdge(edges[3], 0, 0, 9, 0);
}

// A 2 cm wall along x from 0 to 10 becomes four edges offset by 1 on each side. They run top,
// right cap, bottom, then left cap, with no extension past the end points.
TEST(WallEdges, ThickWallIsARectangleAroundTheSegment) {
    const EdgeList edges = wallEdges(WorldMap{0.0f, 0.0f, {wall(0, 0, 10, 0, 2.0f)}});
    ASSERT_EQ(edges.size(), 4u);
    expectEdge(edges[0], 0, 1, 10, 1);
    expectEdge(edges[1], 10, 1, 10, -1);
    expectEdge(edges[2], 10, -1, 0, -1);
    expectEdge(edges[3], 0, -1, 0, 1);
}

TEST(WallEdges, LinesAreNotWallsAndTheBoundaryComesLast) {
    const MapSegment line{map::kLineSegment, 0, 0, 5, 5, 2.0f};
    const MapSegment unknown{7, 0, 0, 5, 5, 2.0f};
    // Line kinds and the unknown kind 7 give no edges.
    const EdgeList edges = wallEdges(WorldMap{200.0f, 100.0f, {line, unknown, wall(1, 1, 2, 2)}});
    ASSERT_EQ(edges.size(), 5u);
    expectEdge(edges[0], 1, 1, 2, 2);
    // The border follows the wall edges, running from (0, 0) through (200, 0) and (200, 100) to
    // (0, 100). It appears only when both dimensions are positive.
    expectEdge(edges[1], 0, 0, 200, 0);
    expectEdge(edges[2], 200, 0, 200, 100);
    expectEdge(edges[3], 200, 100, 0, 100);
    expectEdge(edges[4], 0, 100, 0, 0);
    EXPECT_TRUE(wallEdges(WorldMap{0.0f, 100.0f, {}}).empty());
    EXPECT_TRUE(wallEdges(WorldMap{200.0f, -1.0f, {}}).empty());
}

// With heading 0, a 2 cm strafe offset of the rotation centre puts the box centre 2 cm to -y, at y
// = 8. The default footprint is 18 by 18 cm.
TEST(RobotBox, CentreSitsOppositeTheRotationCentre) {
    RobotConfig robot;
    robot.rotation_center_strafe_cm = 2.0f;
    const RobotBox box = robotBox(Pose2D{10.0f, 10.0f, 0.0f}, robot);
    EXPECT_FLOAT_EQ(box.centre.x, 10.0f);
    EXPECT_FLOAT_EQ(box.centre.y, 8.0f);
    EXPECT_EQ(box.half_length, 9.0f);
    EXPECT_EQ(box.half_width, 9.0f);
}

// One box-versus-edge case: the normal is expected to point back toward the robot, and the depth
// is the overlap in cm.
struct ContactCase {
    const char* what;
    Pose2D pose;
    MapSegment edge;
    bool hit;
    float normalX;
    float normalY;
    float depth;
};

TEST(WallContact, Table) {
    const RobotConfig robot;  // 18 x 18 cm
    // At x = 52 the front reaches 61, giving depth 1 and normal -x. At x = 51 it touches at 60
    // with zero depth, which is not a hit. At y = 108 the box's lower edge at 99 still overlaps
    // the wall's span. At 45 degrees the x reach is 9 * (cos + sin), about 12.73, so the front is
    // at 60.73.
    const ContactCase cases[] = {
        {"overlap from the left", {52, 50, 0}, wall(60, 0, 60, 100), true, -1, 0, 1},
        {"overlap from the right", {68, 50, 0}, wall(60, 0, 60, 100), true, 1, 0, 1},
        {"just touching is no hit", {51, 50, 0}, wall(60, 0, 60, 100), false, 0, 0, 0},
        {"beyond the edge's end", {52, 120, 0}, wall(60, 0, 60, 100), false, 0, 0, 0},
        {"corner past the end still counts on the line", {52, 108, 0}, wall(60, 0, 60, 100), true, -1, 0, 1},
        {"degenerate edge", {60, 50, 0}, wall(60, 50, 60, 50), false, 0, 0, 0},
        {"rotated box reaches further",
         {48, 50, kPi / 4.0f},
         wall(60, 0, 60, 100),
         true,
         -1,
         0,
         9.0f * (0.70710677f + 0.70710677f) - 12.0f},
    };
    for (const ContactCase& c : cases) {
        const WallContact contact = wallContact(c.pose, robot, c.edge);
        EXPECT_EQ(contact.hit, c.hit) << c.what;
        // Details are compared only when both sides agree on a hit; every edge here runs toward
        // +y, so the tangent is (0, 1).
        if (contact.hit && c.hit) {
            EXPECT_FLOAT_EQ(contact.normal.x, c.normalX) << c.what;
            EXPECT_FLOAT_EQ(contact.normal.y, c.normalY) << c.what;
            EXPECT_NEAR(contact.depth, c.depth, 1e-5f) << c.what;
            EXPECT_FLOAT_EQ(contact.tangent.y, 1.0f) << c.what;
        }
    }
}

const EdgeList kWallAtX60{wall(60, 0, 60, 100)};

// The target would overlap the wall, so the single pose returned is pushed back to x = 51,
// touching the wall at 60, with the heading unchanged.
TEST(SimulateSegment, StopsAtAWallHeadOn) {
    const Path path = simulateSegment(Pose2D{50, 50, 0}, Pose2D{70, 50, 0}, RobotConfig{}, kWallAtX60);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].x, 51.0f);
    EXPECT_EQ(path[0].y, 50.0f);
    EXPECT_EQ(path[0].theta, 0.0f);
}

// The first ten passes move freely at the start heading. The eleventh is pushed out and turned to
// pi/2 (1.5707964f). After that x stays fixed while y rises until the 20 cm move is used up.
TEST(SimulateSegment, SlidesAlongAWallAtFortyFiveDegrees) {
    const Pose2D start = poseFromDegrees(40.0f, 50.0f, 45.0f);
    const Path path =
        simulateSegment(start, composePose(start, 20.0f, 0.0f, 0.0f), RobotConfig{}, kWallAtX60);
    ASSERT_GE(path.size(), 11u);
    EXPECT_EQ(path[9].theta, start.theta);  // ten free passes
    // The 11th pass is pushed out to 60 - 9 (cos 45 + sin 45) and turns along the wall.
    EXPECT_EQ(path[10].x, 0x1.7a2d38p+5f);
    EXPECT_EQ(path[10].theta, 1.5707964f);
    for (std::size_t i = 11; i < path.size(); ++i) {
        EXPECT_EQ(path[i].x, path[10].x);
        EXPECT_GT(path[i].y, path[i - 1].y);
        EXPECT_EQ(path[i].theta, 1.5707964f);
    }
    EXPECT_EQ(path.back().y, 0x1.00918ep+6f);
}

// One blocked-move scenario, repeated from a row of starts.
struct NothingToSlideCase {
    const char* what;
    EdgeList edges;
    Pose2D first;  // start of the first move
    Vec2 along;    // unit, along the wall: from one move's start to the next
    float length;  // of each move, straight ahead
};

TEST(SimulateSegment, ContactWithNothingLeftToSlideKeepsHeadingAndStops) {
    // Far from the origin a position's rounding exceeds the slide threshold, so
    // each case runs from a row of starts along the wall.
    const NothingToSlideCase cases[] = {
        {"head-on into an angled wall",
         {wall(150, 30, 230, 90)},
         Pose2D{154.0f, 58.0f, std::atan2(-0.8f, 0.6f)},
         {0.8f, 0.6f},
         20.0f},
        // The box front is 3.13 cm from the border along the heading.
        {"the move's last step reaches the border at 30 degrees",
         wallEdges(WorldMap{200.0f, 200.0f, {}}),
         poseFromDegrees(185.0f, 60.0f, 30.0f),
         {0.0f, 1.0f},
         3.5f},
    };
    const RobotConfig robot;
    for (const NothingToSlideCase& c : cases) {
        for (int i = 0; i < 40; ++i) {
            // Forty starts 1 cm apart along the wall.
            const Pose2D start{c.first.x + c.along.x * i, c.first.y + c.along.y * i, c.first.theta};
            const Pose2D target = composePose(start, c.length, 0.0f, 0.0f);
            const Path path = simulateSegment(start, target, robot, c.edges);
            ASSERT_FALSE(path.empty()) << c.what << ", start " << i;
            const Pose2D& end = path.back();
            EXPECT_EQ(end.theta, start.theta) << c.what << ", start " << i;
            // Pushed out across the wall only: nothing slid along it.
            const float slid = (end.x - target.x) * c.along.x + (end.y - target.y) * c.along.y;
            EXPECT_NEAR(slid, 0.0f, 1e-4f) << c.what << ", start " << i;
        }
    }
}

// The box starts 2 cm into the wall (front at 62). A step that moves away from the wall is not
// treated as a contact, so the robot reaches 43.
TEST(SimulateSegment, StepMovingAwayFromAWallIsNotBlocked) {
    // Already overlapping the wall, backing away from it.
    const Path path = simulateSegment(Pose2D{53, 50, 0}, Pose2D{43, 50, 0}, RobotConfig{}, kWallAtX60);
    ASSERT_FALSE(path.empty());
    EXPECT_FLOAT_EQ(path.back().x, 43.0f);
}

TEST(SimulateSegment, DeeperContactWinsAndEarlierEdgeBreaksTies) {
    // The winning wall sets the slide: along x = 60 the heading turns to pi/2,
    // along y = 60 (run toward +x) it stays 0.
    const MapSegment xWall = wall(60, 0, 60, 100);
    const MapSegment yWall = wall(100, 60, 0, 60);
    const RobotConfig robot;
    // First step reaches 0.39 past x = 60 and 0.25 past y = 60.
    const Path deeper =
        simulateSegment(Pose2D{50.5f, 50.8f, 0}, Pose2D{52.5f, 51.8f, 0}, robot, {yWall, xWall});
    ASSERT_FALSE(deeper.empty());
    EXPECT_EQ(deeper.front().theta, 1.5707964f);
    // A diagonal step reaches equally far past both.
    const Pose2D start{50.5f, 50.5f, 0};
    // When the depths tie, the edge earlier in the list wins: xWall first gives pi/2, yWall first
    // gives 0.
    const Pose2D target{52.5f, 52.5f, 0};
    EXPECT_EQ(simulateSegment(start, target, robot, {xWall, yWall}).back().theta, 1.5707964f);
    EXPECT_EQ(simulateSegment(start, target, robot, {yWall, xWall}).back().theta, 0.0f);
}

TEST(SimulateSegment, PureRotationIsNeverBlocked) {
    // 0.5 rad in 5 degree steps is five full steps plus a remainder, giving six poses. Rotation is
    // never blocked, even though the box starts 1 cm into the wall.
    const Path path = simulateSegment(Pose2D{52, 50, 0}, Pose2D{52, 50, 0.5f}, RobotConfig{}, kWallAtX60);
    ASSERT_EQ(path.size(), 6u);  // five 5-degree steps and the rest
    EXPECT_FLOAT_EQ(path.back().theta, 0.5f);
    EXPECT_EQ(path.back().x, 52.0f);
}

// When the target equals the start, no pass runs and the path is empty.
TEST(SimulateSegment, TargetEqualToStartGivesAnEmptyPath) {
    EXPECT_TRUE(simulateSegment(Pose2D{5, 5, 1}, Pose2D{5, 5, 1}, RobotConfig{}, kWallAtX60).empty());
}

struct LimitCase {
    float distance;
    std::size_t pathLength;
    float endX;
    const char* message;
};

// Straight moves here give one pose per centimetre. The pass limit of 4000 truncates the 5000 cm
// move and prints the stopping point to stderr with one decimal. The 3999 cm move also prints the
// message, while 3998 cm stays silent. The distant wall is never touched but keeps the edge list
// non-empty.
TEST(SimulateSegment, PassLimitTruncatesAndReports) {
    const EdgeList farWall{wall(-100, -1000, 10000, -1000)};
    const LimitCase cases[] = {
        {5000.0f, 4000u, 4000.0f,
         "[tavrik-sim] simulateSegment: hit iteration limit (4000); physics truncated at (4000.0, 0.0)\n"},
        // Completing in the 4000th pass is reported too.
        {3999.0f, 3999u, 3999.0f,
         "[tavrik-sim] simulateSegment: hit iteration limit (4000); physics truncated at (3999.0, 0.0)\n"},
        {3998.0f, 3998u, 3998.0f, ""},
    };
    for (const LimitCase& c : cases) {
        testing::internal::CaptureStderr();
        const Path path = simulateSegment(Pose2D{0, 0, 0}, Pose2D{c.distance, 0, 0}, RobotConfig{}, farWall);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.distance;
        ASSERT_EQ(path.size(), c.pathLength) << c.distance;
        EXPECT_EQ(path.back().x, c.endX) << c.distance;
    }
}

}  // namespace
}  // namespace libvorn::sim
