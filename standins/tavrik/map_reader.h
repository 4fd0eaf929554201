#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "world_map.h"

namespace libvorn::map {

// A malformed field-map text: the 1-based line and what is wrong with it.
class MapParseError : public std::runtime_error {
public:
    MapParseError(std::size_t line, const std::string& fault);
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

// Reads the field-map text format (scenes/README.md). The text is data only:
// any bytes are accepted as input, and anything malformed throws MapParseError.
WorldMap parseWorldMap(std::string_view text);

// Reads a field-map file; a file that cannot be read throws std::system_error.
WorldMap loadWorldMap(const std::string& path);

}  // namespace libvorn::map
