#pragma once

#include <fmt/format.h>

#include <string>

#include "log_filter.h"

namespace libvorn::logging {

// Asks the filter first; only a record that passes is formatted. Without
// arguments the text is written as it stands, braces included.
template <typename... Args>
void logFormatted(LogLevel level, const char* filterFile, const char* recordFile, const char* format,
                  const Args&... args) {
    if (!shouldLog(level, filterFile)) return;
    if constexpr (sizeof...(Args) == 0) {
        logMessage(level, recordFile, format);
    } else {
        const std::string text = fmt::vformat(format, fmt::make_format_args(args...));
        logMessage(level, recordFile, text);
    }
}

}  // namespace libvorn::logging

// A statement of this source file at info or warn.
#define VORN_LOG_INFO(...) \
    ::libvorn::logging::logFormatted(::libvorn::logging::kInfo, __FILE__, __FILE__, __VA_ARGS__)
#define VORN_LOG_WARN(...) \
    ::libvorn::logging::logFormatted(::libvorn::logging::kWarn, __FILE__, __FILE__, __VA_ARGS__)
