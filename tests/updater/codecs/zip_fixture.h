/*
 * Builds a complete ZIP archive in memory and returns its bytes as a string. One pass over the
 * entries appends each local header and its data to the output, and collects the matching central
 * directory records in a second string. That directory and the end record follow once all the
 * offsets are known. Values come from the entries unless an override is set, so a test can falsify
 * one field and leave the rest consistent.
 */
#pragma once
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/updater/codecs/deflate_fixture.h"

namespace quarrion::updater::fixtures {

// A small ZIP writer for fixtures, able to write the malformed entries the
// reader must refuse. Every override is written as given.
struct ZipEntry {
    std::string name;  // raw name bytes
    std::string data;  // uncompressed content
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint16_t made_by = 0x031E;  // Unix, version 3.0
    // The Unix mode sits in the upper half: a regular file with 0644.
    std::uint32_t external = 0100644u << 16;
    // An absent override means the value is computed from the data. A CRC or size override goes
    // into both the local header and the directory record; local_offset goes into the directory
    // alone.
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> compressed_size;
    std::optional<std::uint32_t> uncompressed_size;
    std::optional<std::uint32_t> local_offset;
    std::optional<std::vector<std::uint8_t>>
        raw_data;  // stored as member data instead of encoding data
};

// Writes the low byte first, as ZIP requires, and drops everything above 16 bits: 0x1234 becomes
// 34 12.
inline void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}

inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

inline std::uint32_t crc_of(const std::string& data) {
    return static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Overrides for the end record; the real directory keeps its place and size whatever these say.
struct ZipOptions {
    std::optional<std::uint16_t> entry_count;
    std::optional<std::uint32_t> directory_offset;
    std::optional<std::uint32_t> directory_size;
    std::string comment;
};

inline std::string make_zip(const std::vector<ZipEntry>& entries, const ZipOptions& options = {}) {
    std::string out;
    std::string directory;
    for (const ZipEntry& e : entries) {
        std::string stored;
        // Tests whether the vector is present, not whether it holds bytes: an empty one writes a
        // member without data.
        if (e.raw_data) {
            stored.assign(e.raw_data->begin(), e.raw_data->end());
        } else if (e.method == 8) {
            const auto deflated =
                zlib_deflate_raw(std::vector<std::uint8_t>(e.data.begin(), e.data.end()));
            stored.assign(deflated.begin(), deflated.end());
        } else {
            stored = e.data;
        }
        // Taken from the uncompressed content even when raw_data replaces the stored bytes, so the
        // two can disagree.
        const std::uint32_t crc = e.crc.value_or(crc_of(e.data));
        const std::uint32_t csize =
            e.compressed_size.value_or(static_cast<std::uint32_t>(stored.size()));
        const std::uint32_t usize =
            e.uncompressed_size.value_or(static_cast<std::uint32_t>(e.data.size()));
        // Must be read before the header below is appended, while the output still ends where this
        // member begins.
        const std::uint32_t offset =
            e.local_offset.value_or(static_cast<std::uint32_t>(out.size()));

        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, e.flags);
        put16(out, e.method);
        put32(out, 0);  // time and date
        put32(out, crc);
        put32(out, csize);
        put32(out, usize);
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        // The directory record declares no extra field, so the lengths differ: a reader must use
        // those of the local header to find where the data starts.
        put16(out, 4);  // extra field length
        out += e.name;
        put32(out, 0xCAFE0000);  // an unknown extra field of no data
        out += stored;

        put32(directory, 0x02014b50);
        put16(directory, e.made_by);
        put16(directory, 20);
        put16(directory, e.flags);
        put16(directory, e.method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, csize);
        put32(directory, usize);
        put16(directory, static_cast<std::uint32_t>(e.name.size()));
        put16(directory, 0);  // extra
        put16(directory, 3);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, e.external);
        put32(directory, offset);
        directory += e.name;
        // These are the three comment bytes announced above. A reader has to skip them to reach
        // the next record.
        directory += "c!c";
    }
    // Taken before the directory is appended, so it is where the directory starts.
    const std::uint32_t directory_offset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    const std::uint16_t count =
        options.entry_count.value_or(static_cast<std::uint16_t>(entries.size()));
    // The format holds the count twice, for this disk and for the whole archive; an override
    // changes both.
    put16(out, count);
    put16(out, count);
    put32(out, options.directory_size.value_or(static_cast<std::uint32_t>(directory.size())));
    put32(out, options.directory_offset.value_or(directory_offset));
    // The length field has 16 bits, so a comment may have at most 65535 bytes.
    put16(out, static_cast<std::uint32_t>(options.comment.size()));
    out += options.comment;
    return out;
}

}  // namespace quarrion::updater::fixtures
