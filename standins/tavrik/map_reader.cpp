/*
 * Parses field-map scene text into a WorldMap and reads that text from a file. parseWorldMap
 * splits the text into lines and each line into blank-separated tokens up to a '#'. Each non-empty
 * token list becomes a StatementReader whose first token is the keyword and whose remaining tokens
 * are read as numbers; every fault throws MapParseError carrying the 1-based line. A 'field'
 * statement may appear once and sets the size, while 'line' and 'wall' statements append segments
 * in text order. loadWorldMap reads a whole file in binary, parses it, and throws
 * std::system_error when the file cannot be opened or read.
 */
#include "map_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace libvorn::map {

namespace {

// Number of bytes of a token shown in a message. A longer token is cut at this point and gets
// '...', so a 50-byte token shows its first 40 bytes.
constexpr std::size_t kQuotedTokenLimit = 40;

// Quotes a token for a message, escaping every byte that is not printable ASCII,
// so that a message is valid UTF-8 whatever the input held.
std::string quoted(std::string_view token) {
    std::string text = "'";
    for (std::size_t i = 0; i < token.size() && i < kQuotedTokenLimit; ++i) {
        const auto byte = static_cast<unsigned char>(token[i]);
        // Only bytes 0x20 to 0x7e pass through as they are. Any other byte, such as a control byte
        // or a UTF-8 lead byte, becomes a four-character \xNN escape.
        if (byte >= 0x20 && byte < 0x7f) {
            text += static_cast<char>(byte);
        } else {
            // Four characters plus the terminating NUL fit exactly, because an unsigned char
            // prints as at most two hex digits.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        }
    }
    if (token.size() > kQuotedTokenLimit) {
        text += "...";
    }
    return text + "'";
}

// Only space and tab separate tokens; the caller has already removed a trailing carriage return.
// Any other control byte stays inside a token and later fails as a keyword or as a number.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A '#' ends the line even in the middle of a token: 'wall 0 0 10 0#edge' gives five tokens, the
// last one '0'. The views point into line, so they are valid only while the parsed text is.
std::vector<std::string_view> splitTokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
        if (i >= line.size() || line[i] == '#') {
            break;
        }
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i]) && line[i] != '#') {
            ++i;
        }
        tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// Holds one statement's tokens, which must be non-empty because keyword() reads the first one.
// Callers check the count with expectNumbers before asking for numbers by index.
class StatementReader {
public:
    StatementReader(std::size_t lineNumber, std::vector<std::string_view> tokens)
        : line_(lineNumber), tokens_(std::move(tokens)) {}

    std::string_view keyword() const { return tokens_.front(); }
    std::size_t numberCount() const { return tokens_.size() - 1; }

    [[noreturn]] void fail(const std::string& fault) const { throw MapParseError(line_, fault); }

    // For 'wall 1 2 3' this fails with "'wall' takes 4 or 5 numbers, got 3". When least equals
    // most, the message names a single count.
    void expectNumbers(std::size_t least, std::size_t most) const {
        const std::size_t count = numberCount();
        if (count >= least && count <= most) {
            return;
        }
        const std::string wanted =
            least == most ? std::to_string(least) : std::to_string(least) + " or " + std::to_string(most);
        fail(quoted(keyword()) + " takes " + wanted + " numbers, got " + std::to_string(count));
    }

    // The index-th number after the keyword (0-based).
    float number(std::size_t index) const {
        // Number index 0 is token 1, so the keyword at token 0 is skipped.
        const std::string_view token = tokens_[index + 1];
        float value = 0.0f;
        // from_chars accepts no leading '+' or whitespace and ignores the locale. A partial parse
        // such as '12cm' leaves end short of the token's end and counts as not a number.
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (error == std::errc::invalid_argument || end != token.data() + token.size()) {
            fail(quoted(token) + " is not a number");
        }
        // A value beyond float's range, for example '1e50', is reported here rather than clamped.
        if (error == std::errc::result_out_of_range) {
            fail(quoted(token) + " is out of range");
        }
        // from_chars accepts 'inf' and 'nan', and this check refuses them.
        if (!std::isfinite(value)) {
            fail(quoted(token) + " is not finite");
        }
        return value;
    }

    float nonNegative(std::size_t index, const char* what) const {
        const float value = number(index);
        // Negative zero passes, because -0.0 < 0.0 is false.
        if (value < 0.0f) {
            fail(std::string("negative ") + what + " " + quoted(tokens_[index + 1]));
        }
        return value;
    }

private:
    std::size_t line_;
    std::vector<std::string_view> tokens_;
};

MapSegment readSegment(const StatementReader& statement, std::uint8_t kind) {
    statement.expectNumbers(4, 5);
    MapSegment segment;
    segment.kind = kind;
    segment.x1 = statement.number(0);
    segment.y1 = statement.number(1);
    segment.x2 = statement.number(2);
    segment.y2 = statement.number(3);
    segment.width_cm = statement.numberCount() == 5 ? statement.nonNegative(4, "width") : 0.0f;
    return segment;
}

}  // namespace

MapParseError::MapParseError(std::size_t line, const std::string& fault)
    : std::runtime_error("line " + std::to_string(line) + ": " + fault), line_(line) {}

WorldMap parseWorldMap(std::string_view text) {
    WorldMap map;
    bool fieldSeen = false;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    // A last line without a newline is still read. A trailing newline adds no empty line, because
    // the loop ends once start reaches the size.
    while (start < text.size()) {
        ++lineNumber;
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Removing one '\r' lets CRLF text parse the same as LF text.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        std::vector<std::string_view> tokens = splitTokens(line);
        if (tokens.empty()) {
            continue;
        }
        const StatementReader statement(lineNumber, std::move(tokens));
        if (statement.keyword() == "field") {
            // A second field statement is refused even if it repeats the same size. With no field
            // statement at all, the map keeps width and height at 0.
            if (fieldSeen) {
                statement.fail("a second 'field' statement");
            }
            statement.expectNumbers(2, 2);
            map.width_cm = statement.nonNegative(0, "field width");
            map.height_cm = statement.nonNegative(1, "field height");
            fieldSeen = true;
        } else if (statement.keyword() == "line") {
            map.segments.push_back(readSegment(statement, kLineSegment));
        } else if (statement.keyword() == "wall") {
            map.segments.push_back(readSegment(statement, kWallSegment));
        } else {
            statement.fail("unknown keyword " + quoted(statement.keyword()));
        }
    }
    return map;
}

WorldMap loadWorldMap(const std::string& path) {
    // fopen would stop at an embedded NUL and open a shorter path, so such a path is refused with
    // EINVAL.
    if (path.find('\0') != std::string::npos) {
        throw std::system_error(EINVAL, std::generic_category(), "path holds a NUL byte");
    }
    // The unique_ptr closes the file on every exit, including the throws below. "rb" keeps the
    // bytes exactly as read, leaving carriage returns to the parser.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        throw std::system_error(errno, std::generic_category(), path);
    }
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, got);
    }
    // fread returns 0 both at end of file and on error; ferror tells the two apart.
    if (std::ferror(file.get())) {
        throw std::system_error(errno, std::generic_category(), path);
    }
    return parseWorldMap(text);
}

}  // namespace libvorn::map
