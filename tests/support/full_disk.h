#pragma once
#include <filesystem>

namespace quarrion::testing {

// A folder whose disk a test can fill. Under root it is a small tmpfs of its
// own, filled to its last block by a file of ballast; elsewhere it is a plain
// temporary folder, and filling it lowers the process's file-size limit to
// nothing (writes then fail with EFBIG rather than ENOSPC, the same refusal
// to a writer). Either way files written before fill() stay readable, and
// release() gives the room back.
class FullDisk {
public:
    explicit FullDisk(std::size_t bytes = 256 * 1024);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return root / relative;
    }
    // Whether the folder is a tmpfs of its own (else the file-size limit).
    bool mounted() const { return is_mounted; }

    void fill();
    void release();

private:
    std::filesystem::path root;
    bool is_mounted = false;
    bool filled = false;
    unsigned long long saved_limit = 0;
};

}  // namespace quarrion::testing
