/*
 * Turns JSON settings text into an UpdaterConfig and derives from that record the addresses for
 * manifests and releases. Text passes a nesting check, then the JSON parser, then a key-by-key
 * reader that starts from the defaults and overwrites a field once its value is accepted. Failures
 * have two grades: unacceptable content costs that one key and leaves a warning, while a wrong
 * type or broken syntax throws and costs the whole record. The endpoint builders paste channel and
 * repository into paths unescaped, so they rely on the validators having run.
 */
#include "updater/manifests/updater_config.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/json_nesting.h"
#include "updater/file_util.h"
#include "updater/manifests/update_manifest.h"

namespace quarrion::updater {
namespace {

using json = nlohmann::json;

// Raises an exception of the library's own family, so the handler in parse_updater_config catches
// it and the result is all defaults, not a warning about one key.
[[noreturn]] void throw_type_error(const json& value, const char* expected) {
    throw json::type_error::create(
        302, std::string("type must be ") + expected + ", but is " + value.type_name(), &value);
}

// The value as an unsigned integer of at most max; empty for negative values,
// fractions and values above max, which are refused rather than wrapped.
std::optional<std::uint64_t> unsigned_number(const json& value, std::uint64_t max,
                                             bool allow_boolean) {
    // Booleans count as 1 and 0 where the caller allows them; elsewhere they are a type error that
    // discards the record.
    if (value.is_boolean()) {
        if (!allow_boolean) throw_type_error(value, "number");
        return value.get<bool>() ? 1 : 0;
    }
    // Must come before the signed test: is_number_integer() is also true for unsigned values, and
    // reading one above the int64 range as signed would turn it negative.
    if (value.is_number_unsigned()) {
        const std::uint64_t v = value.get<std::uint64_t>();
        return v <= max ? std::optional(v) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        if (v < 0 || static_cast<std::uint64_t>(v) > max) return std::nullopt;
        return static_cast<std::uint64_t>(v);
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        if (!std::isfinite(v) || v < 0 || std::trunc(v) != v) return std::nullopt;
        // Integers too large for 64 bits arrive from the parser as doubles, so
        // 18446744073709551616 lands here. The 2^64 bound is tested before the cast because
        // converting an out-of-range double is undefined. 3e3 passes as 3000; 2.5 was refused
        // above.
        if (v >= std::ldexp(1.0, 64) || static_cast<std::uint64_t>(v) > max) return std::nullopt;
        return static_cast<std::uint64_t>(v);
    }
    throw_type_error(value, "number");
}

std::string number_warning(const char* key, const json& value) {
    return std::string("ignoring invalid ") + key + " '" + value.dump() + "'";
}

// Warnings share one string, so when several values are refused the last one read is reported.
UpdaterConfig read_config(std::string_view text, std::string& warning) {
    const json document = json::parse(text.begin(), text.end());
    // at() on anything but an object raises the library's own explanation.
    if (!document.is_object()) (void)document.at("enabled");
    UpdaterConfig config;
    // A key set to null still counts as present, so its get<>() throws instead of keeping the
    // default.
    const auto present = [&](const char* key) { return document.contains(key); };
    const auto read_string = [&](const char* key) { return document.at(key).get<std::string>(); };

    if (present("enabled")) config.enabled = document.at("enabled").get<bool>();
    if (present("manifest_url")) {
        std::string url = read_string("manifest_url");
        // An explicit empty string is accepted without a warning and means the same as leaving the
        // key out.
        if (url.empty() || acceptable_url(url)) {
            config.manifest_url = std::move(url);
        } else {
            warning = "ignoring manifest_url: only https (or a localhost test server) is allowed";
        }
    }
    if (present("channel")) {
        std::string channel = read_string("channel");
        if (valid_channel(channel)) {
            config.channel = std::move(channel);
        } else {
            warning = "ignoring invalid channel '" + channel + "'";
        }
    }
    if (present("check_timeout_ms")) {
        const json& value = document.at("check_timeout_ms");
        if (auto v = unsigned_number(value, std::numeric_limits<std::uint32_t>::max(), true)) {
            // Pulled to the nearest limit without a warning. The clamp runs in 64 bits, before the
            // narrowing cast.
            config.check_timeout_ms = static_cast<std::uint32_t>(
                std::clamp<std::uint64_t>(*v, update_engine_settings::min_check_timeout_ms,
                                          update_engine_settings::max_check_timeout_ms));
        } else {
            warning = number_warning("check_timeout_ms", value);
        }
    }
    if (present("large_update_bytes")) {
        const json& value = document.at("large_update_bytes");
        // No clamp here, as the full 64-bit range is valid. Unlike the other two numbers, a
        // boolean is a type error.
        if (auto v = unsigned_number(value, std::numeric_limits<std::uint64_t>::max(), false)) {
            config.large_update_bytes = *v;
        } else {
            warning = number_warning("large_update_bytes", value);
        }
    }
    if (present("max_deferrals")) {
        const json& value = document.at("max_deferrals");
        if (auto v = unsigned_number(value, std::numeric_limits<std::uint32_t>::max(), true)) {
            config.max_deferrals = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(*v, update_engine_settings::max_max_deferrals));
        } else {
            warning = number_warning("max_deferrals", value);
        }
    }
    if (present("github_fallback"))
        config.github_fallback = document.at("github_fallback").get<bool>();
    if (present("repository")) {
        std::string repository = read_string("repository");
        // Unlike the two addresses, an empty repository is refused, because release_endpoint needs
        // a name to insert.
        if (valid_repository(repository)) {
            config.repository = std::move(repository);
        } else {
            warning = "ignoring invalid repository '" + repository + "'";
        }
    }
    if (present("include_prereleases")) {
        config.include_prereleases = document.at("include_prereleases").get<bool>();
    }
    if (present("api_url")) {
        std::string url = read_string("api_url");
        if (url.empty() || acceptable_url(url)) {
            config.api_url = std::move(url);
        } else {
            warning = "ignoring api_url: only https (or a localhost test server) is allowed";
        }
    }
    return config;
}

}  // namespace

UpdaterConfig parse_updater_config(std::string_view text, std::string& error) {
    // Runs before the parser, so text reported here never reaches json::parse.
    if (const auto fault = core::json_nesting_fault(text)) {
        error = "updater.json: " + *fault;
        return UpdaterConfig{};
    }
    // Kept apart from error until reading ends: if a later key throws, a warning gathered so far
    // is dropped and only the exception's message is reported.
    std::string warning;
    try {
        UpdaterConfig config = read_config(text, warning);
        if (!warning.empty()) error = std::move(warning);
        return config;
    } catch (const json::exception& e) {
        error = std::string("updater.json: ") + e.what();
        return UpdaterConfig{};
    }
}

UpdaterConfig load_updater_config(const std::filesystem::path& file) {
    std::string error;
    const std::optional<std::string> text = read_text_file(file, error);
    if (!text) return UpdaterConfig{};
    return parse_updater_config(*text, error);
}

bool valid_channel(std::string_view text) {
    if (text.empty() || text.size() > update_engine_settings::max_channel_length) return false;
    for (char c : text) {
        // The accepted set has no slash, dot or percent sign, so the channel stays a single path
        // segment in manifest_endpoint.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool valid_repository(std::string_view text) {
    if (text.empty()) return false;
    const std::size_t slash = text.find('/');
    // Needs text on both sides of the slash: "a/b" has it at 1 with size 3 and passes, while "a/"
    // has it at 1 with size 2 and fails.
    if (slash == std::string_view::npos || slash == 0 || slash == text.size() - 1) return false;
    if (text.find('/', slash + 1) != std::string_view::npos) return false;
    // Refused anywhere, even inside a name such as "a..b/c", so no segment can step up a folder in
    // the URL path.
    if (text.find("..") != std::string_view::npos) return false;
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '/';
        if (!ok) return false;
    }
    return true;
}

std::string manifest_endpoint(const UpdaterConfig& config) {
    if (!config.manifest_url.empty()) return config.manifest_url;
    // Covers a record filled in by hand, since read_config refuses an empty channel. With "beta"
    // the result ends in "/updates/beta.json".
    const std::string_view channel =
        config.channel.empty() ? update_engine_settings::default_channel : config.channel;
    return std::string(update_engine_settings::web_origin) + "/updates/" + std::string(channel) +
           ".json";
}

// A set api_url is returned as it stands, so repository and include_prereleases then have no
// effect. Otherwise GitHub's "/latest" answers with one release and skips prereleases, so
// including them needs the list form, which returns an array of at most 20 entries.
std::string release_endpoint(const UpdaterConfig& config) {
    if (!config.api_url.empty()) return config.api_url;
    return std::string(update_engine_settings::github_api_origin) + "/repos/" + config.repository +
           "/releases" + (config.include_prereleases ? "?per_page=20" : "/latest");
}

}  // namespace quarrion::updater
