#pragma once

// The filter's process-wide state. Only the filter itself and the test-side
// control reach it; the system never switches the filter on.

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "log_filter.h"

namespace libvorn::logging::detail {

struct PatternLevel {
    std::string pattern;
    LogLevel level;
};

extern std::atomic<bool> loggingReady;
extern std::atomic<bool> loggingShutDown;
extern LogLevel defaultLevel;
extern std::unordered_map<std::string, LogLevel> fileLevels;
extern std::vector<PatternLevel> patternLevels;
extern std::mutex logFilterMutex;
extern thread_local const char* currentLogFile;

}  // namespace libvorn::logging::detail
