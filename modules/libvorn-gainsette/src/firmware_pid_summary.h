#pragma once

#include <map>
#include <string>

#include "tuning_records.h"

namespace libvorn::gainsette {

// csvDir + "/firmware_pid_summary.csv", joined as text.
std::string firmwarePidSummaryPath(const std::string& csvDir);

// Creates csvDir with its parents and writes one line per result in port
// order. False, with nothing written, when the file cannot be opened.
bool writeFirmwarePidSummary(const std::string& csvDir, const std::map<int, FirmwarePidResult>& results);

}  // namespace libvorn::gainsette
