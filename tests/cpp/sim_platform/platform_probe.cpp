/*
 * Hands out the platform singleton as seen inside the probe's shared object.
 */
#include "platform_probe.h"

#include "mock_platform.h"

namespace libvorn::sim {

MockPlatform* platformSeenByProbeLibrary() {
    return &MockPlatform::instance();
}

}  // namespace libvorn::sim
