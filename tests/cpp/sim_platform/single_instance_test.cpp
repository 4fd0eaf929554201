/*
 * Checks that the probe library and repeated instance() calls all see one mock platform object, by
 * comparing addresses.
 */
#include <gtest/gtest.h>

#include "mock_platform.h"
#include "platform_probe.h"

namespace libvorn::sim {
namespace {

TEST(MockPlatformInstance, OneInstanceAcrossSharedObjects) {
    EXPECT_EQ(platformSeenByProbeLibrary(), &MockPlatform::instance());
    EXPECT_EQ(&MockPlatform::instance(), &MockPlatform::instance());
}

}  // namespace
}  // namespace libvorn::sim
