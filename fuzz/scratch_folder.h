#pragma once
// One scratch folder per fuzzing process, removed when the process exits, for
// targets that feed their bytes to a reader through a real file.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace quarrion::fuzzing {

struct ScratchFolder {
    explicit ScratchFolder(const char* name) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).native();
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
