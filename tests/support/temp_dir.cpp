/*
 * Gives each test a uniquely named folder on disk and takes it away again, with the file helpers
 * that fill and inspect it. The constructor makes the folder, the write members resolve relative
 * paths against it and end in write_file, and the destructor restores permissions before deleting
 * the tree.
 */
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace quarrion::testing {

TempDir::TempDir() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "quarrion-test-XXXXXX").string();
    // mkdtemp replaces the six X characters inside pattern itself, so pattern holds the real
    // folder name only after this call.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary test folder under " + base.string());
    root = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Permissions are added before the iterator steps into the folder, which it could not open
        // otherwise. Links are left out because permissions follows them and would change a folder
        // outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root, ec);
}

std::filesystem::path TempDir::write(const std::filesystem::path& relative,
                                     std::string_view bytes) const {
    std::filesystem::path file = root / relative;
    write_file(file, bytes);
    return file;
}

std::filesystem::path TempDir::write(const std::filesystem::path& relative,
                                     const std::vector<std::uint8_t>& bytes) const {
    return write(relative,
                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::filesystem::path TempDir::make_dir(const std::filesystem::path& relative) const {
    std::filesystem::path dir = root / relative;
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<std::string> atomic_write_temporaries(const std::filesystem::path& file) {
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const std::string prefix = file.filename().native() + ".quarrion-tmp-";
    std::vector<std::string> found;
    std::error_code ec;
    // A folder that is missing or cannot be opened sets ec, so the loop never runs and the result
    // is empty.
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (it->path().filename().native().starts_with(prefix))
            found.push_back(it->path().filename().native());
    }
    return found;
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // In blocks: a character at a time is slow in the sanitised build, and
    // tests read whole programs and maps.
    std::string bytes;
    std::array<char, 1 << 16> block;
    // The last short block makes read fail while gcount still counts its bytes. A file of 70,000
    // bytes gives 65,536, then 4,464 through the second condition, then 0, which ends the loop.
    while (in.read(block.data(), block.size()) || in.gcount() > 0)
        bytes.append(block.data(), static_cast<std::size_t>(in.gcount()));
    return bytes;
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write test fixture " + file.string());
}

}  // namespace quarrion::testing
