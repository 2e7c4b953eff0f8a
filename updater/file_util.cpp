#include "updater/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "updater/file_descriptor.h"

namespace quarrion::updater {
namespace {

namespace fs = std::filesystem;

// mkostemp replaces the six X with a name no other writer holds.
constexpr std::string_view temporary_template = ".quarrion-tmp-XXXXXX";
constexpr int max_backup_number = 999;
constexpr std::size_t copy_buffer_bytes = 1 << 20;

std::string reason_text(int error_number) {
    return std::error_code(error_number, std::system_category()).message();
}

// Writes every byte, retrying after signals and short writes. Returns 0 or
// the errno of the failure.
int write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Syncs the folder that holds a just-renamed entry, so the new name survives a
// power cut. The rename has already succeeded: a failure here changes nothing
// the caller could act on, so it is not reported.
void sync_folder(const fs::path& folder) {
    const fs::path name = folder.empty() ? fs::path(".") : folder;
    FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

// What a new file gets from open(..., 0666): 0666 less the creation mask. The
// mask is read from the kernel's account of this process, because umask()
// can only read it by setting it, which races with every other thread that
// creates a file. Without that account, owner-only.
mode_t default_file_mode() {
    FileDescriptor fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return 0600;
    std::string status(4096, '\0');
    std::size_t used = 0;
    while (used < status.size()) {
        const ssize_t got = ::read(fd.get(), status.data() + used, status.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        used += static_cast<std::size_t>(got);
    }
    status.resize(used);
    constexpr std::string_view key = "\nUmask:";
    const std::size_t at = status.find(key);
    if (at == std::string::npos) return 0600;
    const char* first = status.data() + at + key.size();
    const char* last = status.data() + status.size();
    while (first < last && (*first == ' ' || *first == '\t'))
        ++first;
    unsigned mask = 0;
    const auto [end, parse_error] = std::from_chars(first, last, mask, 8);
    if (parse_error != std::errc() || end == first || mask > 0777) return 0600;
    return static_cast<mode_t>(0666 & ~mask);
}

std::string backup_candidate(const std::string& stem, std::string_view tag,
                             const std::string& extension, int number) {
    std::string name = stem;
    name += '-';
    name += tag;
    if (number > 0) {
        name += '-';
        name += std::to_string(number);
    }
    name += extension;
    return name;
}

// Copies source to a new file at destination, which must not exist yet. On
// failure returns the errno and removes whatever it created.
int copy_to_new_file(const fs::path& source, const fs::path& destination) {
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return errno;
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode)) return EINVAL;
    const mode_t mode = info.st_mode & 07777;

    FileDescriptor out(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) return errno;

    int failure = 0;
    std::string buffer(copy_buffer_bytes, '\0');
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        if (got == 0) break;
        failure = write_all(out.get(), buffer.data(), static_cast<std::size_t>(got));
        if (failure != 0) break;
    }
    if (failure == 0 && ::fchmod(out.get(), mode) != 0) failure = errno;
    if (failure == 0 && ::fsync(out.get()) != 0) failure = errno;
    if (!out.reset() && failure == 0) failure = errno;
    if (failure != 0) ::unlink(destination.c_str());
    return failure;
}

}  // namespace

std::string path_to_utf8(const fs::path& path) {
    return path.native();
}

std::string generic_utf8(const fs::path& path) {
    std::string text;
    bool have_previous = false;
    bool previous_was_file_name = false;
    for (const fs::path& element : path) {
        if (have_previous && previous_was_file_name) text += '/';
        text += element.native();
        have_previous = true;
        // The root directory is the only element that is not a file name on
        // this host (there are no root names).
        previous_was_file_name = element.native() != "/";
    }
    return text;
}

fs::path path_from_utf8(std::string_view text) {
    return fs::path(std::string(text));
}

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool is_regular_file_at(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::optional<std::string> read_text_file(const fs::path& file, std::string& error) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        error = "cannot open " + path_to_utf8(file);
        return std::nullopt;
    }
    std::string bytes;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        error = "cannot read " + path_to_utf8(file);
        return std::nullopt;
    }
    // The size is only a hint: the file may grow or shrink while it is read,
    // and special files report 0.
    std::size_t capacity = S_ISREG(info.st_mode) && info.st_size > 0
                               ? static_cast<std::size_t>(info.st_size) + 1
                               : std::size_t{4096};
    bytes.resize(capacity);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = "cannot read " + path_to_utf8(file);
            return std::nullopt;
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return bytes;
}

std::optional<std::vector<std::uint8_t>> read_binary_file(const fs::path& file,
                                                          std::string& error) {
    std::optional<std::string> text = read_text_file(file, error);
    if (!text) return std::nullopt;
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

bool write_file_atomic(const fs::path& target, std::string_view content, std::string& error) {
    return write_file_atomic(target, content, error, AtomicWriteOptions{});
}

bool write_file_atomic(const fs::path& target, std::string_view content, std::string& error,
                       const AtomicWriteOptions& options) {
    const std::string target_text = path_to_utf8(target);
    const fs::path parent = target.parent_path();
    if (!parent.empty()) {
        std::error_code ignored;
        fs::create_directories(parent, ignored);
    }

    // The existing target's permission bits carry over to its replacement.
    std::optional<mode_t> final_mode;
    struct stat target_info {};
    if (::stat(target.c_str(), &target_info) == 0 && S_ISREG(target_info.st_mode))
        final_mode = target_info.st_mode & 07777;
    if (options.owner_only) final_mode = 0600;
    if (!final_mode) final_mode = default_file_mode();

    // Every write has a temporary of its own, so two writers of one target
    // never share one: the last rename wins with its complete bytes.
    // mkostemp creates it exclusively, owner-only and never through a link;
    // it gets its final bits only once its content is complete.
    std::string temporary = target_text;
    temporary += temporary_template;
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid()) {
        const int create_error = errno;
        error = "cannot create a temporary file beside " + target_text + ": " +
                reason_text(create_error);
        return false;
    }

    int failure = write_all(fd.get(), content.data(), content.size());
    if (failure == 0 && *final_mode != 0600 && ::fchmod(fd.get(), *final_mode) != 0)
        failure = errno;
    if (failure == 0 && ::fsync(fd.get()) != 0) failure = errno;
    if (!fd.reset() && failure == 0) failure = errno;
    if (failure != 0) {
        error = "cannot write a temporary file beside " + target_text + ": " + reason_text(failure);
        ::unlink(temporary.c_str());
        return false;
    }

    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int rename_error = errno;
        error = "cannot replace " + target_text + ": " + reason_text(rename_error);
        ::unlink(temporary.c_str());
        return false;
    }
    sync_folder(parent);
    return true;
}

std::optional<fs::path> backup_file(const fs::path& file, const fs::path& backup_folder,
                                    std::string_view tag, std::string& error) {
    std::error_code ec;
    fs::create_directories(backup_folder, ec);
    if (ec) {
        error = "cannot create backup folder " + path_to_utf8(backup_folder) + ": " + ec.message();
        return std::nullopt;
    }
    const fs::path name = file.filename();
    const std::string stem = path_to_utf8(name.stem());
    const std::string extension = path_to_utf8(name.extension());

    std::optional<fs::path> candidate;
    for (int number = 0; number <= max_backup_number; ++number) {
        fs::path path = backup_folder / backup_candidate(stem, tag, extension, number);
        struct stat info {};
        // Anything but a clean "exists" ends the search; the copy then reports
        // a real problem itself.
        if (::stat(path.c_str(), &info) != 0) {
            candidate = std::move(path);
            break;
        }
    }
    if (!candidate) {
        error = "too many backups of " + path_to_utf8(file);
        return std::nullopt;
    }
    if (const int failure = copy_to_new_file(file, *candidate); failure != 0) {
        error = "cannot back up " + path_to_utf8(file) + ": " + reason_text(failure);
        return std::nullopt;
    }
    return candidate;
}

}  // namespace quarrion::updater
