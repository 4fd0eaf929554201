/*
 * Helpers that list every .map file in the directory named by VORN_SCENES_DIR and read a file
 * whole; binary mode keeps \r and every other byte unchanged, as the parser would see them.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace libvorn::map::testing {

// The sample scenes shipped in scenes/.
inline std::vector<std::filesystem::path> sampleScenes() {
    std::vector<std::filesystem::path> scenes;
    // directory_iterator gives no fixed order, so callers must not rely on scene positions.
    for (const auto& entry : std::filesystem::directory_iterator(VORN_SCENES_DIR)) {
        if (entry.path().extension() == ".map") {
            scenes.push_back(entry.path());
        }
    }
    return scenes;
}

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace libvorn::map::testing
