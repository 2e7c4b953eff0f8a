/*
 * Turns RGBA pixels into PNG files along two routes to disk. Project previews pass through
 * project_preview_path, which wants an existing regular sidecar for the stem, and are then written
 * over the earlier picture by commit_preview_png. Screenshots are staged in a temporary and
 * renamed to the first free numbered name, so they replace nothing. The functions that return bool
 * report a std::exception as false with its text in the error string. ugc_screenshot_preview_rgba
 * touches no disk and answers bad input with an empty vector.
 */
#include "frontend/ugc/ugc_preview_writer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

#include "frontend/ugc/ugc_project_repository.h"
#include "render/gpu/image_decode.h"
#include "updater/file_util.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;
namespace preview_limits = ugc_preview_limits;

bool valid_pixel_extent(std::span<const std::uint8_t> pixels, std::uint32_t width,
                        std::uint32_t height, std::uint32_t max_side) {
    // The sides are checked first, then the size is worked out in 64 bits: 40000 x 40000 x 4 is
    // 6.4 billion, which 32 bits cannot hold.
    return width >= 1 && height >= 1 && width <= max_side && height <= max_side &&
           pixels.size() == std::uint64_t{width} * height * 4;
}

std::vector<std::byte> encode_preview_png(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                          std::uint32_t height) {
    const std::vector<std::uint8_t> bytes = gpu::encode_png_rgba8(pixels, width, height);
    std::vector<std::byte> png(bytes.size());
    std::transform(bytes.begin(), bytes.end(), png.begin(),
                   [](std::uint8_t b) { return std::byte{b}; });
    return png;
}

bool preview_path_is_link(const fs::path& path) {
    std::error_code error;
    // symlink_status looks at the link itself. A path that does not exist yet counts as no link,
    // which a project's first preview needs.
    return fs::is_symlink(fs::symlink_status(path, error));
}

std::string system_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// The bytes in a fresh temporary beside the target (".screenshot.<random>.tmp",
// short whatever the target's name is; created exclusively, never through a
// link), synced; the errno, or 0. No temporary remains on failure.
int stage_png(const fs::path& target, std::span<const std::byte> bytes, fs::path& temporary) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint32_t random = 0;
        // When random bytes are not to be had, the attempt number takes their place, so repeated
        // tries still move on to a different name.
        if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            random = static_cast<std::uint32_t>(attempt);
        temporary = target.parent_path() / (".screenshot." + std::to_string(random) + ".tmp");
        // O_EXCL fails on a name that already exists, even as a link, so the file written below is
        // one this call created.
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return errno;
        int failure = 0;
        // write may take fewer bytes than asked, so done advances until all are out. An
        // interrupted call is retried, and a return of 0 is treated as a full disk so that the
        // loop cannot spin.
        for (std::size_t done = 0; done < bytes.size() && failure == 0;) {
            const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0)
                failure = wrote < 0 ? errno : ENOSPC;
            else
                done += static_cast<std::size_t>(wrote);
        }
        // Synced before the caller renames it, so that the final name does not point at data still
        // waiting in memory. The first errno is kept: a close error counts only when nothing
        // failed earlier.
        if (failure == 0 && ::fsync(fd) != 0) failure = errno;
        if (::close(fd) != 0 && failure == 0) failure = errno;
        if (failure != 0) ::unlink(temporary.c_str());
        return failure;
    }
    return EEXIST;
}

// Makes the folder's new entry durable; a failure here loses nothing written.
void sync_folder(const fs::path& folder) {
    // A bare file name has an empty parent path, which here means the current directory.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// The preview path of a project named by its stem, after the project checks.
bool project_preview_path(const fs::path& maps_root, std::string_view stem, fs::path& preview,
                          std::string& error) {
    // The name is checked with its extension before it is joined to the folder, so a rejected stem
    // never reaches the file system.
    const std::string sidecar_name = std::string(stem) + ".ugc";
    if (stem.empty() || !valid_ugc_project_identifier(sidecar_name)) {
        error = "the active UGC project is not present in the publish catalog";
        return false;
    }
    std::error_code code;
    // Links in the root's own path are resolved here, which leaves only the last path component to
    // the link checks below.
    const fs::path folder = fs::weakly_canonical(maps_root, code);
    if (code || folder.empty() || !fs::is_directory(folder, code)) {
        error = "cannot resolve the UGC preview catalog";
        return false;
    }
    const fs::path sidecar = folder / sidecar_name;
    // symlink_status does not follow links, so a sidecar that is a link passes the existence test
    // but fails the regular-file test.
    const auto status = fs::symlink_status(sidecar, code);
    if (code || !fs::exists(status)) {
        error = "the active UGC project is not present in the publish catalog";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        error = "the selected UGC project sidecar is unsafe";
        return false;
    }
    preview = folder / (std::string(stem) + ".png");
    if (preview_path_is_link(preview)) {
        error = "the UGC preview path is a symlink";
        return false;
    }
    return true;
}

// Through the shared atomic writer: the old picture stays until the new one
// is whole.
bool commit_preview_png(const fs::path& preview, std::span<const std::byte> png,
                        std::string& error) {
    std::string write_error;
    if (updater::write_file_atomic(
            preview, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
            write_error))
        return true;
    error = "cannot save the UGC preview PNG: " + write_error;
    return false;
}

fs::path numbered_screenshot(const fs::path& file, int number) {
    // Numbering starts at the plain name: for shot.png, 1 gives shot.png, 2 gives shot-2.png and 3
    // gives shot-3.png.
    if (number <= 1) return file;
    fs::path next = file;
    next.replace_filename(file.stem().string() + "-" + std::to_string(number) +
                          file.extension().string());
    return next;
}

}  // namespace

bool encode_png_rgba8(std::span<const std::uint8_t> pixels, std::uint32_t width,
                      std::uint32_t height, std::vector<std::byte>& png, std::string& error) {
    png.clear();
    error.clear();
    try {
        if (!valid_pixel_extent(pixels, width, height, preview_limits::max_png_side)) {
            error = "invalid PNG pixel extent";
            return false;
        }
        png = encode_preview_png(pixels, width, height);
        if (png.empty()) {
            error = "PNG encoding failed";
            return false;
        }
        return true;
    } catch (const std::exception& failure) {
        png.clear();
        error = failure.what();
        return false;
    }
}

std::vector<std::uint8_t> ugc_screenshot_preview_rgba(std::span<const std::uint8_t> pixels,
                                                      std::uint32_t width, std::uint32_t height,
                                                      std::uint32_t& extent) {
    extent = 0;
    if (width == 0 || height == 0 || pixels.size() != std::uint64_t{width} * height * 4) return {};
    // The largest centred square is kept: 1920 x 1080 gives side 1080, left 420 and top 0. The
    // output side n is capped but never exceeds side, so a small picture is not enlarged.
    const std::uint64_t side = std::min(width, height);
    const std::uint64_t left = (width - side) / 2;
    const std::uint64_t top = (height - side) / 2;
    const std::uint64_t n = std::min<std::uint64_t>(side, preview_limits::max_preview_side);
    std::vector<std::uint8_t> out(n * n * 4);
    for (std::uint64_t i = 0; i < n; ++i) {
        // Box edges come from integer division, so neighbouring boxes meet without gap or overlap:
        // 10 rows shrunk to 4 give rows 0-1, 2-4, 5-6 and 7-9. Each box holds at least one pixel,
        // so the count divided by below is not 0.
        const std::uint64_t y0 = i * side / n;
        const std::uint64_t y1 = std::max((i + 1) * side / n, y0 + 1);
        for (std::uint64_t j = 0; j < n; ++j) {
            const std::uint64_t x0 = j * side / n;
            const std::uint64_t x1 = std::max((j + 1) * side / n, x0 + 1);
            std::uint64_t sum[3] = {0, 0, 0};
            for (std::uint64_t y = y0; y < y1; ++y) {
                // x and y count from the square's corner; top and left shift them into the full
                // picture, whose rows lie width pixels apart.
                const std::uint8_t* row = pixels.data() + ((top + y) * width + left) * 4;
                for (std::uint64_t x = x0; x < x1; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += row[x * 4 + c];
            }
            const std::uint64_t count = (y1 - y0) * (x1 - x0);
            std::uint8_t* pixel = out.data() + (i * n + j) * 4;
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<std::uint8_t>(sum[c] / count);
            // The source's alpha is ignored and the result is opaque.
            pixel[3] = 255;
        }
    }
    extent = static_cast<std::uint32_t>(n);
    return out;
}

bool write_ugc_preview_png(const fs::path& maps_root, std::string_view project_stem,
                           std::span<const std::byte> png, std::string& error) {
    error.clear();
    try {
        // Only the length of the bytes is checked here, not their format, so the caller must pass
        // an encoded PNG.
        if (project_stem.empty() || png.size() < preview_limits::min_png_bytes) {
            error = "invalid UGC preview PNG or title";
            return false;
        }
        fs::path preview;
        // The order matters: preview is filled in by the first call, and the && keeps a refused
        // project from being written.
        return project_preview_path(maps_root, project_stem, preview, error) &&
               commit_preview_png(preview, png, error);
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

bool write_ugc_overhead_preview(const fs::path& maps_root, std::string_view project_stem,
                                std::span<const std::uint8_t> pixels, std::uint32_t width,
                                std::uint32_t height, std::vector<std::byte>& png,
                                std::string& error) {
    png.clear();
    error.clear();
    try {
        if (project_stem.empty() || width < 1 || height < 1 ||
            width > preview_limits::max_png_side || height > preview_limits::max_png_side) {
            error = "invalid UGC preview dimensions or title";
            return false;
        }
        if (pixels.size() != std::uint64_t{width} * height * 4) {
            error = "UGC preview pixels do not match the declared RGBA extent";
            return false;
        }
        fs::path preview;
        // The path is settled before the encoding, so a refused project costs no encoding work.
        if (!project_preview_path(maps_root, project_stem, preview, error)) return false;
        std::vector<std::byte> encoded = encode_preview_png(pixels, width, height);
        if (encoded.empty()) {
            error = "PNG encoding failed for the UGC overhead preview";
            return false;
        }
        if (!commit_preview_png(preview, encoded, error)) return false;
        // Handed over only once the file is saved, so a false return leaves png empty.
        png = std::move(encoded);
        return true;
    } catch (const std::exception& failure) {
        png.clear();
        error = failure.what();
        return false;
    }
}

bool write_screenshot_png(const fs::path& file, std::span<const std::uint8_t> pixels,
                          std::uint32_t width, std::uint32_t height, std::string& error,
                          fs::path* written) {
    error.clear();
    if (written != nullptr) written->clear();
    try {
        if (width < 1 || height < 1 || width > preview_limits::max_screenshot_side ||
            height > preview_limits::max_screenshot_side) {
            error = "invalid screenshot dimensions";
            return false;
        }
        if (pixels.size() != std::uint64_t{width} * height * 4) {
            error = "screenshot pixels do not match the declared RGBA extent";
            return false;
        }
        std::error_code code;
        if (file.has_parent_path()) {
            // A directory that already exists is not an error. A file without a parent path skips
            // this step and lands in the current directory.
            fs::create_directories(file.parent_path(), code);
            if (code) {
                error = "cannot create the screenshot directory " + file.parent_path().string();
                return false;
            }
        }
        const std::vector<std::byte> png = encode_preview_png(pixels, width, height);
        if (png.empty()) {
            error = "PNG encoding failed for the screenshot";
            return false;
        }
        // The picture is whole in its temporary before it takes a name, so a
        // client killed mid-write leaves no half screenshot; the name is
        // taken without replacing what holds it (a file or a link).
        fs::path temporary;
        // The temporary lies in the target's own folder because a rename cannot cross file
        // systems.
        if (const int failed = stage_png(file, png, temporary)) {
            error = "cannot write the screenshot " + file.string() + ": " + system_text(failed);
            return false;
        }
        // RENAME_NOREPLACE tests and takes the name in one step, so two clients saving at once
        // cannot both claim the same number. A taken name moves on to the next number; any other
        // error ends the loop.
        for (int number = 1; number <= preview_limits::max_screenshot_suffix; ++number) {
            const fs::path target = numbered_screenshot(file, number);
            if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(),
                            RENAME_NOREPLACE) == 0) {
                sync_folder(target.parent_path());
                if (written != nullptr) *written = target;
                return true;
            }
            if (errno != EEXIST) break;
        }
        // Read before the unlink, which may overwrite errno. When every number was taken, this is
        // the EEXIST of the last try.
        const int failed = errno;
        ::unlink(temporary.c_str());
        error = "cannot write the screenshot " + file.string() + ": " + system_text(failed);
        return false;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

}  // namespace quarrion::frontend
