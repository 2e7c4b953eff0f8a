#pragma once
// One scratch folder per fuzzing process, removed when the process exits, for
// targets that feed their bytes to a reader through a real file.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace quarrion::fuzzing {

// Memory-backed /dev/shm unless TMPDIR names a place: every input is written
// and read back, and a disk's file system calls would bound the run rate.
inline std::filesystem::path scratch_parent() {
    std::error_code error;
    if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", error))
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

struct ScratchFolder {
    explicit ScratchFolder(const char* name) {
        std::string pattern = (scratch_parent() / (std::string(name) + "-XXXXXX")).native();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};

}  // namespace quarrion::fuzzing
