// The update engine's own SHA-256, inflate and ZIP extraction next to their
// references in the same run on the same data: libsodium's SHA-256, zlib's
// inflate, and unzip on a generated archive of about 200 MiB. Prints MiB/s and
// the ratio (ours over the reference's time). Generates its data in the
// system's temporary folder and removes it afterwards. Arguments are ignored.
#include <sodium.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "updater/codecs/inflate.h"
#include "updater/codecs/sha256.h"
#include "updater/codecs/zip_archive.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t hash_bytes = 256u << 20;
constexpr std::size_t inflate_bytes = 128u << 20;
constexpr std::size_t zip_member_count = 128;
constexpr std::size_t zip_member_random_bytes = 1536u << 10;
constexpr std::size_t zip_member_text_bytes = 512u << 10;
constexpr int repetitions = 3;

using Clock = std::chrono::steady_clock;

// Owns a folder under the system's temporary path for the length of a scope. The early returns in
// main's ZIP block still remove the archive and whatever was extracted beside it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "update-engine-bench-XXXXXX").native();
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and
        // root can only be set after it succeeds.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        root = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when a file cannot be
        // removed.
        fs::remove_all(root, ec);
    }
    fs::path root;
};

// Builds compressible data by stringing randomly picked words together until exactly size bytes
// are there. The same seed gives the same bytes on every run.
std::vector<std::uint8_t> text_like(std::size_t size, unsigned seed) {
    static const char* words[] = {"voxel ",        "chunk ", "team ",  "block ", "spade ",
                                  "grenade ",      "map\n",  "the ",   "of ",    "and ",
                                  "{\"x\": 12}, ", "0.75 ",  "player "};
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        // The size is tested for every character too, so the last word may be cut short instead of
        // running past size.
        for (const char* c = words[random() % std::size(words)]; *c != 0 && bytes.size() < size;
             ++c) {
            bytes.push_back(static_cast<std::uint8_t>(*c));
        }
    }
    return bytes;
}

std::vector<std::uint8_t> random_bytes(std::size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::vector<std::uint8_t> bytes(size);
    // Each 64-bit draw fills eight bytes, lowest byte first, which gives the same data on hosts of
    // either byte order. A remainder of fewer than 8 bytes stays zero: a size of 20 would get 16
    // random bytes and 4 zeros.
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t v = random();
        for (int k = 0; k < 8; ++k)
            bytes[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    return bytes;
}

// Compresses data in a single call into a raw deflate stream, the form that ZIP members carry and
// that both inflate functions here read.
std::vector<std::uint8_t> deflate_raw(const std::vector<std::uint8_t>& data, int level) {
    z_stream stream{};
    // Negative window bits select raw deflate with a 32 KiB window and no zlib header or checksum.
    // zlib_inflate has to pass the same -15.
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for these settings, so one call with Z_FINISH has
    // room to reach the end of the stream.
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
    // Cuts the worst-case buffer down to the bytes produced, since callers take packed.size() as
    // the compressed length.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The reference decoder. The caller supplies the exact decompressed size, and the result is true
// only if the stream ends and yields that many bytes.
bool zlib_inflate(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out,
                  std::size_t size) {
    // Only the first of the repeated runs allocates and zeroes the buffer. In later runs the
    // vector already has this size, so the best time leaves that cost out.
    out.resize(size);
    z_stream stream{};
    inflateInit2(&stream, -15);
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    // Both tests are needed: a stream longer than size never reaches Z_STREAM_END, while a shorter
    // one ends normally with a smaller total_out.
    return status == Z_STREAM_END && stream.total_out == size;
}

// The best of a few runs, in seconds.
template <typename Run>
double best_seconds(Run run) {
    // Starts above any real duration so that the first run always replaces it.
    double best = 1e30;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// `aim`, when above 0, is the ratio the row must stay within.
void report(const char* what, std::size_t bytes, double ours, const char* reference_name,
            double reference, double aim = 0.0) {
    // Both throughputs come from the same byte count, while the ratio divides the times, so below
    // 1 means ours is faster. For 256 MiB in 0.5 s against 0.4 s the row shows 512 and 640 MiB/s
    // and a ratio of 1.25x.
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("%-22s ours %8.1f MiB/s   %-10s %8.1f MiB/s   ratio %.2fx", what, mib / ours,
                reference_name, mib / reference, ours / reference);
    // The aim is only printed; missing it does not change the exit status.
    if (aim > 0.0) std::printf(" (aim %.1fx)", aim);
    std::printf("\n");
}

// ZIP fields are little-endian, so the low byte goes first whatever the host's order. Bits above
// the sixteenth are dropped.
void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}

// Low half first, then high half: 0x04034b50 becomes the bytes 50 4b 03 04, which begin with
// \"PK\".
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// Writes a deflated archive and returns the total of the member sizes.
std::uint64_t write_archive(const fs::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The central directory is collected in memory while the members are written, because it has
    // to follow the last of them in the file.
    std::string directory;
    std::uint64_t offset = 0;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < zip_member_count; ++i) {
        // The member number is the seed, so members differ from each other but the archive's
        // contents repeat from run to run.
        std::vector<std::uint8_t> data =
            random_bytes(zip_member_random_bytes, static_cast<unsigned>(i));
        const auto text = text_like(zip_member_text_bytes, static_cast<unsigned>(i));
        data.insert(data.end(), text.begin(), text.end());
        const auto packed = deflate_raw(data, 6);
        // ZIP stores the CRC of the uncompressed bytes, so it is taken from data and not from
        // packed.
        const auto crc =
            static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));
        const std::string name = "pkg/data/member-" + std::to_string(i) + ".bin";
        std::string header;
        // Local file header: signature, version needed (2.0), flags, method 8 for deflate, time
        // and date, CRC, both sizes, then the name and extra lengths. The sizes are known
        // beforehand, so no flag for a trailing data descriptor is needed.
        put32(header, 0x04034b50);
        put16(header, 20);
        put16(header, 0);
        put16(header, 8);
        put32(header, 0);
        put32(header, crc);
        put32(header, static_cast<std::uint32_t>(packed.size()));
        put32(header, static_cast<std::uint32_t>(data.size()));
        put16(header, static_cast<std::uint32_t>(name.size()));
        put16(header, 0);
        header += name;
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        out.write(reinterpret_cast<const char*>(packed.data()),
                  static_cast<std::streamsize>(packed.size()));

        // The directory entry repeats the CRC, sizes and name of the local header. The two must
        // agree, so change them together.
        put32(directory, 0x02014b50);
        // The high byte 3 marks a Unix host, which is what lets a reader take the upper half of
        // the external attributes as a file mode.
        put16(directory, 0x031E);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 8);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, static_cast<std::uint32_t>(packed.size()));
        put32(directory, static_cast<std::uint32_t>(data.size()));
        put16(directory, static_cast<std::uint32_t>(name.size()));
        put32(directory, 0);  // extra and comment lengths
        put32(directory, 0);  // disk and internal attributes
        // A regular file with mode 0644, placed in the upper 16 bits where Unix modes belong.
        put32(directory, 0100644u << 16);
        // Points at this member's local header, so it must be stored before offset moves on below.
        put32(directory, static_cast<std::uint32_t>(offset));
        directory += name;
        // Has to grow by exactly the bytes written for the member, as the next entry and the end
        // record both rely on it. The totals here stay far below the 4 GiB at which 32-bit fields
        // would need ZIP64.
        offset += header.size() + packed.size();
        total += data.size();
    }
    std::string end;
    // End record: signature, two disk numbers written as one zero, the entry count for this disk
    // and overall, then the directory's size and position. After the loop, offset is where the
    // directory starts.
    put32(end, 0x06054b50);
    put32(end, 0);
    put16(end, static_cast<std::uint32_t>(zip_member_count));
    put16(end, static_cast<std::uint32_t>(zip_member_count));
    put32(end, static_cast<std::uint32_t>(directory.size()));
    put32(end, static_cast<std::uint32_t>(offset));
    put16(end, 0);
    out.write(directory.data(), static_cast<std::streamsize>(directory.size()));
    out.write(end.data(), static_cast<std::streamsize>(end.size()));
    return total;
}

// Returns unzip's exit status, or -1 if the shell did not exit normally. The time measured around
// it includes starting a shell and a process.
int run_unzip(const fs::path& archive, const fs::path& destination) {
    // -q silences the listing and -o overwrites without a prompt, which would otherwise stall the
    // run.
    const std::string command =
        "unzip -qo '" + archive.string() + "' -d '" + destination.string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main() {
    // A negative result means libsodium could not be initialised; 0 and 1 (already initialised)
    // are both fine.
    if (sodium_init() < 0) return 1;

    {
        const auto data = random_bytes(hash_bytes, 1);
        std::string ours_digest;
        std::string reference_digest;
        // The digest is kept outside the lambda so that it can be compared after timing; a fast
        // but wrong hash must not produce a row.
        const double ours = best_seconds([&] {
            quarrion::updater::Sha256 hasher;
            hasher.update(data);
            ours_digest = quarrion::updater::to_hex(hasher.finish());
        });
        const double reference = best_seconds([&] {
            unsigned char digest[crypto_hash_sha256_BYTES];
            crypto_hash_sha256(digest, data.data(), data.size());
            reference_digest = quarrion::updater::to_hex(digest);
        });
        if (ours_digest != reference_digest) {
            std::fprintf(stderr, "SHA-256 digests differ\n");
            return 1;
        }
        report("SHA-256 (256 MiB)", data.size(), ours, "libsodium", reference);
    }

    // The random input is a quarter of the text's size, 32 MiB. Both are generated before any
    // timing starts.
    for (const auto& [label, data] :
         {std::pair{"inflate text (128 MiB)", text_like(inflate_bytes, 2)},
          std::pair{"inflate random", random_bytes(inflate_bytes / 4, 3)}}) {
        const auto packed = deflate_raw(data, 6);
        std::vector<std::uint8_t> ours_out;
        std::vector<std::uint8_t> reference_out;
        std::string error;
        bool ok = true;
        const double ours = best_seconds([&] {
            // Testing ok first skips the remaining runs after a failure, so error keeps the
            // message of the run that failed.
            ok = ok && quarrion::updater::inflate_raw(packed, ours_out, data.size(), error);
        });
        const double reference =
            best_seconds([&] { ok = ok && zlib_inflate(packed, reference_out, data.size()); });
        // Comparing with the original data catches a decoder that reports success but writes wrong
        // bytes.
        if (!ok || ours_out != data || reference_out != data) {
            std::fprintf(stderr, "inflate results differ: %s\n", error.c_str());
            return 1;
        }
        // Random data deflates to stored blocks, which are copies.
        const bool stored = std::string_view(label) == "inflate random";
        report(label, data.size(), ours, "zlib", reference, stored ? 2.0 : 0.0);
    }

    {
        TempFolder temp;
        const fs::path archive = temp.root / "package.zip";
        const std::uint64_t total = write_archive(archive);
        std::printf("archive: %.1f MiB holding %.1f MiB in %zu members\n",
                    static_cast<double>(fs::file_size(archive)) / (1024.0 * 1024.0),
                    static_cast<double>(total) / (1024.0 * 1024.0), zip_member_count);
        // Shared by both measurements, so each extraction gets a folder of its own: ours-0 to
        // ours-2, then unzip-3 to unzip-5.
        int round = 0;
        bool ok = true;
        const double ours = best_seconds([&] {
            const fs::path destination = temp.root / ("ours-" + std::to_string(round++));
            std::string error;
            if (!quarrion::updater::extract_zip_archive(archive, destination, error)) {
                std::fprintf(stderr, "extraction failed: %s\n", error.c_str());
                ok = false;
            }
            std::error_code ec;
            // Removing the extracted tree falls inside the timed run. The unzip measurement does
            // the same, so both sides carry that cost.
            fs::remove_all(destination, ec);
        });
        const double reference = best_seconds([&] {
            const fs::path destination = temp.root / ("unzip-" + std::to_string(round++));
            if (run_unzip(archive, destination) != 0) ok = false;
            std::error_code ec;
            fs::remove_all(destination, ec);
        });
        if (!ok) return 1;
        // Throughput is counted on the 256 MiB of extracted data, not on the size of the archive.
        report("ZIP extraction", total, ours, "unzip", reference);
    }
    return 0;
}
