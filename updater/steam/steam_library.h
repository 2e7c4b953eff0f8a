#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Readers of the Steam client's own records under a Steam root (library
// folders, app manifests, login users, user-data accounts) and the operations
// on an account's non-Steam shortcuts and launch options. Nothing here keeps
// state, locks or writes a file: the shortcut operations take a file's bytes
// and hand back the new bytes for the caller to write. Any thread may call
// them. A missing or malformed Steam file gives an empty result, no result or
// an error text, never an exception.
namespace quarrion::updater {

// One library folder of libraryfolders.vdf.
struct SteamLibraryFolder {
    std::filesystem::path path;          // as the file writes it
    std::vector<std::uint32_t> app_ids;  // keys of the entry's "apps", file order, duplicates kept
};

// One account of loginusers.vdf.
struct SteamLoginUser {
    std::uint64_t steam_id = 0;
    std::string account_name;     // "AccountName"; empty when absent
    bool most_recent = false;     // "MostRecent" is exactly "1"
    std::uint64_t timestamp = 0;  // "Timestamp"; 0 when absent or not a number
};

// Where locate_steam_app found an app.
struct SteamAppLocation {
    std::filesystem::path library_path;  // exactly as the library list holds it
    std::filesystem::path install_path;  // library_path/steamapps/common/<installdir>
};

// What upsert_shortcut writes for a program.
struct SteamShortcut {
    std::string app_name;              // "AppName", shown in the Steam library
    std::filesystem::path executable;  // "Exe", quoted and lexically normal
    std::filesystem::path start_dir;   // "StartDir", quoted and lexically normal
    std::filesystem::path icon;        // "icon", as given
    std::string launch_options;        // "LaunchOptions"
};

// The 32-bit account id in the low bits of an individual account's Steam id.
std::uint32_t account_id_from_steam_id(std::uint64_t steam_id);

// The library folders of a libraryfolders.vdf text, current and older form.
// Nothing on failure, with the text VDF parser's message or
// "libraryfolders.vdf has no "libraryfolders" root" in error.
std::optional<std::vector<SteamLibraryFolder>> parse_library_folders(std::string_view text,
                                                                     std::string& error);

// The "installdir" of an app manifest when it is one safe folder name (not
// empty, "." or "..", without '/', '\', ':' or a zero byte); nothing otherwise.
std::optional<std::string> parse_app_manifest_install_dir(std::string_view text);

// The accounts of a loginusers.vdf text in file order; empty when malformed.
std::vector<SteamLoginUser> parse_login_users(std::string_view text);

// Account ids of root/userdata's numbered folders (links to folders count),
// ascending; empty when the folder cannot be listed.
std::vector<std::uint32_t> list_userdata_accounts(const std::filesystem::path& root);

// root/userdata/<account>/config/localconfig.vdf and .../shortcuts.vdf. Pure
// path arithmetic.
std::filesystem::path local_config_path(const std::filesystem::path& root,
                                        std::uint32_t account_id);
std::filesystem::path shortcuts_path(const std::filesystem::path& root, std::uint32_t account_id);

// The local account whose Steam files should be edited: the most recent login
// among the userdata accounts, else the newest login timestamp, else the
// newest localconfig.vdf, else the smallest account id.
std::optional<std::uint32_t> pick_steam_account(const std::filesystem::path& root);

// The install folder of an app across every library of a Steam root (the
// root itself included). Clears error when found; otherwise nothing and
// "app <id> is not installed in any Steam library".
std::optional<SteamAppLocation> locate_steam_app(const std::filesystem::path& root,
                                                 std::uint32_t app_id, std::string& error);

// The standard CRC-32 (zlib, ZIP): reflected, polynomial 0xEDB88320.
std::uint32_t crc32(std::string_view bytes);

// crc32 of the executable text followed by the name, with bit 31 set: the id
// the Steam client gives a non-Steam shortcut.
std::uint32_t shortcut_app_id(std::string_view executable, std::string_view name);

// True when shortcuts.vdf holds an entry with the app id; false also when the
// bytes do not parse.
bool has_shortcut(const std::vector<std::uint8_t>& bytes, std::uint32_t app_id);

// Removes every entry with the app id and renumbers the rest from "0". With
// nothing removed the input comes back unchanged. Nothing when the bytes do
// not parse, with the binary VDF reader's message in error.
std::optional<std::vector<std::uint8_t>> remove_shortcut(const std::vector<std::uint8_t>& bytes,
                                                         std::uint32_t app_id, bool& removed,
                                                         std::string& error);

// Updates the first entry with the shortcut's id in place (its other fields
// kept) or appends a new entry; creates the document or its "shortcuts" map
// when missing. The id goes to app_id. Nothing when the bytes do not parse,
// or when a field holds a zero byte, which binary VDF cannot carry.
std::optional<std::vector<std::uint8_t>> upsert_shortcut(const std::vector<std::uint8_t>& bytes,
                                                         const SteamShortcut& shortcut,
                                                         std::uint32_t& app_id, std::string& error);

// The launch options that make the Steam client start the program in place of
// a game: the quoted, lexically normal path followed by " %command%".
std::string make_launch_options(const std::filesystem::path& program);

// The key path of a game's launch options inside localconfig.vdf.
std::vector<std::string> launch_options_key_path(std::uint32_t app_id);

namespace detail {

// Strict decimal: digits only (leading zeros allowed), no sign, no blanks,
// nothing on overflow.
std::optional<std::uint32_t> parse_unsigned32(std::string_view text);
std::optional<std::uint64_t> parse_unsigned64(std::string_view text);

// The key under which two library paths are one folder: lexically normal,
// generic, no trailing '/', ASCII lower-cased. No file-system access.
std::string lower_generic(const std::filesystem::path& path);

}  // namespace detail
}  // namespace quarrion::updater
