// Reading a saved map project for publishing: the identifier's checks, each
// file taken by its status and read through one descriptor that must still be
// that file, its SHA-256, and the sidecar's description, author and tags.
#include "network/online/emberline_workshop_project.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>

#include "core/json_nesting.h"
#include "network/online/emberline_identity_service_impl.h"
#include "network/online/ugc_publication_receipt.h"
#include "updater/codecs/sha256.h"
#include "updater/file_descriptor.h"

namespace quarrion::network {

namespace {

namespace fs = std::filesystem;
namespace project_limits = workshop_project_limits;

constexpr std::string_view project_identifier_refused = "Invalid Map Creator project identifier.";
constexpr std::string_view project_files_not_regular =
    "The project needs regular UGC, VXL and TXT files; links are not publishable.";
constexpr std::string_view project_file_bad_size =
    "A project file is empty or exceeds the archive size limit.";
constexpr std::string_view project_changed =
    "The project changed while preparing publication. Save it and retry.";

// One row per file of a project. A missing file is passed over only when required is false;
// max_bytes is inclusive, and role and content_type are copied into the published file.
struct ProjectFileKind {
    std::string_view extension;
    bool required;
    std::uintmax_t max_bytes;
    std::string_view role;
    std::string_view content_type;
};

// The row order is the order of the files in the result. The .ugc row comes first, so a broken
// sidecar stops the work before the larger files are read.
constexpr ProjectFileKind project_files[] = {
    {".ugc", true, project_limits::max_sidecar_bytes, "metadata", "application/octet-stream"},
    {".vxl", true, project_limits::max_file_bytes, "map", "application/octet-stream"},
    {".txt", true, project_limits::max_file_bytes, "metadata", "text/plain"},
    {".png", false, project_limits::max_file_bytes, "preview", "image/png"},
};

// Does not return, so the code after a failed check may rely on the condition having held.
[[noreturn]] void fail_project_read(std::string_view message) {
    throw std::runtime_error(std::string(message));
}

// Accepts a bare file name such as "arena.ugc" and refuses "maps/arena.ugc", "arena.vxl" and
// ".ugc", which has no extension by the path rules. A NUL is refused because the system calls
// would end the path there and open another name than the one checked.
bool valid_project_identifier(const std::string& identifier) {
    if (identifier.empty() || identifier.size() > project_limits::max_identifier_bytes ||
        identifier.find('\0') != std::string::npos || identifier.find('/') != std::string::npos)
        return false;
    const fs::path path(identifier);
    return path.filename() == path && path.extension() == ".ugc" && path.stem() != "";
}

// Compares nanoseconds as well, so two saves within the same second can still be told apart.
bool same_write_time(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Reads exactly size bytes and checks that nothing follows them.
bool read_whole_project_file(int fd, std::vector<std::uint8_t>& bytes) {
    // The caller sizes bytes to the expected length beforehand; read() may deliver less than
    // asked, so the loop continues from done.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        // Zero here means the file ended early, that is, it shrank after its size was taken.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    // One byte more is asked for: end of file confirms the length, while a byte received means the
    // file grew.
    std::uint8_t extra = 0;
    for (;;) {
        const ssize_t got = ::read(fd, &extra, 1);
        if (got < 0 && errno == EINTR) continue;
        return got == 0;
    }
}

// A string member; missing reads as empty, another type throws the JSON
// reader's type error.
std::string sidecar_text_member(const nlohmann::json& document, const char* key) {
    return document.value(key, std::string());
}

// Fills description, author and tags. Besides the runtime_error for nesting, the JSON library's
// own exceptions for bad syntax or a member of the wrong type pass through to the caller.
void read_sidecar(const std::vector<std::uint8_t>& bytes, EmberlineWorkshopProject& project) {
    if (const auto fault = core::json_nesting_fault(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        fail_project_read("The project's sidecar is not valid JSON: " + *fault);
    const nlohmann::json document =
        nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, true, false);
    project.description = sidecar_text_member(document, "description");
    // Missing and empty descriptions both get this text; an empty author is left empty.
    if (project.description.empty()) project.description = "Undescribed UGC";
    project.author = sidecar_text_member(document, "author");
    if (!document.is_object()) return;
    const auto tags = document.find("tags");
    if (tags == document.end() || !tags->is_array()) return;
    for (const nlohmann::json& tag : *tags) {
        // Counts the tags kept, not those seen: one that is too long or not a string is skipped
        // without using up a place.
        if (project.tags.size() >= project_limits::max_tags) break;
        if (tag.is_string() &&
            tag.get_ref<const std::string&>().size() <= project_limits::max_tag_bytes)
            project.tags.push_back(tag.get<std::string>());
    }
}

// Takes the status the caller checked and returns the file only if the descriptor showed that same
// file, unchanged, before and after the read.
EmberlineWorkshopFile read_project_file(const fs::path& path, const ProjectFileKind& kind,
                                        const struct stat& chosen) {
    // O_NOFOLLOW makes the open fail if the last path component has become a link since the lstat.
    updater::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) fail_project_read(project_changed);
    // The descriptor must be the file the status was taken of, unchanged: a
    // link or another file swapped in since then is not published.
    struct stat opened {};
    // Device and inode identify the file; size and write time show whether its content was touched
    // in between.
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_dev != chosen.st_dev || opened.st_ino != chosen.st_ino ||
        opened.st_size != chosen.st_size || !same_write_time(opened, chosen))
        fail_project_read(project_changed);
    // The buffer below is allocated from this size, so it must be positive and within the kind's
    // limit.
    if (opened.st_size <= 0 || static_cast<std::uintmax_t>(opened.st_size) > kind.max_bytes)
        fail_project_read(project_file_bad_size);
    EmberlineWorkshopFile file;
    file.filename = utf8_name(path.filename());
    file.role = kind.role;
    file.content_type = kind.content_type;
    const std::optional<std::string> ticks =
        ugc_publication_receipt::modified_ticks_text(opened.st_mtim.tv_sec, opened.st_mtim.tv_nsec);
    if (!ticks) fail_project_read(project_changed);
    file.modified_ticks = *ticks;
    file.bytes.resize(static_cast<std::size_t>(opened.st_size));
    struct stat after {};
    // The status is taken again after the last read: an overwrite in place during reading can keep
    // the length, and then the write time is what gives it away.
    if (!read_whole_project_file(fd.get(), file.bytes) || ::fstat(fd.get(), &after) != 0 ||
        !same_write_time(after, opened) || after.st_size != opened.st_size)
        fail_project_read(project_changed);
    updater::Sha256 hasher;
    // Hashes the bytes in memory, not the file again, so the digest matches what is handed on even
    // if the file changes later.
    hasher.update(std::span<const std::uint8_t>(file.bytes));
    file.sha256 = updater::to_hex(hasher.finish());
    return file;
}

}  // namespace

// Gives a complete project or throws; no partial result is returned. A folder that does not exist
// throws the filesystem library's error from canonical().
EmberlineWorkshopProject read_emberline_workshop_project(const fs::path& folder,
                                                         const std::string& identifier,
                                                         const WorkshopReadHook& hook) {
    if (!valid_project_identifier(identifier)) fail_project_read(project_identifier_refused);
    const fs::path root = fs::canonical(folder);
    EmberlineWorkshopProject project;
    for (const ProjectFileKind& kind : project_files) {
        // Each companion file shares the identifier's stem: "arena.ugc" leads to arena.vxl,
        // arena.txt and arena.png.
        const fs::path path = root / fs::path(identifier).replace_extension(kind.extension);
        struct stat status {};
        // lstat reports on a link itself rather than its target, so the regular-file test below
        // refuses links.
        if (::lstat(path.c_str(), &status) != 0) {
            // Only absence excuses an optional file; a .png that fails for another reason, such as
            // denied access, still stops the publication.
            if (errno == ENOENT && !kind.required) continue;
            fail_project_read(project_files_not_regular);
        }
        if (!S_ISREG(status.st_mode)) fail_project_read(project_files_not_regular);
        std::error_code error;
        const fs::path resolved = fs::canonical(path, error);
        // The comparison works because root is canonical too; a file that resolves outside the
        // project folder is refused.
        if (error || resolved.parent_path() != root) fail_project_read(project_files_not_regular);
        if (status.st_size <= 0 || static_cast<std::uintmax_t>(status.st_size) > kind.max_bytes)
            fail_project_read(project_file_bad_size);
        // Runs between the status and the open, so a change made to the file in this gap is caught
        // by the comparison in read_project_file().
        if (hook) hook(path);
        EmberlineWorkshopFile file = read_project_file(path, kind, status);
        // Parses the very bytes that will be published, so the description and tags cannot come
        // from a different save. It must precede the move below.
        if (kind.extension == ".ugc") read_sidecar(file.bytes, project);
        project.files.push_back(std::move(file));
    }
    // Sizes are in bytes, not characters: an accented letter in UTF-8 counts as two or more. Text
    // over the limit is refused rather than cut.
    if (project.description.size() > project_limits::max_description_bytes ||
        project.author.size() > project_limits::max_author_bytes)
        fail_project_read("Project description or author exceeds the archive limit.");
    return project;
}

}  // namespace quarrion::network
