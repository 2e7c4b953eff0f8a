#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::updater {

inline constexpr std::string_view component_client = "client";
inline constexpr std::string_view component_server = "server";
inline constexpr std::string_view component_retail_assets = "retail_assets";

// One component of a release: its package, where the package's tree sits in
// the archive and where it is installed.
struct ComponentRelease {
    std::string name;
    std::string version;            // always parses as a version
    std::string package;            // plain file name of the archive
    std::vector<std::string> urls;  // mirrors in document order; at least one
    std::uint64_t size = 0;         // never 0
    std::string sha256;             // 64 lower-case hex digits
    std::string root;               // tree inside the archive; empty: the top
    std::string target;             // install folder below the installation; empty: its root
    std::vector<std::string> preserve;
    std::vector<std::string> mirror_directories;
    std::vector<std::string> remove;
    bool required = false;
    std::optional<std::int32_t> protocol;
    std::string hosting_server;  // version constraint on the server; empty: none
};

struct UpdateManifest {
    std::int32_t schema = 0;
    std::string product;
    std::string channel;
    std::string published;
    std::string notes_url;
    bool required = false;
    std::vector<ComponentRelease> components;  // sorted by name, never empty when parsed

    // The component of that exact name, or null.
    const ComponentRelease* component(std::string_view name) const;
};

// Strict reader of an update manifest. On failure the result is empty and
// error holds one message; on success error is untouched.
std::optional<UpdateManifest> parse_update_manifest(std::string_view text, std::string& error);

// Whether a package or manifest may be fetched from the address: https, or
// plain http to the local machine (127.0.0.1, localhost, ::1) without user
// information.
bool acceptable_url(std::string_view address);

// The install folder of a component that names none.
std::string default_component_target(std::string_view name);

}  // namespace quarrion::updater
