#include "assets/asset_manifest.h"

#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "assets/asset_install_detail.h"
#include "assets/asset_limits.h"
#include "assets/asset_paths.h"
#include "core/json_nesting.h"

namespace quarrion::assets {

namespace detail {

// The two Japanese fonts that ship with the retail game beside the manifest
// files. Their digests are those of the exact font files; the build machine
// has no copy of them, so these all-zero digests match no file and the install
// skips both fonts until the real digests are filled in.
const std::array<AssetManifestEntry, 2> optional_language_fonts = {{
    {"fonts/Gen_Shin_Gothic_Monospace_Bold.ttf", 4'952'384,
     "0000000000000000000000000000000000000000000000000000000000000000"},
    {"fonts/NotoSansJP-SemiBold.ttf", 5'726'852,
     "0000000000000000000000000000000000000000000000000000000000000000"},
}};

}  // namespace detail

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view schema_message = "asset manifest has an unsupported or malformed schema";

AssetManifestLoadResult failure(std::string message) {
    return {std::nullopt, std::move(message)};
}

// A manifest path must stay below the asset root: relative, without
// backslashes, and made of real names only. A NUL byte would end the name the
// file system sees early, so the file acted on would not be the one named.
bool path_is_safe(const std::string& text) {
    if (text.find_first_of(std::string_view("\\\0", 2)) != std::string::npos) return false;
    if (text.empty()) return false;
    const fs::path path(text);
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
    for (const fs::path& component : path) {
        const std::string& name = component.native();
        if (name.empty() || name == "." || name == "..") return false;
    }
    return true;
}

bool is_sha256_text(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Only the integer 1 is accepted. Booleans and fractions are refused; a value
// of another JSON type is handed to the library's conversion, whose type error
// names it.
bool schema_is_supported(const json& document) {
    const auto found = document.find("schema");
    if (found == document.end()) return false;
    const json& schema = *found;
    if (schema.is_boolean() || schema.is_number_float()) return false;
    if (schema.is_number_unsigned()) return schema.get<std::uint64_t>() == 1;
    if (schema.is_number_integer()) return schema.get<std::int64_t>() == 1;
    return schema.get<int>() == 1;
}

AssetManifestLoadResult read_manifest_document(const json& document) {
    if (!document.is_object()) return failure(std::string(schema_message));
    if (!schema_is_supported(document)) return failure(std::string(schema_message));

    const auto files = document.find("files");
    if (files == document.end() || !files->is_array()) return failure(std::string(schema_message));
    const auto file_count = document.find("file_count");
    if (file_count == document.end() || !file_count->is_number_unsigned())
        return failure(std::string(schema_message));
    const auto total_bytes = document.find("total_bytes");
    if (total_bytes == document.end() || !total_bytes->is_number_unsigned())
        return failure(std::string(schema_message));

    const std::uint64_t count = file_count->get<std::uint64_t>();
    if (count != files->size() || count > asset_limits::max_manifest_entries)
        return failure("asset manifest file count is inconsistent");

    AssetManifest manifest;
    manifest.files.reserve(static_cast<std::size_t>(count));
    std::set<std::string> seen;
    std::uint64_t running_total = 0;

    for (const json& element : *files) {
        const auto path = element.is_object() ? element.find("path") : element.end();
        if (!element.is_object() || path == element.end() || !path->is_string())
            return failure("asset manifest contains a malformed file entry");
        const auto size = element.find("size");
        if (size == element.end() || !size->is_number_unsigned())
            return failure("asset manifest contains a malformed file entry");
        const auto sha256 = element.find("sha256");
        if (sha256 == element.end() || !sha256->is_string())
            return failure("asset manifest contains a malformed file entry");

        const std::string& path_text = path->get_ref<const std::string&>();
        if (!path_is_safe(path_text))
            return failure("asset manifest contains an unsafe path: " + path_text);
        if (!seen.insert(detail::lowercase_ascii(path_text)).second)
            return failure("asset manifest contains a case-insensitive duplicate: " + path_text);

        const std::uint64_t bytes = size->get<std::uint64_t>();
        std::string digest = detail::lowercase_ascii(sha256->get<std::string>());
        if (!is_sha256_text(digest))
            return failure("asset manifest contains invalid size or hash data");
        if (bytes > std::numeric_limits<std::uint64_t>::max() - running_total)
            return failure("asset manifest contains invalid size or hash data");
        running_total += bytes;

        manifest.files.push_back({fs::path(path_text), bytes, std::move(digest)});
    }

    if (total_bytes->get<std::uint64_t>() != running_total)
        return failure("asset manifest total byte count is inconsistent");
    manifest.total_bytes = running_total;
    return {std::move(manifest), {}};
}

}  // namespace

AssetManifestLoadResult load_asset_manifest(const fs::path& file) {
    try {
        std::error_code ec;
        // A folder opens as a stream on this host but reads as nothing; it is
        // no manifest file.
        if (fs::is_directory(file, ec))
            return failure("cannot open asset manifest: " + detail::path_text(file));
        std::ifstream in(file, std::ios::binary);
        if (!in) return failure("cannot open asset manifest: " + detail::path_text(file));
        std::string text;
        std::array<char, 1 << 16> block;
        while (in.read(block.data(), block.size()) || in.gcount() > 0)
            text.append(block.data(), static_cast<std::size_t>(in.gcount()));
        if (in.bad()) return failure("cannot read asset manifest: " + detail::path_text(file));
        if (const auto fault = core::json_nesting_fault(text)) throw std::runtime_error(*fault);
        json document;
        // Stream extraction reads the first JSON value only (text after it is
        // ignored) and skips a leading UTF-8 byte-order mark.
        std::istringstream(text) >> document;
        return read_manifest_document(document);
    } catch (const std::exception& e) {
        return failure(std::string("asset manifest loading failed: ") + e.what());
    } catch (...) {
        return failure("asset manifest loading failed with an unknown exception");
    }
}

}  // namespace quarrion::assets
