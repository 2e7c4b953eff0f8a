/*
 * Unpacks a ZIP archive in two passes over one open stream. central_directory finds the end record
 * near the file's tail, then turns the directory entries into Member records, refusing bad names,
 * links and sizes as it goes. Once that pass has accepted the whole list, extract_zip_archive
 * takes the members in directory order: it reads the local header, loads the packed bytes, decodes
 * them, compares the CRC, writes the file and reports progress. File reads go through read_at,
 * which returns false unless the full range arrived.
 */
#include "updater/codecs/zip_archive.h"

#include <sys/stat.h>
#include <zlib.h>

#include <array>
#include <fstream>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "updater/codecs/inflate.h"
#include "updater/file_util.h"
#include "updater/update_engine_settings.h"

namespace quarrion::updater {
namespace {

// Signatures as le32 returns them: the end record starts with the bytes 50 4B 05 06, which read
// little-endian give 0x06054b50.
constexpr std::uint32_t end_record_signature = 0x06054b50;
constexpr std::uint32_t central_entry_signature = 0x02014b50;
constexpr std::uint32_t local_header_signature = 0x04034b50;
// Sizes of the fixed parts only. Variable fields follow them, so the place of whatever comes next
// is computed from the stored lengths.
constexpr std::size_t end_record_bytes = 22;
constexpr std::size_t central_entry_bytes = 46;
constexpr std::size_t local_header_bytes = 30;
// A field with all bits set means that the real value sits in a ZIP64 record, so it is refused and
// not used as a size, offset or count.
constexpr std::uint32_t zip64_marker = 0xFFFFFFFF;
constexpr std::uint16_t zip64_entry_count = 0xFFFF;
constexpr std::uint16_t flag_encrypted = 1u << 0;
constexpr std::uint16_t flag_utf8_name = 1u << 11;
constexpr std::uint8_t host_unix = 3;
constexpr std::uint32_t unix_file_type_mask = 0xF000;
constexpr std::uint32_t unix_symbolic_link = 0xA000;
constexpr std::uint32_t unix_owner_execute = 0100;
constexpr std::uint16_t method_stored = 0;
constexpr std::uint16_t method_deflate = 8;

// One accepted central directory entry. Method, CRC and sizes are taken from here; the local
// header supplies only its signature and two lengths.
struct Member {
    std::string name;  // UTF-8, backslashes turned into slashes
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_offset = 0;
    bool is_directory = false;
    bool executable = false;  // made on Unix with the owner-execute bit
};

// Needs two readable bytes at p. Building the value by shifts works for any host byte order and
// alignment: 34 12 gives 0x1234.
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned 32 bits first, because a promoted int shifted left by 24 could
// reach the sign bit.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// Feeding the running value back into zlib gives the same CRC as one call over the whole span. An
// empty span returns the starting value 0.
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    std::size_t done = 0;
    // zlib takes 32-bit lengths; members may be up to 2 GiB.
    while (done < bytes.size()) {
        // A span of 1.5 GiB takes two rounds, 1 GiB and then the remaining half.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        crc = ::crc32(crc, bytes.data() + done, static_cast<uInt>(chunk));
        done += chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

// Leaves buffer exactly size bytes long once allocated, whatever it held before. The memory is
// taken before the read, so callers bound size first.
bool read_at(std::ifstream& stream, std::uint64_t offset, std::uint64_t size,
             std::vector<std::uint8_t>& buffer) {
    buffer.assign(size, 0);
    // seekg fails while an earlier short read still has its fail bit set, so the state is cleared
    // first.
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(offset));
    if (stream.fail() || stream.bad()) return false;
    stream.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(size));
    return static_cast<std::uint64_t>(stream.gcount()) == size;
}

// Writes one to three bytes, enough for code points up to 0xFFFF, which covers the 16-bit table in
// cp437_to_utf8. 0x00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void append_utf8(std::string& text, std::uint32_t code_point) {
    if (code_point < 0x80) {
        text.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        text.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        text.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

// Used for names without the UTF-8 flag. Bytes below 0x80 pass through unchanged, NUL included,
// which name_escapes looks for later. The others index the table from 0x80: byte 0x82 picks entry
// 2, 0x00E9.
std::string cp437_to_utf8(std::string_view text) {
    static constexpr std::array<std::uint16_t, 128> upper_half = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
        0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
        0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
        0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
        0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
        0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
        0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
        0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
        0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
        0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
        0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        append_utf8(out, byte < 0x80 ? byte : upper_half[byte - 0x80]);
    }
    return out;
}

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates
// or code points above U+10FFFF.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        int extra = 0;
        std::uint32_t code_point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            code_point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code_point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code_point = lead & 0x07;
        } else {
            // Reached by continuation bytes, by C0 and C1, which could only start overlong forms,
            // and by F5 and above, which would exceed U+10FFFF.
            return false;
        }
        // The lead byte counts in what is left: a three-byte form with two bytes left has 2 <= 2
        // and is refused, so the loop below cannot read past the end.
        if (text.size() - i <= static_cast<std::size_t>(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code_point = (code_point << 6) | (next & 0x3F);
        }
        // Some bad values have a permitted lead byte: E0 80 80 decodes to 0, ED A0 80 to 0xD800
        // and F4 90 80 80 to 0x110000.
        if ((extra == 2 && code_point < 0x800) || (extra == 3 && code_point < 0x10000) ||
            (code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
            return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// The name with every byte outside printable ASCII written as \xNN, so a
// message naming a member with a broken name stays readable text.
std::string escaped_name(std::string_view name) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : name) {
        const auto byte = static_cast<std::uint8_t>(c);
        // The backslash is escaped too, so a backslash in the result can only be the start of an
        // escape.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out.push_back(c);
        } else {
            out += "\\x";
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0x0F]);
        }
    }
    return out;
}

// A NUL byte counts as an escape: the file system would see the name cut
// short there, so "good\0evil" would write good and "..\0/x" would climb out.
bool name_escapes(std::string_view name) {
    // The explicit length 2 keeps the NUL in the searched set; a view built from the literal alone
    // would end before it.
    if (name.empty() || name.front() == '/' ||
        name.find_first_of(std::string_view(":\0", 2)) != std::string_view::npos)
        return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = name.find('/', start);
        const std::string_view part =
            name.substr(start, at == std::string_view::npos ? at : at - start);
        // Only a whole component counts: a/../b is refused even though it stays inside, while a..b
        // passes.
        if (part == "..") return true;
        if (at == std::string_view::npos) return false;
        start = at + 1;
    }
}

// On false, members may already hold the entries accepted before the bad one, so the caller must
// not use them.
bool central_directory(std::ifstream& stream, std::uint64_t file_size, std::vector<Member>& members,
                       std::string& error) {
    if (file_size < end_record_bytes) {
        error = "not a ZIP archive (too small)";
        return false;
    }
    // A comment of variable length may follow the end record, so its position is not known in
    // advance and the tail has to be searched.
    const std::uint64_t tail_size = std::min(file_size, update_engine_settings::zip_tail_bytes);
    std::vector<std::uint8_t> tail;
    if (!read_at(stream, file_size - tail_size, tail_size, tail)) {
        error = "not a ZIP archive (too small)";
        return false;
    }
    std::int64_t record = -1;
    // Starts at the last place where a full record fits, so the field reads below stay inside
    // tail. The signature nearest the end wins. The index is signed because it must reach -1 to
    // end the loop.
    for (std::int64_t at = static_cast<std::int64_t>(tail_size - end_record_bytes); at >= 0; --at) {
        if (le32(tail.data() + at) == end_record_signature) {
            record = at;
            break;
        }
    }
    if (record < 0) {
        error = "not a ZIP archive (no end-of-central-directory record)";
        return false;
    }
    const std::uint8_t* end = tail.data() + record;
    const std::uint16_t entry_count = le16(end + 10);
    const std::uint64_t directory_size = le32(end + 12);
    const std::uint64_t directory_offset = le32(end + 16);
    if (entry_count == zip64_entry_count || directory_offset == zip64_marker) {
        error = "ZIP64 archives are not supported (keep packages below 4 GB and 65535 files)";
        return false;
    }
    // Both values come from 32-bit fields, so the 64-bit sum cannot wrap. This test also keeps the
    // directory buffer no larger than the file.
    if (file_size < directory_offset + directory_size) {
        error = "corrupt ZIP central directory";
        return false;
    }
    std::vector<std::uint8_t> directory;
    if (!read_at(stream, directory_offset, directory_size, directory)) {
        error = "cannot read the ZIP central directory";
        return false;
    }

    std::size_t at = 0;
    for (std::uint32_t entry = 0; entry < entry_count; ++entry) {
        // The entry_bytes test below lets at advance by no more than what is left, so this
        // subtraction cannot wrap.
        const std::size_t left = directory.size() - at;
        const std::uint8_t* p = directory.data() + at;
        if (left < central_entry_bytes || le32(p) != central_entry_signature) {
            error = "corrupt ZIP central directory entry";
            return false;
        }
        const std::size_t name_length = le16(p + 28);
        // An 8-byte name, 24 bytes of extra field and no comment put the next entry 46 + 8 + 24 =
        // 78 bytes further on.
        const std::size_t entry_bytes =
            central_entry_bytes + name_length + le16(p + 30) + le16(p + 32);
        if (entry_bytes > left) {
            error = "corrupt ZIP central directory entry";
            return false;
        }
        const std::uint8_t made_by_host = p[5];
        const std::uint16_t flags = le16(p + 8);
        if ((flags & flag_encrypted) != 0) {
            error = "encrypted ZIP members are not supported";
            return false;
        }
        Member member;
        member.method = le16(p + 10);
        member.crc = le32(p + 16);
        member.compressed_size = le32(p + 20);
        member.uncompressed_size = le32(p + 24);
        member.local_offset = le32(p + 42);
        if (member.compressed_size == zip64_marker || member.uncompressed_size == zip64_marker ||
            member.local_offset == zip64_marker) {
            error = "ZIP64 members are not supported";
            return false;
        }
        const std::string_view raw_name(reinterpret_cast<const char*>(p + central_entry_bytes),
                                        name_length);
        if ((flags & flag_utf8_name) != 0) {
            if (!valid_utf8(raw_name)) {
                error = "ZIP member name is not valid UTF-8: " + escaped_name(raw_name);
                return false;
            }
            member.name = std::string(raw_name);
        } else {
            member.name = cp437_to_utf8(raw_name);
        }
        // Unix archivers keep the file mode in the upper half of the external attributes:
        // 0x81ED0000 gives 0x81ED, a regular file with mode 0755.
        const std::uint32_t mode = le32(p + 38) >> 16;
        if (made_by_host == host_unix && (mode & unix_file_type_mask) == unix_symbolic_link) {
            error = "ZIP member is a symbolic link: " + member.name;
            return false;
        }
        member.executable = made_by_host == host_unix && (mode & unix_owner_execute) != 0;
        // Both separators are tested because backslashes are still in place here. back() needs a
        // non-empty name; an empty one is refused by name_escapes below.
        member.is_directory =
            !member.name.empty() && (member.name.back() == '/' || member.name.back() == '\\');
        // Must run before name_escapes, which splits on slashes only and would take a name with
        // backslashes as a single component. Multi-byte UTF-8 never contains a backslash byte, so
        // other characters stay whole.
        for (char& c : member.name) {
            if (c == '\\') c = '/';
        }
        if (name_escapes(member.name)) {
            const bool has_nul = member.name.find('\0') != std::string::npos;
            error = "ZIP member escapes the destination: " +
                    (has_nul ? escaped_name(member.name) : member.name);
            return false;
        }
        if (member.uncompressed_size > update_engine_settings::zip_max_member_bytes) {
            error = "ZIP member is too large: " + member.name;
            return false;
        }
        members.push_back(std::move(member));
        at += entry_bytes;
    }
    return true;
}

// A failure to create the folders is not reported by itself; if the folder is missing, opening the
// file fails. An existing file is truncated, so of two members with one name the later stays.
bool write_member(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                  bool executable) {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing here flushes the buffer, so a late error such as a full disk shows in fail();
        // the destructor would drop it.
        out.close();
        if (out.fail()) return false;
    }
    if (executable) {
        // Execute where the new file is readable, as a Unix archiver does under the umask.
        struct stat info {};
        if (::stat(target.c_str(), &info) != 0) return false;
        // Starts from the bits the file has now: 0644 becomes 0755, 0640 becomes 0750 and 0600
        // becomes 0700.
        mode_t mode = info.st_mode & 07777;
        mode |= S_IXUSR;
        if (mode & S_IRGRP) mode |= S_IXGRP;
        if (mode & S_IROTH) mode |= S_IXOTH;
        if (::chmod(target.c_str(), mode) != 0) return false;
    }
    return true;
}

}  // namespace

bool extract_zip_archive(const std::filesystem::path& archive,
                         const std::filesystem::path& destination, std::string& error,
                         const ZipProgress& progress) {
    std::ifstream stream(archive, std::ios::binary);
    if (!stream) {
        error = "cannot open " + path_to_utf8(archive);
        return false;
    }
    std::error_code ec;
    const std::uintmax_t file_size = std::filesystem::file_size(archive, ec);
    if (ec) {
        error = "cannot read the size of " + path_to_utf8(archive);
        return false;
    }
    std::vector<Member> members;
    if (!central_directory(stream, file_size, members, error)) return false;

    // The entry count has 16 bits and the sizes 32, so this 64-bit sum cannot overflow.
    std::uint64_t total = 0;
    for (const Member& member : members)
        total += member.uncompressed_size;
    std::filesystem::create_directories(destination, ec);

    // Kept outside the loop so that their memory can be reused from one member to the next.
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> decoded;
    std::uint64_t done = 0;
    for (const Member& member : members) {
        const std::filesystem::path target = destination / path_from_utf8(member.name);
        // A directory entry ends here: its local header is not read and progress is not called.
        if (member.is_directory) {
            std::filesystem::create_directories(target, ec);
            continue;
        }
        if (!read_at(stream, member.local_offset, local_header_bytes, header) ||
            le32(header.data()) != local_header_signature) {
            error = "corrupt ZIP local header: " + member.name;
            return false;
        }
        // The local header's own lengths are used, since its extra field may differ from the
        // central one. An offset of 1000 with an 8-byte name and 28 extra bytes puts the data at
        // 1066.
        const std::uint64_t data_offset = member.local_offset + local_header_bytes +
                                          le16(header.data() + 26) + le16(header.data() + 28);
        // The range is tested before the read, so a false size cannot make read_at allocate more
        // than the file holds.
        if (file_size < data_offset + member.compressed_size ||
            !read_at(stream, data_offset, member.compressed_size, data)) {
            error = "truncated ZIP member: " + member.name;
            return false;
        }
        // Views data or decoded without copying, so it is valid only until the next member refills
        // them.
        std::span<const std::uint8_t> bytes;
        if (member.method == method_stored) {
            if (member.compressed_size != member.uncompressed_size) {
                error = "corrupt stored ZIP member: " + member.name;
                return false;
            }
            bytes = data;
        } else if (member.method == method_deflate) {
            std::string inflate_error;
            if (!inflate_raw(data, decoded, member.uncompressed_size, inflate_error)) {
                error = member.name + ": " + inflate_error;
                return false;
            }
            bytes = decoded;
        } else {
            error = "unsupported ZIP compression method " + std::to_string(member.method) + ": " +
                    member.name;
            return false;
        }
        // Compared before write_member, so a damaged member does not replace a file already at the
        // target.
        if (crc32_of(bytes) != member.crc) {
            error = "CRC mismatch in ZIP member: " + member.name;
            return false;
        }
        if (!write_member(target, bytes, member.executable)) {
            error = "cannot write " + path_to_utf8(target);
            return false;
        }
        // Counts decompressed bytes: files of 300 and 700 bytes report 300 and then 1000 of 1000.
        // A false from the last call still makes the extraction fail, with every file written.
        done += member.uncompressed_size;
        if (progress && !progress(done, total)) {
            error = "cancelled";
            return false;
        }
    }
    return true;
}

}  // namespace quarrion::updater
