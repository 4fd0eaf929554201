#pragma once

#include <initializer_list>

#include "log_call.h"

namespace libvorn::gainsette {

// The line above and below every phase banner.
inline constexpr char kBannerRule[] = "============================================================";
static_assert(sizeof(kBannerRule) == 61, "a banner rule is 60 characters");

// Logs rule, title lines, rule at info, each a record of the calling source file.
inline void logPhaseBanner(const char* sourceFile, std::initializer_list<const char*> titleLines) {
    logging::logFormatted(logging::kInfo, sourceFile, sourceFile, kBannerRule);
    for (const char* line : titleLines) logging::logFormatted(logging::kInfo, sourceFile, sourceFile, line);
    logging::logFormatted(logging::kInfo, sourceFile, sourceFile, kBannerRule);
}

}  // namespace libvorn::gainsette

// A banner logged as this source file.
#define VORN_LOG_BANNER(...) ::libvorn::gainsette::logPhaseBanner(__FILE__, {__VA_ARGS__})
