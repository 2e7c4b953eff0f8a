/*
 * Makes a folder with a small tmpfs of its own, or keeps the plain temporary folder when the mount
 * fails. That result decides how fill() and release() work: they write and remove a ballast file,
 * or lower and restore the process's file-size limit. `filled` makes a repeated call of either do
 * nothing.
 */
#include "tests/support/full_disk.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace quarrion::testing {

namespace {

constexpr const char* ballast_name = ".ballast";

}  // namespace

FullDisk::FullDisk(std::size_t bytes) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quarrion-full-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a folder for a full disk");
    root = pattern;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    is_mounted =
        ::mount("quarrion-full", root.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

FullDisk::~FullDisk() {
    // Without a mount the lowered limit belongs to the whole process and would outlast this
    // object.
    release();
    if (is_mounted) ::umount2(root.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

void FullDisk::fill() {
    if (filled) return;
    filled = true;
    if (!is_mounted) {
        // A write past the limit raises SIGXFSZ, which would end the test.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        saved_limit = limit.rlim_cur;
        // Only the soft limit drops; the hard one stays, so release() can raise it again without
        // privileges.
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return;
    }
    const int fd = ::open((root / ballast_name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create the full disk's ballast");
    // Large pieces first, then single bytes for the last partial block.
    const std::vector<char> piece(64 * 1024, 'b');
    // A short or failed write ends a round and halves the piece, from 65536 bytes down to 1, so
    // the loop ends once not even one byte fits.
    for (std::size_t size = piece.size(); size > 0; size /= 2)
        while (::write(fd, piece.data(), size) == static_cast<ssize_t>(size)) {
        }
    ::fsync(fd);
    ::close(fd);
}

void FullDisk::release() {
    if (!filled) return;
    filled = false;
    if (!is_mounted) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(saved_limit);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(root / ballast_name, ignored);
}

}  // namespace quarrion::testing
