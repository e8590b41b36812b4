#pragma once

#include <cstdint>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace keldra::test {

// While it lives, the calling thread (and every thread it starts meanwhile) is held to files' permissions
// as any user is: root's overrides of reading and searching leave its effective capabilities, so a file of
// mode 000 really cannot be opened, as on a user's computer. The tests run as root, where such a file is
// otherwise read without complaint. Only the effective set changes; the permitted set keeps the
// capabilities, so they come back at the end. Without them (not root) it changes nothing.
class WithoutReadOverride {
public:
    WithoutReadOverride() {
        if (!read(saved_)) {
            return;
        }
        __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3] = {};
        for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) {
            lowered[i] = saved_[i];
        }
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            lowered[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        }
        changed_ = write(lowered);
    }
    ~WithoutReadOverride() {
        if (changed_) {
            write(saved_);
        }
    }
    WithoutReadOverride(const WithoutReadOverride&) = delete;
    WithoutReadOverride& operator=(const WithoutReadOverride&) = delete;

private:
    static bool read(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capget, &header, data) == 0;
    }
    static bool write(const __user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3] = {};
    bool changed_ = false;
};

} // namespace keldra::test
