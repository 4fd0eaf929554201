#pragma once

namespace libvorn::sim {

class MockPlatform;

// Lives in a shared object of its own, so a test can compare the instance seen
// from there with its own.
__attribute__((visibility("default"))) MockPlatform* platformSeenByProbeLibrary();

}  // namespace libvorn::sim
