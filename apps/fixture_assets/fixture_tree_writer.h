#pragma once
// The fixture tree as it is written: every file goes through the writer, which
// writes it atomically below the tree's root and remembers its size and digest
// for the manifest. A path added twice is written once (the first bytes win),
// so two concerns may both name a file the client shares between them.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::fixture_assets {

// Bytes written under many names (a sound clip, a font), hashed once.
struct SharedFile {
    std::string bytes;
    std::string sha256;
};
SharedFile shared_file(std::string bytes);

class TreeWriter {
public:
    explicit TreeWriter(std::filesystem::path root);

    // False, with the sentence in error(), when the file cannot be written.
    bool add(std::string_view relative, std::string_view bytes);
    // Empty bytes are an encoder's failure and are refused.
    bool add(std::string_view relative, const std::vector<std::uint8_t>& bytes);
    bool add(std::string_view relative, const SharedFile& file);
    // Whether the path has been added already.
    bool contains(std::string_view relative) const;

    std::string manifest() const;
    std::size_t count() const { return files.size(); }
    const std::filesystem::path& folder() const { return root; }
    const std::string& error() const { return failure; }
    bool fail(std::string text);

private:
    struct Entry {
        std::uint64_t size = 0;
        std::string sha256;
    };

    bool write(std::string_view relative, std::string_view bytes, std::string sha256);

    std::filesystem::path root;
    std::map<std::string, Entry, std::less<>> files;  // sorted: a stable manifest
    std::string failure;
};

}  // namespace quarrion::fixture_assets
