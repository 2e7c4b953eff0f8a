#pragma once

namespace quarrion::testing {

// While alive, the calling thread obeys file permission bits even when the
// tests run as root, and so do the threads it starts and the programs it
// starts through run_process: the capabilities that let root read, write
// and search past the bits are taken out of the thread's effective set and
// put back at the end. Tests of "cannot read/write" paths hold one, so they
// run the same for every user.
class ObeyPermissionBits {
public:
    ObeyPermissionBits();
    ~ObeyPermissionBits();
    ObeyPermissionBits(const ObeyPermissionBits&) = delete;
    ObeyPermissionBits& operator=(const ObeyPermissionBits&) = delete;

private:
    unsigned restored = 0;  // the effective bits to raise again
};

// In a child made by fork, before exec: when the parent thread held an
// ObeyPermissionBits, the new program is kept from regaining the
// capabilities root gets back at exec. Async-signal-safe.
void keep_permission_bits_across_exec();

}  // namespace quarrion::testing
