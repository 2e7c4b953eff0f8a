#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::testing {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object is destroyed. Tests build their fixtures in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return root / relative;
    }

    // Writes bytes to root/relative, creating the parent folders.
    std::filesystem::path write(const std::filesystem::path& relative,
                                std::string_view bytes) const;
    std::filesystem::path write(const std::filesystem::path& relative,
                                const std::vector<std::uint8_t>& bytes) const;
    std::filesystem::path make_dir(const std::filesystem::path& relative) const;

private:
    std::filesystem::path root;
};

// The entries beside a file named like the temporaries of its atomic writes
// ("<file>.quarrion-tmp-" and six characters); none should outlive a write.
std::vector<std::string> atomic_write_temporaries(const std::filesystem::path& file);

// Whole-file helpers for assertions; a missing file reads as empty.
std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace quarrion::testing
