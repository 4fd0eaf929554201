/*
 * Tests MotorRetentionScope, which holds retained keepers per thread. With no scope open on the
 * calling thread, a keeper is dropped at once; nested scopes leave their keepers to the outermost
 * scope, which releases all of them when it ends. A retain made while keepers are being released
 * is not held. Each test watches a keeper through a weak_ptr.
 */
#include "motor_retention.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using libvorn::drive::MotorRetentionScope;

// A keeper handed to the retention, and a view that tells whether it is still held.
std::weak_ptr<const void> retainNew() {
    // The keeper's only owner is handed to retain, so the weak_ptr expires as soon as the
    // retention lets go of it.
    auto keeper = std::make_shared<int>(0);
    std::weak_ptr<const void> view = keeper;
    MotorRetentionScope::retain(std::move(keeper));
    return view;
}

TEST(MotorRetentionScope, WithoutAnOpenScopeAKeeperIsDroppedAtOnce) {
    EXPECT_TRUE(retainNew().expired());
}

TEST(MotorRetentionScope, TheOutermostScopeHoldsEveryKeeperUntilItEnds) {
    std::weak_ptr<const void> outer;
    std::weak_ptr<const void> inner;
    {
        const MotorRetentionScope outermost;
        outer = retainNew();
        {
            const MotorRetentionScope nested;
            inner = retainNew();
        }
        EXPECT_FALSE(outer.expired());
        EXPECT_FALSE(inner.expired());
    }
    EXPECT_TRUE(outer.expired());
    EXPECT_TRUE(inner.expired());
    EXPECT_TRUE(retainNew().expired());
}

TEST(MotorRetentionScope, AScopeHoldsOnlyWhatItsOwnThreadRetains) {
    const MotorRetentionScope scope;
    std::weak_ptr<const void> elsewhere;
    // The other thread has no scope of its own, so the main thread's open scope does not hold that
    // thread's keeper.
    std::thread([&elsewhere] { elsewhere = retainNew(); }).join();
    EXPECT_TRUE(elsewhere.expired());
}

TEST(MotorRetentionScope, AKeeperReleasedAtTheEndRetainsNothingIntoTheClosingScope) {
    std::weak_ptr<const void> retainedWhileClosing;
    {
        const MotorRetentionScope scope;
        // Its deleter asks for retention again, as a Python motor's finaliser may.
        MotorRetentionScope::retain(
            std::shared_ptr<const void>(nullptr, [&](const void*) { retainedWhileClosing = retainNew(); }));
    }
    // A shared_ptr built with a deleter runs the deleter even for a null pointer. The retain
    // inside the deleter therefore happened, and its keeper was dropped.
    EXPECT_TRUE(retainedWhileClosing.expired());
}

}  // namespace
