#include "firmware_pid_summary.h"

#include <filesystem>
#include <fstream>
#include <locale>
#include <system_error>

namespace libvorn::gainsette {

std::string firmwarePidSummaryPath(const std::string& csvDir) {
    return csvDir + "/firmware_pid_summary.csv";
}

bool writeFirmwarePidSummary(const std::string& csvDir, const std::map<int, FirmwarePidResult>& results) {
    // The file system would cut the path at a NUL and write somewhere else.
    if (csvDir.find('\0') != std::string::npos) return false;
    std::error_code ignored;  // a directory that cannot be made shows as a failed open
    std::filesystem::create_directories(csvDir, ignored);

    std::ofstream out(firmwarePidSummaryPath(csvDir), std::ios::out | std::ios::trunc);
    if (!out) return false;
    out.imbue(std::locale::classic());
    out << "port,accepted,plant_method,Ks,Tu,Tg,kp,ki,kd,baseline_ise,tuned_ise\n";
    for (const auto& [port, r] : results) {
        out << port << ',' << (r.accepted ? 1 : 0) << ',' << r.plant.method << ',' << r.plant.Ks << ','
            << r.plant.Tu << ',' << r.plant.Tg << ',' << r.kp << ',' << r.ki << ',' << r.kd << ','
            << r.baseline_ise << ',' << r.tuned_ise << '\n';
    }
    return true;
}

}  // namespace libvorn::gainsette
