/*
 * Checks that interpreterVersionSupported accepts a version exactly when it begins with 3.13
 * followed by the string's end, a dot or a space. It must also refuse an empty string and null.
 */
#include "version_gate.h"

#include <gtest/gtest.h>

namespace {

using libvorn::bindings::interpreterVersionSupported;

TEST(VersionGate, AcceptsOnlyThe313Series) {
    struct Case {
        const char* version;
        bool passes;
    };
    const Case cases[] = {
        {"3.13", true},
        {"3.13.0", true},
        {"3.13.5+", true},
        {"3.13 (main)", true},
        {"3.13.1 (main, Oct 1)", true},
        {"3.130", false},
        {"3.12.4", false},
        {"3.14.0", false},
        {"3.1", false},
        {"", false},
        {"4.13.0", false},
    };
    // Streaming the version into the failure message names the failing case.
    for (const auto& c : cases) EXPECT_EQ(interpreterVersionSupported(c.version), c.passes) << c.version;
    EXPECT_FALSE(interpreterVersionSupported(nullptr));
}

}  // namespace
