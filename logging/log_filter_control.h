#pragma once

// Switches and configures the log filter. Only tests link this: the system
// itself leaves the filter off for its whole life.

#include <string>

#include "log_filter.h"

namespace libvorn::logging::control {

void setReady(bool ready);
void setShutDown(bool shutDown);
void setDefaultLevel(LogLevel level);
void setFileLevel(const std::string& baseName, LogLevel level);
void addPatternLevel(const std::string& pattern, LogLevel level);
// Back to the state at load: off, default info, both tables empty.
void reset();
// The source path of the record this thread is writing ("" outside a write).
const char* currentLogFile();

}  // namespace libvorn::logging::control
