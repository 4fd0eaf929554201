/*
 * Decides whether a record passes a per-file level filter and hands passing text to spdlog's
 * default logger. Both entry points first call loggingLive, so nothing passes until the ready flag
 * is set or once shutdown is set. A threshold comes from an exact base-name entry, else the first
 * pattern found in the full path, else the default, all read under logFilterMutex.
 */
#include "log_filter.h"

#include <spdlog/logger.h>
#include <spdlog/spdlog.h>

#include <cstring>

#include "log_filter_state.h"

namespace libvorn::logging {

namespace detail {

std::atomic<bool> loggingReady{false};
std::atomic<bool> loggingShutDown{false};
LogLevel defaultLevel = kInfo;
// Keyed by base name only, so same-named files in different directories share one level.
std::unordered_map<std::string, LogLevel> fileLevels;
std::vector<PatternLevel> patternLevels;
std::mutex logFilterMutex;
// Holds the record's path only while logMessage's spdlog call runs on this thread.
thread_local const char* currentLogFile = "";

}  // namespace detail

namespace {

// The flag tests come first so that a filter that is off takes no lock and
// never touches spdlog's registry.
bool loggingLive() {
    if (detail::loggingShutDown.load(std::memory_order_relaxed)) return false;
    if (!detail::loggingReady.load(std::memory_order_relaxed)) return false;
    return spdlog::default_logger_raw() != nullptr;
}

// Keeps what follows the last '/' or '\\': "src/a.cpp" gives "a.cpp"; a path ending in a separator
// gives "".
const char* baseName(const char* path) {
    const char* key = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') key = p + 1;
    }
    return key;
}

}  // namespace

bool shouldLog(LogLevel level, const char* file) {
    if (!loggingLive()) return false;
    std::lock_guard<std::mutex> lock(detail::logFilterMutex);
    LogLevel threshold = detail::defaultLevel;
    // An exact base-name entry wins over every pattern, however early the pattern was added.
    if (auto it = detail::fileLevels.find(baseName(file)); it != detail::fileLevels.end()) {
        threshold = it->second;
    } else {
        // Patterns are tried in insertion order as substrings of the full path; the first hit
        // decides.
        for (const auto& entry : detail::patternLevels) {
            if (std::strstr(file, entry.pattern.c_str()) != nullptr) {
                threshold = entry.level;
                break;
            }
        }
    }
    // Levels compare as numbers: a kWarn (3) threshold drops an info (2) record, and kOff (6)
    // passes only kOff records.
    return level >= threshold;
}

void logMessage(LogLevel level, const char* file, std::string_view text) {
    if (!loggingLive()) return;
    detail::currentLogFile = file != nullptr ? file : "";
    spdlog::default_logger_raw()->log(toSpdlogLevel(level), spdlog::string_view_t(text.data(), text.size()));
    detail::currentLogFile = "";
}

spdlog::level::level_enum toSpdlogLevel(LogLevel level) {
    switch (level) {
        case kTrace:
            return spdlog::level::trace;
        case kDebug:
            return spdlog::level::debug;
        case kInfo:
            return spdlog::level::info;
        case kWarn:
            return spdlog::level::warn;
        case kError:
            return spdlog::level::err;
        case kCritical:
            return spdlog::level::critical;
        case kOff:
            return spdlog::level::off;
        // A number outside 0..6 is logged at info.
        default:
            return spdlog::level::info;
    }
}

}  // namespace libvorn::logging
