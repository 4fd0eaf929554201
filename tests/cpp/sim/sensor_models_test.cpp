/*
 * Tests for the sensor models. isOnBlackLine decides whether a point lies inside the band of a
 * line-kind segment. distanceReading maps a distance and a range, both in cm, to a 16-bit analog
 * value. rayCast returns how far a ray travels before it meets an edge from wallEdges, capped at
 * the range. The segment kind decides which function reacts to a segment: only line kinds count
 * for isOnBlackLine, and only wall kinds become edges.
 */
#include "sensor_models.h"

#include <gtest/gtest.h>

#include <limits>

#include "geometry.h"

namespace libvorn::sim {
namespace {

using map::MapSegment;
using map::WorldMap;

// Builds a line-kind segment; width_cm sets the band that isOnBlackLine tests.
MapSegment line(float x1, float y1, float x2, float y2, float width) {
    return MapSegment{map::kLineSegment, x1, y1, x2, y2, width};
}

// Builds a zero-width wall-kind segment, usable directly as a ray-cast edge.
MapSegment edge(float x1, float y1, float x2, float y2) {
    return MapSegment{map::kWallSegment, x1, y1, x2, y2, 0.0f};
}

struct LineCase {
    float width;
    float x;
    float y;
    bool onLine;
};

// The band radius is half the width, but never less than 0.75. Width 2 gives 1, so 11.0 is on the
// line and 11.01 is off. Widths 0 and 1 both floor to 0.75, so 10.75 and 9.25 are on. Distance is
// measured to the finite segment: (100.5, 10.9) is about 1.03 from the end point, so it is off.
TEST(IsOnBlackLine, HalfWidthWithAFloorOfThreeQuartersOfACentimetre) {
    const LineCase cases[] = {
        {2.0f, 50.0f, 11.0f, true},  // exactly at the radius
        {2.0f, 50.0f, 11.01f, false}, {2.0f, 50.0f, 9.0f, true},  {0.0f, 50.0f, 10.75f, true},
        {0.0f, 50.0f, 10.76f, false}, {1.0f, 50.0f, 9.25f, true}, {1.0f, 50.0f, 9.24f, false},
        {2.0f, 101.0f, 10.0f, true},   // beyond the end: distance to the end point
        {2.0f, 100.5f, 10.9f, false},  // near the infinite line, but not the segment
        {2.0f, -0.5f, 10.9f, false},
    };
    for (const LineCase& c : cases) {
        // A zero-sized map, so only the one segment matters.
        const WorldMap field{0.0f, 0.0f, {line(0, 10, 100, 10, c.width)}};
        EXPECT_EQ(isOnBlackLine(field, c.x, c.y), c.onLine) << c.width << " at " << c.x << ", " << c.y;
    }
}

// A wide wall and a segment of kind 9 never count as lines. A zero-length line of width 4 acts as
// a disc of radius 2 around (5, 5).
TEST(IsOnBlackLine, WallsAndOtherKindsAreNotLinesAndAZeroLengthLineIsADot) {
    const WorldMap walls{
        0.0f, 0.0f, {MapSegment{map::kWallSegment, 0, 0, 10, 0, 5.0f}, MapSegment{9, 0, 0, 10, 0, 5.0f}}};
    EXPECT_FALSE(isOnBlackLine(walls, 5.0f, 0.0f));
    const WorldMap dot{0.0f, 0.0f, {line(5, 5, 5, 5, 4.0f)}};
    EXPECT_TRUE(isOnBlackLine(dot, 7.0f, 5.0f));
    EXPECT_FALSE(isOnBlackLine(dot, 7.1f, 5.0f));
}

struct ReadingCase {
    float distance;
    std::uint16_t reading;
};

// With a 100 cm range, a distance at or past the range reads 275. The reading falls to 188 around
// 45 to 50 cm, rises as distance shrinks, stays at 727 from 10 cm down to 3 cm, then falls
// linearly to 0 at contact (2 cm gives 485, 1 cm gives 242).
TEST(DistanceReading, ResponseTable) {
    const ReadingCase cases[] = {{100.0f, 275}, {150.0f, 275}, {50.0f, 188}, {45.0f, 188}, {44.9f, 199},
                                 {30.0f, 279},  {20.0f, 421},  {15.0f, 519}, {10.5f, 622}, {10.0f, 727},
                                 {5.0f, 727},   {3.0f, 727},   {2.0f, 485},  {1.0f, 242},  {0.0f, 0}};
    for (const ReadingCase& c : cases) {
        EXPECT_EQ(distanceReading(c.distance, 100.0f), c.reading) << c.distance;
    }
}

// A NaN distance or a NaN range reads as no hit (275). An infinite range still leaves finite
// distances on the same curve as the finite-range table.
TEST(DistanceReading, NaNReadsAsNoHitAndAnInfiniteRangeIsARange) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(distanceReading(kNaN, 100.0f), 275);
    EXPECT_EQ(distanceReading(20.0f, kNaN), 275);
    EXPECT_EQ(distanceReading(kInf, 100.0f), 275);
    EXPECT_EQ(distanceReading(kInf, kInf), 275);  // no hit within an infinite range
    EXPECT_EQ(distanceReading(20.0f, kInf), 421);
    EXPECT_EQ(distanceReading(30.0f, kInf), 279);
}

// One ray: its origin, its heading in radians and the expected distance, checked with a range of
// 60.
struct RayCase {
    const char* what;
    float x;
    float y;
    float heading;
    float expected;
};

// The 4 cm wall becomes a rectangle with faces at x = 48 and x = 52, capped at y = 10 and y = 90.
// From x = 10 the ray meets 48 (38 cm), and from x = 100 it meets 52 (48 cm). From (10, 50) facing
// +y it meets the border at y = 100 (50 cm). From (100, 50) the border at x = 200 lies beyond the
// 60 cm range. From y = 0.5 the ray meets the cap at y = 10.
TEST(RayCast, ThickWallsAndTheBoundary) {
    // A 4 cm thick wall along x = 50 inside a 200 x 100 field.
    const EdgeList edges =
        wallEdges(WorldMap{200.0f, 100.0f, {MapSegment{map::kWallSegment, 50, 10, 50, 90, 4.0f}}});
    const RayCase cases[] = {
        {"near face of the thick wall", 10, 50, 0.0f, 38.0f},
        {"far face from the other side", 100, 50, kPi, 48.0f},
        {"boundary behind", 10, 50, kPi / 2.0f, 50.0f},
        {"out of range", 100, 50, 0.0f, 60.0f},
        {"wall end cap", 50, 0.5f, kPi / 2.0f, 9.5f},
    };
    for (const RayCase& c : cases) {
        EXPECT_NEAR(rayCast(c.x, c.y, c.heading, 60.0f, edges), c.expected, 1e-4f) << c.what;
    }
    EXPECT_EQ(rayCast(100, 50, 0.0f, 60.0f, edges), 60.0f);  // no hit is exactly the range
}

// A ray running along a collinear edge finds no crossing and returns the range. A ray through
// either end point of the post hits at 20. A post behind the origin is ignored.
TEST(RayCast, ParallelEdgesAreSkippedAndEndPointsCount) {
    const EdgeList parallel{edge(0, 0, 100, 0)};
    EXPECT_EQ(rayCast(10, 0, 0.0f, 80.0f, parallel), 80.0f);
    const EdgeList post{edge(20, 0, 20, 10)};
    EXPECT_FLOAT_EQ(rayCast(0, 10, 0.0f, 80.0f, post), 20.0f);  // u = 1
    EXPECT_FLOAT_EQ(rayCast(0, 0, 0.0f, 80.0f, post), 20.0f);   // u = 0
    EXPECT_EQ(rayCast(30, 5, 0.0f, 80.0f, post), 80.0f);        // behind the origin
}

}  // namespace
}  // namespace libvorn::sim
