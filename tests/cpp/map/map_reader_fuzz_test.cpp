// Random and mutated scene texts: the reader either returns a sound map or
// throws MapParseError with a line inside the text and a printable message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "map_reader.h"
#include "scene_files.h"

namespace libvorn::map {
namespace {

constexpr int kInputsPerKind = 3000;

// Passes if the parse yields finite, non-negative sizes and widths, finite endpoints and only line
// or wall segments, or if it throws MapParseError with a line inside the text and a printable
// ASCII message. Any other exception escapes and fails the test; a failed ASSERT returns only from
// this helper.
void expectSoundResult(const std::string& text) {
    try {
        const WorldMap map = parseWorldMap(text);
        ASSERT_TRUE(std::isfinite(map.width_cm) && map.width_cm >= 0.0f);
        ASSERT_TRUE(std::isfinite(map.height_cm) && map.height_cm >= 0.0f);
        for (const MapSegment& s : map.segments) {
            ASSERT_TRUE(s.kind == kLineSegment || s.kind == kWallSegment);
            ASSERT_TRUE(std::isfinite(s.x1) && std::isfinite(s.y1) && std::isfinite(s.x2) &&
                        std::isfinite(s.y2));
            ASSERT_TRUE(std::isfinite(s.width_cm) && s.width_cm >= 0.0f);
        }
    } catch (const MapParseError& e) {
        // Lines are newlines plus one, so "a\nb\n" has three lines and an error on the empty last
        // line is still in range.
        const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        ASSERT_GE(e.line(), 1u);
        ASSERT_LE(e.line(), lines);
        for (const char c : std::string(e.what())) {
            ASSERT_TRUE(c >= 0x20 && c < 0x7f) << "unprintable byte in message";
        }
    }
}

TEST(MapReaderFuzz, RandomBytes) {
    // A fixed seed makes every run check the same inputs.
    std::mt19937 random(20240611u);
    const std::string alphabet = "fieldlinewal0123456789.-e# \t\n\r";
    for (int i = 0; i < kInputsPerKind; ++i) {
        // Lengths 0 to 119; even iterations draw from characters the grammar uses, odd ones from
        // any byte.
        std::string text(random() % 120, '\0');
        const bool structured = i % 2 == 0;
        for (char& c : text) {
            c = structured ? alphabet[random() % alphabet.size()] : static_cast<char>(random() % 256);
        }
        expectSoundResult(text);
    }
}

TEST(MapReaderFuzz, MutatedScenes) {
    std::mt19937 random(7u);
    std::vector<std::string> scenes;
    for (const auto& path : testing::sampleScenes()) {
        scenes.push_back(testing::fileText(path));
    }
    ASSERT_FALSE(scenes.empty());
    for (int i = 0; i < kInputsPerKind; ++i) {
        std::string text = scenes[random() % scenes.size()];
        // One to four edits; the loop stops on empty text because random() % text.size() would
        // divide by zero.
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0 && !text.empty(); --edits) {
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
                case 0:
                    text[at] = static_cast<char>(random() % 256);
                    break;
                case 1:
                    // erase clamps the count at the string's end, so removing up to 8 bytes near
                    // the end stays in range.
                    text.erase(at, 1 + random() % 8);
                    break;
                default:
                    text.insert(at, 1, static_cast<char>(random() % 256));
                    break;
            }
        }
        expectSoundResult(text);
    }
}

}  // namespace
}  // namespace libvorn::map
