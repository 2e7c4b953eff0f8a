/*
 * Turns untrusted manifest text into a checked UpdateManifest, or into one error message. The text
 * passes a nesting check, the JSON parser, the header checks, read_component for each component
 * and finally find_overlap, which needs the complete list. Broken rules are reported as an empty
 * result with a message, while missing keys and wrong JSON types throw and are caught in
 * parse_update_manifest. One bad component refuses the whole manifest, so callers never get a
 * partial one.
 */
#include "updater/manifests/update_manifest.h"

#include <curl/curl.h>

#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/ascii_case.h"
#include "core/json_nesting.h"
#include "updater/codecs/sha256.h"
#include "updater/update_engine_settings.h"
#include "updater/versions/semantic_version.h"
#include "updater/versions/version_constraint.h"

namespace quarrion::updater {
namespace {

using json = nlohmann::json;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (core::ascii_lower(a[i]) != core::ascii_lower(b[i])) return false;
    }
    return true;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// Uppercase, dots and separators are all refused, so a name cannot contain a parent step or differ
// from another name only by case.
bool valid_component_name(std::string_view name) {
    if (name.empty() || name.size() > update_engine_settings::max_component_name_length)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Every name below becomes part of a path, where a NUL byte would cut it
// short; each of them refuses one.
bool valid_package_name(std::string_view package) {
    // The explicit length keeps the NUL in the set. Built from the literal alone, the view would
    // end before it.
    constexpr std::string_view refused("/\\:\0", 4);
    return !package.empty() && package.find_first_of(refused) == std::string_view::npos;
}

// Steps between "/" and backslash separators, empty steps included.
std::vector<std::string_view> path_steps(std::string_view path) {
    // The list has at least one step even for an empty path, and a//b gives a, an empty step and
    // b. Callers may therefore use front() without a check.
    std::vector<std::string_view> steps;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = path.find_first_of("/\\", start);
        if (at == std::string_view::npos) {
            steps.push_back(path.substr(start));
            return steps;
        }
        steps.push_back(path.substr(start, at - start));
        start = at + 1;
    }
}

bool valid_root(std::string_view root) {
    if (root.empty()) return true;
    if (root.front() == '/' || root.front() == '\\') return false;
    // A colon is refused because a drive prefix such as C:folder has no leading separator and
    // would pass the test above.
    if (root.find(':') != std::string_view::npos || root.find('\0') != std::string_view::npos)
        return false;
    for (std::string_view step : path_steps(root)) {
        // Whole steps are compared, so a name like a..b is allowed. A single dot is fine here,
        // unlike in safe_relative.
        if (step == "..") return false;
    }
    return true;
}

bool safe_relative(std::string_view path, bool allow_empty) {
    // The caller decides about empty paths: a target may be empty, a list entry may not.
    if (path.empty()) return allow_empty;
    if (path.front() == '/' || path.front() == '\\') return false;
    if (path.find(':') != std::string_view::npos || path.find('\0') != std::string_view::npos)
        return false;
    const std::vector<std::string_view> steps = path_steps(path);
    for (std::string_view step : steps) {
        if (step == "." || step == "..") return false;
    }
    // The updater keeps its own files, such as state.json, in update/. Only the first step counts:
    // Update/x is refused and data/update is accepted. Refusing dot steps above ensures that the
    // first step is a real name.
    return !equal_ignoring_case(steps.front(), "update");
}

// Whether path is folder or lies below it; only "/" separates here.
bool within(std::string_view path, std::string_view folder) {
    if (folder.empty() || folder.size() > path.size()) return false;
    if (!equal_ignoring_case(path.substr(0, folder.size()), folder)) return false;
    // The next character must be a separator, so assets/client lies within assets but assets2 does
    // not.
    return path.size() == folder.size() || path[folder.size()] == '/';
}

// Raises the JSON library's own type error, so a wrong type found here is reported the same way as
// one found by get().
[[noreturn]] void throw_not_a_number(const json& value) {
    throw json::type_error::create(
        302, std::string("type must be number, but is ") + value.type_name(), &value);
}

// The integral value of a JSON number when it lies within [low, high]; empty
// for fractions and values out of range, so nothing is converted out of range.
template <typename Integer>
std::optional<Integer> integral_number(const json& value) {
    constexpr Integer low = std::numeric_limits<Integer>::min();
    constexpr Integer high = std::numeric_limits<Integer>::max();
    // A boolean counts as 0 or 1. A caller that must not accept one has to test before the call,
    // as read_component does for size.
    if (value.is_boolean()) return static_cast<Integer>(value.get<bool>() ? 1 : 0);
    // This test must come before the signed one, because is_number_integer is also true for
    // unsigned values, and those above the signed 64-bit maximum would be misread there.
    if (value.is_number_unsigned()) {
        const std::uint64_t v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(high)) return std::nullopt;
        return static_cast<Integer>(v);
    }
    if (value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        // Negative values are turned away for unsigned targets first. The upper bound is then
        // compared as unsigned, which is valid only because v is positive there.
        if (v < 0 && !std::numeric_limits<Integer>::is_signed) return std::nullopt;
        if (v < 0 && v < static_cast<std::int64_t>(low)) return std::nullopt;
        if (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(high))
            return std::nullopt;
        return static_cast<Integer>(v);
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // Whole numbers written as floats are accepted: 1e3 gives 1000, while 1.5 is refused.
        if (!std::isfinite(v) || std::trunc(v) != v) return std::nullopt;
        // 2^64 and 2^63 are exact doubles; a value at or above them does not fit.
        const double limit = std::ldexp(1.0, std::numeric_limits<Integer>::digits);
        // Converting an out-of-range double is undefined behaviour, so the range is checked before
        // the cast. For a 32-bit signed target the limit is 2147483648, and 2147483647.0 still
        // passes. Comparing with the limit avoids the 64-bit maximum, which a double would round
        // up.
        if (v >= limit || v < static_cast<double>(low)) return std::nullopt;
        return static_cast<Integer>(v);
    }
    throw_not_a_number(value);
}

std::string read_string(const json& object, const char* key, std::string fallback = {}) {
    // Only an absent key gives the fallback. A key that is present with another type, null
    // included, throws.
    if (!object.contains(key)) return fallback;
    return object.at(key).get<std::string>();
}

bool read_bool(const json& object, const char* key) {
    if (!object.contains(key)) return false;
    return object.at(key).get<bool>();
}

// Iterating a value: an array gives its elements, a single string itself,
// null nothing and an object its values; every element must be a string.
std::vector<std::string> string_list(const json& value) {
    std::vector<std::string> list;
    for (const json& element : value)
        list.push_back(element.get<std::string>());
    return list;
}

// An empty list is returned both for an absent key and for a bad entry, so the caller has to look
// at error to tell them apart.
std::vector<std::string> path_list(const json& component, const char* key, std::string& error) {
    if (!component.is_object() || !component.contains(key)) return {};
    std::vector<std::string> list = string_list(component.at(key));
    for (const std::string& entry : list) {
        if (!safe_relative(entry, false)) {
            error = std::string(key) + " entry is not a safe relative path: " + entry;
            return {};
        }
    }
    return list;
}

std::optional<ComponentRelease> read_component(const std::string& name, const json& entry,
                                               std::string& error) {
    ComponentRelease release;
    release.name = name;
    if (!valid_component_name(name)) {
        error = "invalid component name '" + name + "'";
        return std::nullopt;
    }
    // at() throws when the key is missing, which is how the mandatory fields are enforced.
    // Optional fields go through read_string, read_bool or contains.
    release.version = entry.at("version").get<std::string>();
    if (!parse_version(release.version)) {
        error = name + ": version is not semver: " + release.version;
        return std::nullopt;
    }
    release.package = entry.at("package").get<std::string>();
    if (!valid_package_name(release.package)) {
        error = name + ": package must be a plain file name";
        return std::nullopt;
    }
    release.urls = string_list(entry.at("urls"));
    if (release.urls.empty()) {
        error = name + ": urls must list at least one mirror";
        return std::nullopt;
    }
    // A single unacceptable mirror refuses the component, even when the others are fine.
    for (const std::string& url : release.urls) {
        if (!acceptable_url(url)) {
            error = name + ": mirror URL must use https: " + url;
            return std::nullopt;
        }
    }
    const json& size = entry.at("size");
    // Rejects booleans and strings as type errors before integral_number could read true as a size
    // of 1.
    if (!size.is_number()) throw_not_a_number(size);
    const std::optional<std::uint64_t> size_value = integral_number<std::uint64_t>(size);
    if (!size_value || *size_value == 0) {
        error = name + ": size must be the package size in bytes";
        return std::nullopt;
    }
    release.size = *size_value;
    release.sha256 = entry.at("sha256").get<std::string>();
    if (!is_sha256_hex(release.sha256)) {
        error = name + ": sha256 must be 64 hex digits";
        return std::nullopt;
    }
    // Done after validation, so the rest of the program sees the digest in one spelling.
    for (char& c : release.sha256)
        c = core::ascii_lower(c);
    release.root = read_string(entry, "root");
    if (!valid_root(release.root)) {
        error = name + ": root must be a relative path inside the archive";
        return std::nullopt;
    }
    // An absent target and an empty one differ: a server component without the key goes to server,
    // while an explicit empty text is kept as empty.
    release.target = read_string(entry, "target", default_component_target(name));
    if (!safe_relative(release.target, true)) {
        error = name + ": target must be a relative folder outside update/";
        return std::nullopt;
    }
    for (auto [key, list] : {std::pair{"preserve", &release.preserve},
                             std::pair{"mirror_directories", &release.mirror_directories},
                             std::pair{"remove", &release.remove}}) {
        // The text starts empty on each pass, since it is the only sign that path_list failed.
        std::string list_error;
        *list = path_list(entry, key, list_error);
        if (!list_error.empty()) {
            error = std::move(list_error);
            return std::nullopt;
        }
    }
    release.required = read_bool(entry, "required");
    if (entry.contains("protocol")) {
        // The value may be negative. hosting_status later compares it as an unsigned 32-bit
        // number.
        const std::optional<std::int32_t> protocol =
            integral_number<std::int32_t>(entry.at("protocol"));
        if (!protocol) {
            error = name + ": protocol must be a 32-bit integer";
            return std::nullopt;
        }
        release.protocol = *protocol;
    }
    release.hosting_server = read_string(entry, "hosting_server");
    // requires.server is a second place for the same constraint, read only when hosting_server is
    // absent or empty. A requires value of another shape is ignored.
    if (release.hosting_server.empty() && entry.contains("requires")) {
        const json& requires_value = entry.at("requires");
        if (requires_value.is_object() && requires_value.contains("server")) {
            release.hosting_server = requires_value.at("server").get<std::string>();
        }
    }
    // An empty constraint means there is no demand on the server version, so it is not validated.
    if (!release.hosting_server.empty() && !valid_constraint(release.hosting_server)) {
        error = name + ": invalid hosting_server constraint " + release.hosting_server;
        return std::nullopt;
    }
    return release;
}

// The first overlap between two components' places, or an empty text.
std::string find_overlap(const std::vector<ComponentRelease>& components) {
    for (const ComponentRelease& a : components) {
        for (const ComponentRelease& b : components) {
            // Each pair is visited in both orders, so the tests below need to look only for b
            // inside a.
            if (&a == &b) continue;
            bool overlap = false;
            // Targets of equal length overlap only when they are the same or both empty. For
            // different lengths an empty target does not count as containing the other, so one
            // component may sit at the top with others in folders below it. assets and
            // assets/client do overlap.
            if (a.target.size() == b.target.size()) {
                overlap = a.target.empty() || equal_ignoring_case(a.target, b.target);
            } else {
                overlap = !a.target.empty() && within(b.target, a.target);
            }
            if (overlap) {
                return "components '" + a.name + "' and '" + b.name + "' overlap at '" + b.target +
                       "'";
            }
            // A component at the top may still not mirror a folder that holds another component:
            // mirroring assets conflicts with a target of assets/client.
            for (const std::string& mirrored : a.mirror_directories) {
                const std::string path = a.target.empty() ? mirrored : a.target + "/" + mirrored;
                if (within(b.target, path)) {
                    return a.name + " mirrors '" + path + "', which contains component " + b.name;
                }
            }
        }
    }
    return {};
}

std::optional<UpdateManifest> read_manifest(std::string_view text, std::string& error) {
    const json document = json::parse(text.begin(), text.end());
    UpdateManifest manifest;
    const json& schema = document.at("schema");
    // The schema is checked before the other fields are read, so a different schema is reported as
    // such and not as a missing key. A value that does not fit, such as 1.5, is quoted in the
    // message as it was written in JSON.
    const std::optional<std::int32_t> schema_value = integral_number<std::int32_t>(schema);
    if (!schema_value || *schema_value != update_engine_settings::manifest_schema) {
        error = "unsupported update manifest schema " +
                (schema_value ? std::to_string(*schema_value) : schema.dump());
        return std::nullopt;
    }
    manifest.schema = *schema_value;
    manifest.product = document.at("product").get<std::string>();
    if (manifest.product != update_engine_settings::product_name) {
        error = "update manifest is for '" + manifest.product + "', not Quarrion";
        return std::nullopt;
    }
    manifest.channel = read_string(document, "channel");
    manifest.published = read_string(document, "published");
    manifest.notes_url = read_string(document, "notes_url");
    manifest.required = read_bool(document, "required");

    const json& components = document.at("components");
    if (!components.is_object()) {
        error = "components must be an object keyed by component name";
        return std::nullopt;
    }
    // The JSON object holds each key once and iterates in sorted order, so component names are
    // unique and their order does not follow the text.
    for (const auto& [name, entry] : components.items()) {
        std::optional<ComponentRelease> release = read_component(name, entry, error);
        if (!release) return std::nullopt;
        manifest.components.push_back(std::move(*release));
    }
    if (manifest.components.empty()) {
        error = "update manifest lists no components";
        return std::nullopt;
    }
    // Runs last because targets are final only after the defaults have been filled in.
    if (std::string overlap = find_overlap(manifest.components); !overlap.empty()) {
        error = std::move(overlap);
        return std::nullopt;
    }
    return manifest;
}

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// Text from curl_url_get belongs to the caller and must be released with curl_free, not with
// delete.
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// Empty when the URL has no such part or the query fails. The text is owned before the string is
// built, so an exception there does not leak it.
std::optional<std::string> url_part(CURLU* handle, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(handle, part, &raw, 0) != CURLUE_OK) return std::nullopt;
    std::unique_ptr<char, CurlTextDeleter> owned(raw);
    return std::string(raw);
}

bool local_plain_http(std::string_view address) {
    if (!starts_with_ignoring_case(address, "http://")) return false;
    // curl receives a C string, so a NUL would make it judge a shorter address than the one being
    // accepted.
    if (address.find('\0') != std::string_view::npos) return false;
    std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
    if (!handle) return false;
    const std::string text(address);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    const std::optional<std::string> scheme = url_part(handle.get(), CURLUPART_SCHEME);
    if (!scheme || !equal_ignoring_case(*scheme, "http")) return false;
    // Any user information (even an empty one) could hide where the request goes.
    const std::string_view after_scheme = address.substr(7);
    // The authority ends at the first slash, question mark or hash, so an @ later in the path or
    // query is allowed. Offset 7 is the length of the http prefix tested at the start.
    const std::string_view authority = after_scheme.substr(0, after_scheme.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return false;
    if (url_part(handle.get(), CURLUPART_USER) || url_part(handle.get(), CURLUPART_PASSWORD) ||
        url_part(handle.get(), CURLUPART_OPTIONS)) {
        return false;
    }
    const std::optional<std::string> host = url_part(handle.get(), CURLUPART_HOST);
    if (!host) return false;
    // The whole host must match, so a longer name that merely begins with localhost is refused.
    // curl returns an IPv6 host with its brackets.
    return equal_ignoring_case(*host, "127.0.0.1") || equal_ignoring_case(*host, "localhost") ||
           *host == "[::1]";
}

}  // namespace

// The pointer refers into components, so it is valid only while the manifest lives and that list
// is unchanged. An unknown name gives null.
const ComponentRelease* UpdateManifest::component(std::string_view name) const {
    for (const ComponentRelease& release : components) {
        if (release.name == name) return &release;
    }
    return nullptr;
}

std::optional<UpdateManifest> parse_update_manifest(std::string_view text, std::string& error) {
    // Comes before the parser, so text with a nesting fault is never parsed.
    if (const auto fault = core::json_nesting_fault(text)) {
        error = "update manifest JSON: " + *fault;
        return std::nullopt;
    }
    // Messages are collected here first, so error is left untouched when reading succeeds.
    std::string message;
    try {
        std::optional<UpdateManifest> manifest = read_manifest(text, message);
        if (!manifest) error = std::move(message);
        return manifest;
    } catch (const json::exception& e) {
        error = std::string("update manifest JSON: ") + e.what();
        return std::nullopt;
    } catch (const std::exception& e) {
        error = std::string("update manifest reading failed: ") + e.what();
        return std::nullopt;
    } catch (...) {
        error = "update manifest reading failed with an unknown exception";
        return std::nullopt;
    }
}

bool acceptable_url(std::string_view address) {
    // An https address is accepted on its prefix alone. Everything else has to be plain http to
    // this same machine.
    if (address.size() >= 8 && starts_with_ignoring_case(address, "https://")) return true;
    return local_plain_http(address);
}

std::string default_component_target(std::string_view name) {
    if (name == "server") return "server";
    if (name == "assets") return "assets/client";
    // The two asset folders are siblings, so these defaults do not overlap. Other names, the
    // client's included, get an empty target, and two such components in one manifest are refused
    // by find_overlap.
    if (name == "retail_assets") return "assets/original";
    return {};
}

}  // namespace quarrion::updater
