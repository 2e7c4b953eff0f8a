// The Workshop's files: the map container, bounded reads, staged atomic
// writes, the index and one item's installed files.
#include "platform/steam/workshop_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <sstream>
#include <string_view>

namespace quarrion::platform {

namespace fs = std::filesystem;

namespace {

// Tags are four bytes with the closing zero included, and they are compared byte by byte, so the
// machine's byte order does not matter.
constexpr std::array<std::uint8_t, 4> workshop_vxl_tag{'V', 'X', 'L', 0};
constexpr std::array<std::uint8_t, 4> workshop_ugc_tag{'U', 'G', 'C', 0};
// Four bytes of tag and four of payload length, lowest byte first.
constexpr std::size_t workshop_chunk_header = 8;
// parse_workshop_index wants this line exactly and returns an empty index for any other, so
// changing the number discards the indexes already on disk.
constexpr std::string_view workshop_index_header = "quarrion-workshop-index 1";
constexpr std::string_view workshop_stem_prefix = "Subscribed_";
constexpr std::array<std::uint8_t, 8> workshop_png_signature{0x89, 0x50, 0x4E, 0x47,
                                                             0x0D, 0x0A, 0x1A, 0x0A};

// Needs four readable bytes. 10 27 00 00 (hex) gives 0x2710 = 10000. Each byte is widened before
// the shift, as a plain int would run into its sign bit at 24.
std::uint32_t workshop_read_le32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void append_chunk(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, 4>& tag,
                  std::span<const std::uint8_t> payload) {
    out.insert(out.end(), tag.begin(), tag.end());
    // The length field has 32 bits, so a payload must be shorter than 4 GiB to be described
    // correctly.
    const auto length = static_cast<std::uint32_t>(payload.size());
    // Emits the lowest byte first, whatever the machine's order: a length of 300 = 0x12C is
    // written as 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(length >> shift));
    out.insert(out.end(), payload.begin(), payload.end());
}

std::string workshop_path_text(const fs::path& path) {
    return path.native();
}

std::string workshop_errno_text(int code) {
    return std::error_code(code, std::generic_category()).message();
}

// Writes everything, resuming after signals and short writes; 0 or an errno.
int workshop_write_all(int fd, const std::uint8_t* data, std::size_t size) {
    // One write may take only part of the data, so the loop moves on by what was accepted. With
    // size 0 nothing is written and the result is success.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

bool workshop_is_png(std::span<const std::uint8_t> preview) {
    // The size test comes first, so that the comparison cannot run past a short or empty span. The
    // signature alone, with nothing after it, does not count as an image.
    return preview.size() > workshop_png_signature.size() &&
           std::equal(workshop_png_signature.begin(), workshop_png_signature.end(),
                      preview.begin());
}

// A non-empty run of decimal digits that fits in 64 bits; leading zeros allowed.
std::optional<std::uint64_t> workshop_decimal_u64(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, code] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An overflow is reported in code: 18446744073709551616, one above the 64-bit maximum, gives
    // nullopt and not a wrapped number.
    if (code != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

// ---- the map container -------------------------------------------------------

std::vector<std::uint8_t> build_zhq_container(std::span<const std::uint8_t> vxl,
                                              std::span<const std::uint8_t> ugc) {
    std::vector<std::uint8_t> out;
    // Two headers and two payloads: 100 bytes of VXL and 20 of UGC make 136, with the second tag
    // at byte 108.
    out.reserve(vxl.size() + ugc.size() + 2 * workshop_chunk_header);
    append_chunk(out, workshop_vxl_tag, vxl);
    append_chunk(out, workshop_ugc_tag, ugc);
    return out;
}

namespace {

// The two payloads as views into the container; nothing is copied.
struct WorkshopMapPayloads {
    std::span<const std::uint8_t> vxl;
    std::span<const std::uint8_t> ugc;
};

// A cheap test, not a JSON parse: it checks the size and that the first character after the blanks
// is an opening brace. Broken JSON behind that brace still passes.
bool workshop_sidecar_is_object(std::span<const std::uint8_t> ugc) {
    if (ugc.empty() || ugc.size() > workshop_limits::max_sidecar_bytes) return false;
    std::size_t at = 0;
    // Skips a UTF-8 byte order mark, which would otherwise hide the brace.
    if (ugc.size() >= 3 && ugc[0] == 0xEF && ugc[1] == 0xBB && ugc[2] == 0xBF) at = 3;
    while (at < ugc.size() &&
           (ugc[at] == ' ' || ugc[at] == '\t' || ugc[at] == '\n' || ugc[at] == '\r'))
        ++at;
    return at < ugc.size() && ugc[at] == '{';
}

// Walks the chunks in whichever order they come until both kinds have been seen, and checks the
// contents only after that. On failure error holds the reason; on success it is empty.
std::optional<WorkshopMapPayloads> read_zhq_payloads(std::span<const std::uint8_t> bytes,
                                                     std::string& error) {
    error.clear();
    const std::size_t size = bytes.size();
    if (size == 0) {
        error = "the item has no VXL map data";
        return std::nullopt;
    }
    if (size < workshop_chunk_header) {
        error = "the item ends inside a chunk header";
        return std::nullopt;
    }
    WorkshopMapPayloads payloads;
    bool seen_vxl = false;
    bool seen_ugc = false;
    std::size_t offset = 0;
    // At the top of each round at least a full header remains at offset. The size checks before
    // the loop and at its end keep this true, and both the tag comparison and the subtraction
    // below rely on it.
    while (true) {
        const std::uint8_t* header = bytes.data() + offset;
        const bool is_vxl = std::equal(workshop_vxl_tag.begin(), workshop_vxl_tag.end(), header);
        const bool is_ugc = std::equal(workshop_ugc_tag.begin(), workshop_ugc_tag.end(), header);
        if (!is_vxl && !is_ugc) {
            error = "the item holds an unknown chunk at byte " + std::to_string(offset);
            return std::nullopt;
        }
        const std::uint32_t length = workshop_read_le32(header + 4);
        const std::size_t available = size - offset - workshop_chunk_header;
        // Comparing with what is left avoids adding an unchecked length to the offset. In a
        // 50-byte item whose header is at 0, 42 bytes are available, so a length of 43 is refused.
        if (available < length) {
            error =
                is_vxl ? "the item's VXL chunk is truncated" : "the item's UGC chunk is truncated";
            return std::nullopt;
        }
        // A second chunk of a kind replaces the first.
        (is_vxl ? payloads.vxl : payloads.ugc) =
            bytes.subspan(offset + workshop_chunk_header, length);
        (is_vxl ? seen_vxl : seen_ugc) = true;
        // Whatever follows is not looked at, so bytes after the second kind of chunk do not make
        // the item invalid.
        if (seen_vxl && seen_ugc) break;
        offset += workshop_chunk_header + length;
        const std::size_t remaining = size - offset;
        // The data ended exactly at a chunk boundary with just one kind seen, so the missing one
        // is the other.
        if (remaining == 0) {
            error = seen_vxl ? "the item has no UGC sidecar" : "the item has no VXL map data";
            return std::nullopt;
        }
        if (remaining < workshop_chunk_header) {
            error = "the item ends inside a chunk header";
            return std::nullopt;
        }
    }
    // A chunk of length 0 passes the walk, so an empty map has to be caught here.
    if (payloads.vxl.empty()) {
        error = "the item's VXL map data is empty";
        return std::nullopt;
    }
    if (!workshop_sidecar_is_object(payloads.ugc)) {
        error = "the item's UGC sidecar is not a JSON object under 1 MiB";
        return std::nullopt;
    }
    return payloads;
}

}  // namespace

std::optional<WorkshopMapContainer> parse_zhq_container(std::span<const std::uint8_t> bytes,
                                                        std::string& error) {
    const std::optional<WorkshopMapPayloads> payloads = read_zhq_payloads(bytes, error);
    if (!payloads) return std::nullopt;
    // Copies both payloads, so the result outlives the input. install_workshop_map uses the views
    // directly instead.
    return WorkshopMapContainer{{payloads->vxl.begin(), payloads->vxl.end()},
                                {payloads->ugc.begin(), payloads->ugc.end()}};
}

// ---- file reads and atomic writes ----------------------------------------------

std::optional<std::vector<std::uint8_t>> read_workshop_file(const fs::path& path,
                                                            std::uint64_t limit,
                                                            std::string& error) {
    error.clear();
    const std::string text = workshop_path_text(path);
    struct stat info {};
    // stat follows links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = text + " is not a file";
        return std::nullopt;
    }
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > limit) {
        error = text + " is unreadable or too large";
        return std::nullopt;
    }
    // Non-blocking, so that a path swapped for a pipe after the check cannot
    // hang the reader; the open file is checked again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open " + text;
        return std::nullopt;
    }
    // These checks are made on the open descriptor, so the size used below belongs to the file
    // that is read, even if the path has changed since.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size < 0 ||
        static_cast<std::uint64_t>(opened.st_size) > limit) {
        ::close(fd);
        error = text + " is unreadable or too large";
        return std::nullopt;
    }
    // The buffer is fixed at the size seen on opening. Bytes appended later are not read, and an
    // empty file gives an empty vector rather than nullopt.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // A zero means the file ended early and a negative value is a real error; both leave got
        // below the size and are reported as a short read.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < bytes.size()) {
        error = "short read of " + text;
        return std::nullopt;
    }
    return bytes;
}

fs::path workshop_partial_path(const fs::path& target) {
    // Kept beside the target, because rename replaces a file in one step only within one
    // filesystem. Subscribed_5.vxl becomes .Subscribed_5.vxl.partial.
    return target.parent_path() / ("." + target.filename().native() + ".partial");
}

// First half of a write: the bytes reach the disk under the temporary name while the target stays
// untouched. After success the caller must commit or discard; after a failed write the temporary
// is already gone.
bool stage_workshop_file(const fs::path& target, std::span<const std::uint8_t> bytes,
                         std::string& error) {
    error.clear();
    const fs::path temporary = workshop_partial_path(target);
    // A leftover from an interrupted write (or anything planted under its
    // name, a link included) goes; the new one is ours alone.
    ::unlink(temporary.c_str());
    // O_EXCL makes the open fail if the name has come back since the unlink. The process's umask
    // narrows the 0666 mode.
    const int fd = ::open(temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        error = "cannot write " + workshop_path_text(temporary);
        return false;
    }
    int failure = workshop_write_all(fd, bytes.data(), bytes.size());
    // The data must be on disk before commit renames it, or a crash could leave the final name on
    // an incomplete file.
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    // Runs after a failure too, so the descriptor is not leaked. close can report a late write
    // error, but the first failure is the one kept.
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure != 0) {
        error =
            "writing " + workshop_path_text(temporary) + " failed: " + workshop_errno_text(failure);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Second half of a write. The rename swaps the file in one step, so a reader opens either the old
// content or the new; a failure drops the temporary and leaves the target as it was.
bool commit_workshop_file(const fs::path& target, std::string& error) {
    error.clear();
    const fs::path temporary = workshop_partial_path(target);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        // Saved at once, because the calls that follow may change errno.
        const int code = errno;
        error = "cannot replace " + workshop_path_text(target) + ": " + workshop_errno_text(code);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void discard_workshop_file(const fs::path& target) {
    ::unlink(workshop_partial_path(target).c_str());
}

bool write_file_atomically(const fs::path& target, std::span<const std::uint8_t> bytes,
                           std::string& error) {
    return stage_workshop_file(target, bytes, error) && commit_workshop_file(target, error);
}

// ---- the index and installed maps ------------------------------------------------

std::string workshop_subscribed_stem(std::uint64_t id) {
    return std::string(workshop_stem_prefix) + std::to_string(id);
}

std::optional<std::uint64_t> parse_workshop_subscribed_stem(const std::string& stem) {
    // The prefix has 11 characters and a 64-bit id has 1 to 20 digits, hence 12 to 31.
    if (stem.size() < 12 || stem.size() > 31 || !stem.starts_with(workshop_stem_prefix))
        return std::nullopt;
    const std::string_view digits = std::string_view(stem).substr(workshop_stem_prefix.size());
    // Gives each id a single spelling: Subscribed_007 is refused, so it cannot stand for the same
    // item as Subscribed_7. A lone 0 gets past this line and is refused by the zero test below.
    if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
    const std::optional<std::uint64_t> id = workshop_decimal_u64(digits);
    if (!id || *id == 0) return std::nullopt;
    return id;
}

// Accepts a name only if it is one plain path element that Windows would allow too, so that
// joining it to a folder cannot lead out of that folder.
bool workshop_safe_file_name(const std::string& name) {
    if (name.empty() || name.size() > workshop_limits::max_safe_name_bytes) return false;
    if (name == "." || name == "..") return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) return false;
    }
    if (name.front() == ' ' || name.back() == ' ' || name.back() == '.') return false;
    // Refuses two dots in a row anywhere, so a..b fails as well.
    if (name.find("..") != std::string::npos) return false;
    // Windows reserves device names whatever the extension, so only the part before the first dot
    // is compared, in lower case: CON.txt becomes con and is refused.
    std::string base = name.substr(0, name.find('.'));
    for (char& c : base)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static constexpr std::array<std::string_view, 22> reserved{
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    if (std::find(reserved.begin(), reserved.end(), base) != reserved.end()) return false;
    const fs::path element(name);
    return !element.has_root_path() && element.has_filename() &&
           std::distance(element.begin(), element.end()) == 1;
}

// One line per item, such as "123 1700000000 Subscribed_123.vxl Subscribed_123.ugc". The reader
// splits at whitespace, so a file name with a space would not come back whole; the names
// install_workshop_map makes have none.
std::string serialize_workshop_index(const WorkshopIndex& index) {
    std::string text(workshop_index_header);
    text += '\n';
    for (const auto& [id, entry] : index.entries) {
        text += std::to_string(id);
        text += ' ';
        text += std::to_string(entry.time_updated);
        for (const std::string& name : entry.files) {
            text += ' ';
            text += name;
        }
        text += '\n';
    }
    return text;
}

// A damaged line is skipped and costs only its own item. A wrong or missing header gives an empty
// index.
WorkshopIndex parse_workshop_index(const std::string& text) {
    WorkshopIndex index;
    std::size_t line_start = 0;
    auto next_line = [&](std::string& line) {
        if (line_start >= text.size()) return false;
        // A last line without a newline ends at the end of the text; line_start then lies past it
        // and the next call returns false.
        const std::size_t end = std::min(text.find('\n', line_start), text.size());
        line.assign(text, line_start, end - line_start);
        line_start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    std::string line;
    if (!next_line(line) || line != workshop_index_header) return index;
    // The count is tested first, so a full index ends the loop without reading another line.
    while (index.entries.size() < workshop_limits::max_index_entries && next_line(line)) {
        std::istringstream fields(line);
        std::string id_token;
        // Read wider than it is stored, so that the range test sees the real number: 4294967296 is
        // refused, and so is -1, which the stream turns into the 64-bit maximum.
        unsigned long long time = 0;
        if (!(fields >> id_token) || !(fields >> time)) continue;
        // The id is taken as text first, because the stream would accept a sign. Here +5, -5 and
        // 5x all drop the line.
        const std::optional<std::uint64_t> id = workshop_decimal_u64(id_token);
        if (!id || *id == 0 || time > std::numeric_limits<std::uint32_t>::max()) continue;
        WorkshopIndexEntry entry;
        entry.time_updated = static_cast<std::uint32_t>(time);
        std::string name;
        // Unsuitable names are dropped and do not count toward the limit. The entry stays even if
        // none are left, and workshop_entry_files_present then reports it as not present.
        while (entry.files.size() < workshop_limits::max_entry_files && fields >> name)
            if (workshop_safe_file_name(name)) entry.files.push_back(name);
        // When an id occurs twice, the later line wins.
        index.entries[*id] = std::move(entry);
    }
    return index;
}

bool save_workshop_index(const fs::path& file, const WorkshopIndex& index, std::string& error) {
    const std::string text = serialize_workshop_index(index);
    return write_file_atomically(
        file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
}

WorkshopIndex load_workshop_index(const fs::path& file) {
    std::string ignored;
    const std::optional<std::vector<std::uint8_t>> bytes =
        read_workshop_file(file, workshop_limits::max_index_bytes, ignored);
    // A missing, oversized or unreadable file counts as an empty index, and the reason is not
    // passed on.
    if (!bytes) return {};
    return parse_workshop_index(std::string(bytes->begin(), bytes->end()));
}

bool workshop_entry_files_present(const fs::path& maps_root, const WorkshopIndexEntry& entry) {
    // Without this test the loop would have nothing to check and an entry with no files would
    // count as installed.
    if (entry.files.empty()) return false;
    for (const std::string& name : entry.files) {
        std::error_code code;
        const fs::file_status status = fs::status(maps_root / name, code);
        if (code || !fs::is_regular_file(status)) return false;
    }
    return true;
}

// Installs in three stages: check the item, write all temporaries, then rename them one by one.
// The returned entry lists the files in place; putting it into the index and saving that is left
// to the caller.
std::optional<WorkshopIndexEntry> install_workshop_map(const fs::path& maps_root, std::uint64_t id,
                                                       std::uint32_t time_updated,
                                                       std::span<const std::uint8_t> item,
                                                       std::span<const std::uint8_t> preview,
                                                       std::string& error) {
    error.clear();
    if (id == 0) {
        error = "an item without a published file id";
        return std::nullopt;
    }
    // Views into the item: a 64 MiB map is written, never copied.
    const std::optional<WorkshopMapPayloads> container = read_zhq_payloads(item, error);
    if (!container) return std::nullopt;
    std::error_code code;
    fs::create_directories(maps_root, code);
    if (code) {
        error = "cannot create " + workshop_path_text(maps_root) + ": " + code.message();
        return std::nullopt;
    }
    const std::string stem = workshop_subscribed_stem(id);
    // Bytes that are not a PNG are treated as no preview and do not make the install fail.
    const bool with_preview = workshop_is_png(preview);
    struct File {
        std::string name;
        std::span<const std::uint8_t> bytes;
    };
    std::vector<File> files;
    files.push_back({stem + ".vxl", container->vxl});
    if (with_preview) files.push_back({stem + ".png", preview});
    files.push_back({stem + ".txt", container->ugc});
    // The sidecar is written twice, as .txt and .ugc. The .ugc comes last, so on a first install
    // it appears only when the other files are in place.
    files.push_back({stem + ".ugc", container->ugc});

    // Every temporary first: a failure here leaves the old map whole.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (stage_workshop_file(maps_root / files[i].name, files[i].bytes, error)) continue;
        // Only the earlier temporaries need discarding, since stage_workshop_file cleans up after
        // its own failure.
        for (std::size_t j = 0; j < i; ++j)
            discard_workshop_file(maps_root / files[j].name);
        return std::nullopt;
    }
    WorkshopIndexEntry entry;
    entry.time_updated = time_updated;
    // Each rename is atomic but the series is not. If the third fails, the first two files are
    // already the new ones, and the caller gets no entry to record.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (commit_workshop_file(maps_root / files[i].name, error)) {
            entry.files.push_back(files[i].name);
            continue;
        }
        // Starts after i, because the failed commit has already removed its own temporary.
        for (std::size_t j = i + 1; j < files.size(); ++j)
            discard_workshop_file(maps_root / files[j].name);
        return std::nullopt;
    }
    // An earlier version's preview would show beside a map that has none.
    if (!with_preview) {
        const fs::path old_preview = maps_root / (stem + ".png");
        struct stat info {};
        // lstat looks at the name itself, so a link or a folder called .png is left alone.
        if (::lstat(old_preview.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(old_preview.c_str());
    }
    return entry;
}

std::uint64_t remove_workshop_map(const fs::path& maps_root, std::uint64_t id,
                                  const WorkshopIndexEntry& entry) {
    // The dot closes the id: with "Subscribed_12." the files of item 123 do not match.
    const std::string prefix = workshop_subscribed_stem(id) + ".";
    std::vector<std::string> names = entry.files;
    // The .ugc goes first, the reverse of the install order, so an interrupted removal does not
    // leave a sidecar whose map is gone. The other names keep their order.
    std::stable_partition(names.begin(), names.end(),
                          [](const std::string& name) { return name.ends_with(".ugc"); });
    std::uint64_t removed = 0;
    for (const std::string& name : names) {
        // The entry may come from an index file on disk, so a name must again be acceptable,
        // belong to this id and carry one of the four extensions that an install writes. Others
        // are skipped, not reported.
        if (!workshop_safe_file_name(name) || !name.starts_with(prefix)) continue;
        const std::string_view extension = std::string_view(name).substr(prefix.size());
        if (extension != "vxl" && extension != "ugc" && extension != "png" && extension != "txt")
            continue;
        const fs::path path = maps_root / name;
        std::error_code code;
        const fs::file_status status = fs::symlink_status(path, code);
        // The status is that of the name itself, so links stay in place. A file that is already
        // gone is skipped, which also keeps a name listed twice from being counted twice.
        if (code || fs::is_symlink(status) || !fs::exists(status)) continue;
        // Counts real deletions only, so the result can be lower than the number of files in the
        // entry.
        if (fs::remove(path, code) && !code) ++removed;
    }
    return removed;
}

}  // namespace quarrion::platform
