#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace quarrion::updater {

// Called after each regular file has been written, with the bytes done and
// the bytes in all; false stops the extraction with the error "cancelled".
using ZipProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Unpacks a single-disk, unencrypted, non-ZIP64 archive whose members are
// stored or deflated into destination (created with its parents). The whole
// central directory is checked before anything is written, so an unsafe name,
// a link or an oversized member writes nothing. Members written before a later
// failure stay in place. On failure error holds one message; on success it is
// untouched. Runs on the caller's thread.
bool extract_zip_archive(const std::filesystem::path& archive,
                         const std::filesystem::path& destination, std::string& error,
                         const ZipProgress& progress = {});

}  // namespace quarrion::updater
