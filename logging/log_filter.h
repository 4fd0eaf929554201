#pragma once

#include <spdlog/common.h>

#include <string_view>

namespace libvorn::logging {

// Levels numbered as spdlog numbers them: 0 trace .. 5 critical, 6 off.
using LogLevel = int;
inline constexpr LogLevel kTrace = 0;
inline constexpr LogLevel kDebug = 1;
inline constexpr LogLevel kInfo = 2;
inline constexpr LogLevel kWarn = 3;
inline constexpr LogLevel kError = 4;
inline constexpr LogLevel kCritical = 5;
inline constexpr LogLevel kOff = 6;

// True when a record of `level` from source path `file` passes the filter.
bool shouldLog(LogLevel level, const char* file);

// Hands a finished text to spdlog's default logger while logging is live.
void logMessage(LogLevel level, const char* file, std::string_view text);

spdlog::level::level_enum toSpdlogLevel(LogLevel level);

}  // namespace libvorn::logging
