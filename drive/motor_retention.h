#pragma once

#include <memory>
#include <vector>

namespace libvorn::drive {

// A caller of IKinematics::motors may use the motors for as long as its own
// operation runs. A kinematics that makes its motors anew on each call (a
// Python one may) hands what keeps a call's motors alive to the scope open on
// the calling thread; the outermost scope lets go of everything when it ends,
// so nothing piles up from one operation to the next.
class MotorRetentionScope {
public:
    MotorRetentionScope();
    ~MotorRetentionScope();
    MotorRetentionScope(const MotorRetentionScope&) = delete;
    MotorRetentionScope& operator=(const MotorRetentionScope&) = delete;

    // Holds keeper until the outermost scope of this thread ends; without an
    // open scope, keeper is dropped at once.
    static void retain(std::shared_ptr<const void> keeper);

private:
    bool outermost_;
    std::vector<std::shared_ptr<const void>> retained_;
};

}  // namespace libvorn::drive
