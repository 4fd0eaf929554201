/*
 * Decides whether the running interpreter's version string belongs to the one supported series.
 */
#include "version_gate.h"

#include <cstring>

namespace libvorn::bindings {

bool interpreterVersionSupported(const char* version) {
    const std::size_t n = std::strlen(kSupportedPythonSeries);
    if (version == nullptr || std::strncmp(version, kSupportedPythonSeries, n) != 0) {
        return false;
    }
    // A terminating null byte is below '0' as well, so the bare string "3.13" also passes.
    const char next = version[n];
    return next < '0' || next > '9';
}

}  // namespace libvorn::bindings
