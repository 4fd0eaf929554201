/*
 * Sets the filter's shared state: the two flags are stored atomically without the lock, while the
 * default level and both tables change under logFilterMutex, the lock shouldLog reads them under.
 */
#include "log_filter_control.h"

#include "log_filter_state.h"

namespace libvorn::logging::control {

void setReady(bool ready) {
    detail::loggingReady.store(ready);
}

void setShutDown(bool shutDown) {
    detail::loggingShutDown.store(shutDown);
}

void setDefaultLevel(LogLevel level) {
    std::lock_guard<std::mutex> lock(detail::logFilterMutex);
    detail::defaultLevel = level;
}

void setFileLevel(const std::string& baseName, LogLevel level) {
    std::lock_guard<std::mutex> lock(detail::logFilterMutex);
    // Replaces any earlier level for the name; the key must be a bare name, since lookups strip
    // the directory.
    detail::fileLevels[baseName] = level;
}

void addPatternLevel(const std::string& pattern, LogLevel level) {
    std::lock_guard<std::mutex> lock(detail::logFilterMutex);
    // Duplicates are kept, and an earlier entry that matches the same path still wins.
    detail::patternLevels.push_back({pattern, level});
}

void reset() {
    // Flags go first, so records stop passing before the tables are emptied.
    detail::loggingReady.store(false);
    detail::loggingShutDown.store(false);
    std::lock_guard<std::mutex> lock(detail::logFilterMutex);
    detail::defaultLevel = kInfo;
    detail::fileLevels.clear();
    detail::patternLevels.clear();
}

const char* currentLogFile() {
    return detail::currentLogFile;
}

}  // namespace libvorn::logging::control
