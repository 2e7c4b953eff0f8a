/*
 * Takes the two capabilities that let root ignore file permission bits out of the calling thread's
 * effective set, and raises them again when the guard ends. They stay in the permitted set
 * throughout, which is what allows the destructor to raise them. The same state, permitted but not
 * effective, tells the exec helper in a forked child that a guard was alive in its parent.
 */
#include "tests/support/permissions.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>

namespace quarrion::testing {
namespace {

// The override capabilities all live in the first 32-bit word.
constexpr unsigned override_bits = (1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH);

// Version 3 of the interface passes 64 capability bits as two 32-bit structs, hence the array of
// two; pid 0 in the header means the calling thread.
bool read_caps(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool write_caps(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

ObeyPermissionBits::ObeyPermissionBits() {
    __user_cap_data_struct data[2] = {};
    if (!read_caps(data)) throw std::runtime_error("cannot read the thread's capabilities");
    // Remembers only the bits that were effective, so a nested guard, or one held by an ordinary
    // user, stores 0 and changes nothing at either end.
    restored = data[0].effective & override_bits;
    if (restored == 0) return;
    data[0].effective &= ~override_bits;
    if (!write_caps(data)) throw std::runtime_error("cannot lower the thread's capabilities");
}

ObeyPermissionBits::~ObeyPermissionBits() {
    if (restored == 0) return;
    __user_cap_data_struct data[2] = {};
    // Read afresh, so that other capability changes made during the guard's life are kept.
    if (!read_caps(data)) return;
    data[0].effective |= restored;
    write_caps(data);
}

void keep_permission_bits_across_exec() {
    __user_cap_data_struct data[2] = {};
    if (!read_caps(data)) return;
    // Permitted but not effective: lowered by an ObeyPermissionBits. Out of
    // the bounding set, exec cannot hand them back.
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        const unsigned bit = 1U << cap;
        if ((data[0].permitted & bit) != 0 && (data[0].effective & bit) == 0)
            prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }
}

}  // namespace quarrion::testing
