/*
 * Checks parseWorldMap and loadWorldMap against well-formed text, empty text and the sample
 * scenes, then pins the exact MapParseError line and message for each kind of fault. Messages
 * quote the bad token, write non-printable bytes as \xNN and cut long tokens, and file problems
 * surface as std::system_error rather than a parse error.
 */
#include "map_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "scene_files.h"

namespace libvorn::map {
namespace {

// Covers comments, blank lines, a CRLF ending, leading spaces, tabs, exponents and a last line
// with no newline.
TEST(MapReader, ReadsEveryStatement) {
    const WorldMap map = parseWorldMap(
        "# comment\n"
        "\n"
        "field 200 150.5\r\n"
        "  line 1 2 3 4 2   # trailing comment\n"
        "wall\t-5 6e1 7.25 8\n"
        "wall 0 0 10 0 4");
    EXPECT_EQ(map.width_cm, 200.0f);
    EXPECT_EQ(map.height_cm, 150.5f);
    ASSERT_EQ(map.segments.size(), 3u);
    EXPECT_EQ(map.segments[0].kind, kLineSegment);
    EXPECT_EQ(map.segments[0].x2, 3.0f);
    EXPECT_EQ(map.segments[0].width_cm, 2.0f);
    EXPECT_EQ(map.segments[1].kind, kWallSegment);
    EXPECT_EQ(map.segments[1].x1, -5.0f);
    // "6e1" reads as 60.
    EXPECT_EQ(map.segments[1].y1, 60.0f);
    // A wall given four numbers gets width 0.
    EXPECT_EQ(map.segments[1].width_cm, 0.0f);
    EXPECT_EQ(map.segments[2].width_cm, 4.0f);
}

// No statements gives a zero-sized field with no segments rather than an error.
TEST(MapReader, EmptyTextIsAnEmptyField) {
    const WorldMap map = parseWorldMap("");
    EXPECT_EQ(map.width_cm, 0.0f);
    EXPECT_TRUE(map.segments.empty());
}

// At least three scenes must exist, so an empty or wrong scenes directory fails here instead of
// passing vacuously.
TEST(MapReader, EverySampleSceneLoads) {
    const auto scenes = testing::sampleScenes();
    ASSERT_GE(scenes.size(), 3u);
    for (const auto& scene : scenes) {
        const WorldMap map = loadWorldMap(scene.string());
        EXPECT_GT(map.width_cm, 0.0f) << scene;
        EXPECT_FALSE(map.segments.empty()) << scene;
    }
}

struct MalformedCase {
    const char* text;
    std::size_t line;
    const char* message;
};

TEST(MapReader, MalformedInputNamesTheLineAndTheFault) {
    // Keywords are case-sensitive and numbers strict: commas, a leading plus and hex are refused,
    // nan and inf are not finite, 1e39 lies beyond float range, and a negative width or a second
    // field is named as such.
    const MalformedCase cases[] = {
        {"field 1 1\ndoor 1 2 3 4\n", 2, "line 2: unknown keyword 'door'"},
        {"Wall 1 2 3 4", 1, "line 1: unknown keyword 'Wall'"},
        {"\n\nwall 1 2 3\n", 3, "line 3: 'wall' takes 4 or 5 numbers, got 3"},
        {"line 1 2 3 4 5 6", 1, "line 1: 'line' takes 4 or 5 numbers, got 6"},
        {"field 1", 1, "line 1: 'field' takes 2 numbers, got 1"},
        {"wall 1 2 3 x", 1, "line 1: 'x' is not a number"},
        {"wall 1,5 2 3 4", 1, "line 1: '1,5' is not a number"},
        {"wall +1 2 3 4", 1, "line 1: '+1' is not a number"},
        {"wall 0x10 2 3 4", 1, "line 1: '0x10' is not a number"},
        {"wall nan 2 3 4", 1, "line 1: 'nan' is not finite"},
        {"line 1 2 inf 4", 1, "line 1: 'inf' is not finite"},
        {"line 1 2 3 1e39", 1, "line 1: '1e39' is out of range"},
        {"wall 1 2 3 4 -2", 1, "line 1: negative width '-2'"},
        {"field -1 5", 1, "line 1: negative field width '-1'"},
        {"field 1 1\nfield 2 2", 2, "line 2: a second 'field' statement"},
        {"wall 1 2 3 4\xff", 1, "line 1: '4\\xff' is not a number"},
        {std::string_view("x\0y", 3).data(), 1, "line 1: unknown keyword 'x'"},
        {"\xc3\xa9tage 1", 1, "line 1: unknown keyword '\\xc3\\xa9tage'"},
    };
    for (const MalformedCase& c : cases) {
        try {
            parseWorldMap(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const MapParseError& e) {
            EXPECT_EQ(e.line(), c.line) << c.text;
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(MapReader, NulBytesAndLongTokensAreQuotedSafely) {
    try {
        // 25 bytes keep the NUL inside the second line, which is then quoted as \x00.
        parseWorldMap(std::string("wall 1 2 3 4\nwall 1 2 \0 4", 25));
        FAIL();
    } catch (const MapParseError& e) {
        EXPECT_EQ(e.line(), 2u);
        EXPECT_STREQ(e.what(), "line 2: '\\x00' is not a number");
    }
    try {
        parseWorldMap("wall 1 2 3 " + std::string(100, '9') + "z");
        FAIL();
    } catch (const MapParseError& e) {
        // A 101-byte token is quoted as its first 40 bytes followed by "...".
        EXPECT_EQ(std::string(e.what()), "line 1: '" + std::string(40, '9') + "...' is not a number");
    }
}

// A missing file, a directory and a path with an embedded NUL all throw std::system_error.
TEST(MapReader, UnreadableFileIsASystemError) {
    const auto missing = std::filesystem::temp_directory_path() / "vorn-map-reader-missing.map";
    // Removing first makes sure the path is absent; remove does not throw when nothing is there.
    std::filesystem::remove(missing);
    EXPECT_THROW(loadWorldMap(missing.string()), std::system_error);
    EXPECT_THROW(loadWorldMap(std::filesystem::temp_directory_path().string()), std::system_error);
    EXPECT_THROW(loadWorldMap(std::string("a\0b", 3)), std::system_error);
}

}  // namespace
}  // namespace libvorn::map
