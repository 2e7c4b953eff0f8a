/*
 * Reads a Steam client's own files to pick an account, find an installed app, and compute new
 * bytes for shortcuts.vdf. Text files go through TextVdfDocument, while shortcuts go through
 * parse_binary_vdf, an edit of the node tree and serialize_binary_vdf. pick_steam_account checks
 * the result of parse_login_users against the sorted list from list_userdata_accounts, and
 * locate_steam_app walks the folders from parse_library_folders and reads manifests with
 * parse_app_manifest_install_dir. The shortcut operations share entry_has_id, so they agree on
 * which entry an id means. Functions that parse or walk folders catch exceptions and turn them
 * into an empty result or an error text.
 */
#include "updater/steam/steam_library.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <limits>
#include <span>
#include <system_error>
#include <utility>

#include "updater/steam/binary_vdf.h"
#include "updater/file_util.h"
#include "updater/steam/text_vdf.h"

namespace quarrion::updater {

namespace fs = std::filesystem;

namespace {

// Reads the whole text as one decimal number, or gives nothing. A sign, a blank, a letter or an
// empty text is refused, so callers can use it to tell numbered VDF keys and folder names from
// named ones.
template <typename T>
std::optional<T> parse_unsigned(std::string_view text) {
    if (text.empty()) return std::nullopt;
    T value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<T>(c - '0');
        // Checks before multiplying, because unsigned arithmetic would wrap silently. For 32 bits
        // and "4294967296", value is 429496729 at the last digit 6, and (4294967295 - 6) / 10 is
        // 429496728, so the text is refused; with a last digit of 5 the limit is 429496729 and the
        // number passes.
        if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::nullopt;
        value = static_cast<T>(value * 10 + digit);
    }
    return value;
}

// Individual accounts' 64-bit ids lie above this value.
constexpr std::uint64_t last_non_individual_steam_id = 0x01100000FFFFFFFFull;

// The error_code overload reports a failed lookup through ec instead of throwing, so a path that
// cannot be examined counts as not being a file.
bool is_regular_file_quietly(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && !ec;
}

// The standard is_directory resolves symbolic links, so a link to a folder counts as a folder and
// a dangling link does not.
bool is_directory_following_links(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) && !ec;
}

// The operation is a noun phrase that starts the sentence, giving texts such as "shortcut update
// failed: ..." for the catch blocks below.
std::string exception_text(const char* operation, const std::exception& e) {
    return std::string(operation) + " failed: " + e.what();
}

std::string unknown_exception_text(const char* operation) {
    return std::string(operation) + " failed with an unknown exception";
}

// ---- shortcuts.vdf ---------------------------------------------------------

constexpr std::uint8_t binary_type_map = 0;
// Both constants must stay equal to the type bytes described at BinaryVdfNode, since the code
// below compares node.type with them before it relies on children or string_value.
constexpr std::uint8_t binary_type_string = 1;

// Entry n is the CRC of the single byte n, worked out bit by bit from the low end. For n = 128
// seven shifts bring c to 1, and the eighth step sees an odd value and yields 0xEDB88320.
constexpr std::array<std::uint32_t, 256> make_crc32_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Computed at compile time, so there is no initialisation order to respect and threads can share
// it freely.
constexpr std::array<std::uint32_t, 256> crc32_table = make_crc32_table();

// Normalises the path by text alone, without touching the file system, and wraps it in double
// quotes. The quotes are part of the stored value and also enter the shortcut id, so changing this
// format would change the ids of existing shortcuts.
std::string quote_path(const fs::path& path) {
    std::string text = "\"";
    text += path_to_utf8(path.lexically_normal());
    text += '"';
    return text;
}

// The first top-level map keyed "shortcuts"; nodes of other types with that
// key are passed over.
BinaryVdfNode* shortcuts_map(std::vector<BinaryVdfNode>& nodes) {
    // The result points into nodes and goes stale when that vector reallocates. That is why
    // upsert_shortcut adds a missing map first and asks for the pointer afterwards.
    for (BinaryVdfNode& node : nodes)
        if (node.type == binary_type_map && vdf_key_equals(node.key, "shortcuts")) return &node;
    return nullptr;
}

// An entry's id: its "appid" int32 when it has that child (no fallback when
// that child is of another kind), else the id of its "Exe" and "AppName".
std::optional<std::uint32_t> entry_app_id(const BinaryVdfNode& entry) {
    if (const BinaryVdfNode* id = entry.child("appid")) return id->as_uint32();
    // The fallback hashes the Exe text exactly as stored, quotes included. An entry stored without
    // quotes therefore hashes a different text from the one upsert_shortcut builds with
    // quote_path.
    const BinaryVdfNode* exe = entry.child("Exe");
    const BinaryVdfNode* name = entry.child("AppName");
    if (exe && name && exe->type == binary_type_string && name->type == binary_type_string)
        return shortcut_app_id(exe->string_value, name->string_value);
    return std::nullopt;
}

// An entry whose id cannot be determined matches no app id, so removal and update pass it by.
bool entry_has_id(const BinaryVdfNode& entry, std::uint32_t app_id) {
    if (entry.type != binary_type_map) return false;
    const std::optional<std::uint32_t> id = entry_app_id(entry);
    return id && *id == app_id;
}

// Replaces the value in place when the first child under that key is a string, which keeps the
// field's position and the spelling of its key. Otherwise the field goes to the end of the map.
void set_string_field(BinaryVdfNode& map, std::string_view key, std::string value) {
    BinaryVdfNode* existing = map.child(key);
    if (existing && existing->type == binary_type_string) {
        existing->string_value = std::move(value);
        return;
    }
    // A node of another type under that key stays where it is.
    map.children.push_back(BinaryVdfNode::make_string(std::string(key), std::move(value)));
}

// Takes one more than the largest numeric key rather than the number of entries, because keys may
// have gaps: with "0" and "5" present the count would suggest "2", while this gives "6". Keys that
// are not numbers are ignored.
std::string next_entry_key(const BinaryVdfNode& shortcuts) {
    std::optional<std::uint64_t> largest;
    for (const BinaryVdfNode& child : shortcuts.children) {
        const std::optional<std::uint64_t> k = parse_unsigned<std::uint64_t>(child.key);
        if (k && (!largest || *k > *largest)) largest = k;
    }
    if (!largest) return "0";
    // Adding 1 here would wrap to 0 and could repeat an existing key, so the next number, 2 to the
    // power 64, is given as text.
    if (*largest == std::numeric_limits<std::uint64_t>::max()) return "18446744073709551616";
    return std::to_string(*largest + 1);
}

// Builds a complete new entry with fixed defaults for the fields SteamShortcut does not carry. The
// exe argument arrives already quoted because the id was computed from that very text; start_dir
// is quoted here, and the icon path is written without quotes.
BinaryVdfNode make_entry(std::string key, const SteamShortcut& shortcut, std::uint32_t id,
                         std::string exe) {
    BinaryVdfNode entry = BinaryVdfNode::make_map(std::move(key));
    std::vector<BinaryVdfNode>& c = entry.children;
    c.push_back(BinaryVdfNode::make_int32("appid", id));
    c.push_back(BinaryVdfNode::make_string("AppName", shortcut.app_name));
    c.push_back(BinaryVdfNode::make_string("Exe", std::move(exe)));
    c.push_back(BinaryVdfNode::make_string("StartDir", quote_path(shortcut.start_dir)));
    c.push_back(BinaryVdfNode::make_string("icon", path_to_utf8(shortcut.icon)));
    c.push_back(BinaryVdfNode::make_string("ShortcutPath", ""));
    c.push_back(BinaryVdfNode::make_string("LaunchOptions", shortcut.launch_options));
    c.push_back(BinaryVdfNode::make_int32("IsHidden", 0));
    c.push_back(BinaryVdfNode::make_int32("AllowDesktopConfig", 1));
    c.push_back(BinaryVdfNode::make_int32("AllowOverlay", 1));
    c.push_back(BinaryVdfNode::make_int32("OpenVR", 0));
    c.push_back(BinaryVdfNode::make_int32("Devkit", 0));
    c.push_back(BinaryVdfNode::make_string("DevkitGameID", ""));
    c.push_back(BinaryVdfNode::make_int32("DevkitOverrideAppID", 0));
    c.push_back(BinaryVdfNode::make_int32("LastPlayTime", 0));
    c.push_back(BinaryVdfNode::make_string("FlatpakAppID", ""));
    c.push_back(BinaryVdfNode::make_map("tags"));
    return entry;
}

}  // namespace

namespace detail {

std::optional<std::uint32_t> parse_unsigned32(std::string_view text) {
    return parse_unsigned<std::uint32_t>(text);
}

std::optional<std::uint64_t> parse_unsigned64(std::string_view text) {
    return parse_unsigned<std::uint64_t>(text);
}

// Makes spellings of one folder comparable: "D:/Games/" and "d:/games" both become "d:/games".
// Bytes outside A to Z are left alone, so accented letters still compare by case.
std::string lower_generic(const fs::path& path) {
    std::string text = generic_utf8(path.lexically_normal());
    // The size test keeps a lone "/" from shrinking to an empty key.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace detail

// Drops the upper half of the id: 0x0110000100000005 gives account 5, the number that names the
// folder under userdata.
std::uint32_t account_id_from_steam_id(std::uint64_t steam_id) {
    return static_cast<std::uint32_t>(steam_id & 0xFFFFFFFFu);
}

// Parses the text, requires the first top-level node to be the "libraryfolders" object, and turns
// its numbered children into folders. An unusable entry is skipped rather than failing the whole
// list.
std::optional<std::vector<SteamLibraryFolder>> parse_library_folders(std::string_view text,
                                                                     std::string& error) {
    try {
        std::optional<TextVdfDocument> document = TextVdfDocument::parse(std::string(text), error);
        if (!document) return std::nullopt;
        if (document->nodes.empty() || !document->nodes.front().is_object ||
            !vdf_key_equals(document->nodes.front().key, "libraryfolders")) {
            error = "libraryfolders.vdf has no \"libraryfolders\" root";
            return std::nullopt;
        }
        std::vector<SteamLibraryFolder> folders;
        for (const TextVdfNode& entry : document->nodes.front().children) {
            // Named settings can stand beside the numbered folders, and this passes over them.
            if (!parse_unsigned<std::uint32_t>(entry.key)) continue;
            SteamLibraryFolder folder;
            // In the newer form the entry is an object with "path" and "apps"; in the older one
            // the value itself is the path. The number that keys the entry is not kept.
            if (entry.is_object) {
                // Points into the document, which outlives the loop and is not edited here. If
                // "path" occurs twice the later one wins, while the ids of repeated "apps" objects
                // add up.
                const std::string* path = nullptr;
                for (const TextVdfNode& field : entry.children) {
                    if (vdf_key_equals(field.key, "path") && !field.is_object) {
                        path = &field.value;
                    } else if (vdf_key_equals(field.key, "apps") && field.is_object) {
                        for (const TextVdfNode& app : field.children)
                            if (auto id = parse_unsigned<std::uint32_t>(app.key))
                                folder.app_ids.push_back(*id);
                    }
                }
                if (!path || path->empty()) continue;
                folder.path = path_from_utf8(*path);
            } else {
                if (entry.value.empty()) continue;
                folder.path = path_from_utf8(entry.value);
            }
            folders.push_back(std::move(folder));
        }
        return folders;
    } catch (const std::exception& e) {
        error = exception_text("library folder parsing", e);
    } catch (...) {
        error = unknown_exception_text("library folder parsing");
    }
    return std::nullopt;
}

// The parser's message is dropped, since callers only need to know whether there is a usable name.
// In the character search below, the explicit length 4 keeps the zero byte in the searched set; a
// plain literal would end before it.
std::optional<std::string> parse_app_manifest_install_dir(std::string_view text) {
    try {
        std::string ignored;
        const std::optional<TextVdfDocument> document =
            TextVdfDocument::parse(std::string(text), ignored);
        if (!document || document->nodes.empty() || !document->nodes.front().is_object)
            return std::nullopt;
        // Using the root's own key as the first path element accepts a root of any name. Lookup
        // takes the first match and this is the first node, so the path leads back to the same
        // object.
        std::optional<std::string> name =
            document->get_string({document->nodes.front().key, "installdir"});
        // The name is joined below steamapps/common, so it must stay one
        // folder there. A zero byte would end the name early for the
        // operating system ("..\0x" names the folder above).
        if (!name || name->empty() || *name == "." || *name == ".." ||
            name->find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos)
            return std::nullopt;
        return name;
    } catch (...) {
        return std::nullopt;
    }
}

// Takes the children of the first top-level object whatever its key is. Accounts with missing
// fields are still listed, with the defaults of SteamLoginUser.
std::vector<SteamLoginUser> parse_login_users(std::string_view text) {
    try {
        std::string ignored;
        const std::optional<TextVdfDocument> document =
            TextVdfDocument::parse(std::string(text), ignored);
        if (!document || document->nodes.empty() || !document->nodes.front().is_object) return {};
        std::vector<SteamLoginUser> users;
        for (const TextVdfNode& account : document->nodes.front().children) {
            const std::optional<std::uint64_t> id = parse_unsigned<std::uint64_t>(account.key);
            // The bound is the last value before 0x0110000100000000, so smaller ids are left out
            // before their low half could be mistaken for a local account.
            if (!id || !account.is_object || *id <= last_non_individual_steam_id) continue;
            SteamLoginUser user;
            user.steam_id = *id;
            for (const TextVdfNode& field : account.children) {
                if (field.is_object) continue;
                if (vdf_key_equals(field.key, "AccountName")) {
                    user.account_name = field.value;
                } else if (vdf_key_equals(field.key, "MostRecent")) {
                    user.most_recent = field.value == "1";
                } else if (vdf_key_equals(field.key, "Timestamp")) {
                    user.timestamp = parse_unsigned<std::uint64_t>(field.value).value_or(0);
                }
            }
            users.push_back(std::move(user));
        }
        return users;
    } catch (...) {
        return {};
    }
}

// Collects the folders whose whole name is a 32-bit number, then sorts them. The ascending order
// is a promise to pick_steam_account, which runs a binary search on the result and takes its front
// as the smallest id.
std::vector<std::uint32_t> list_userdata_accounts(const fs::path& root) {
    std::vector<std::uint32_t> accounts;
    try {
        std::error_code ec;
        fs::directory_iterator it(root / "userdata", ec);
        if (ec) return {};
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            const fs::path entry = it->path();
            if (is_directory_following_links(entry)) {
                const std::optional<std::uint32_t> id =
                    parse_unsigned<std::uint32_t>(path_to_utf8(entry.filename()));
                // Account 0 is left out, so it cannot become the smallest id that
                // pick_steam_account falls back to.
                if (id && *id != 0) accounts.push_back(*id);
            }
            // A listing that fails part-way ends with what it gave so far.
            if (ec) break;
        }
        std::sort(accounts.begin(), accounts.end());
    } catch (...) {
        // Whatever was gathered before the exception is still returned, and it must be sorted like
        // a full listing.
        std::sort(accounts.begin(), accounts.end());
    }
    return accounts;
}

fs::path local_config_path(const fs::path& root, std::uint32_t account_id) {
    return root / "userdata" / std::to_string(account_id) / "config" / "localconfig.vdf";
}

fs::path shortcuts_path(const fs::path& root, std::uint32_t account_id) {
    return root / "userdata" / std::to_string(account_id) / "config" / "shortcuts.vdf";
}

// Tries one source after another and stops at the first that names an account with a userdata
// folder. It gives nothing only when there are no such folders or an exception occurs; a missing
// loginusers.vdf just moves on to the file times.
std::optional<std::uint32_t> pick_steam_account(const fs::path& root) {
    try {
        const std::vector<std::uint32_t> accounts = list_userdata_accounts(root);
        if (accounts.empty()) return std::nullopt;

        std::string ignored;
        if (const std::optional<std::string> text =
                read_text_file(root / "config" / "loginusers.vdf", ignored)) {
            const std::vector<SteamLoginUser> users = parse_login_users(*text);
            const SteamLoginUser* newest = nullptr;
            for (const SteamLoginUser& user : users) {
                const std::uint32_t account = account_id_from_steam_id(user.steam_id);
                // loginusers.vdf can name accounts that have no folder under this root, and
                // choosing one would lead to files that are not there.
                if (!std::binary_search(accounts.begin(), accounts.end(), account)) continue;
                if (user.most_recent) return account;
                // The strict comparison keeps the earlier user on equal timestamps. The first
                // local user is taken even with timestamp 0, so any match in the file settles the
                // choice before file times are looked at.
                if (!newest || user.timestamp > newest->timestamp) newest = &user;
            }
            if (newest) return account_id_from_steam_id(newest->steam_id);
        }

        std::optional<std::uint32_t> chosen;
        fs::file_time_type chosen_time{};
        for (const std::uint32_t account : accounts) {
            std::error_code ec;
            const fs::file_time_type time =
                fs::last_write_time(local_config_path(root, account), ec);
            // An account without a readable localconfig.vdf time takes no part in the comparison
            // but can still be the final fallback.
            if (ec) continue;
            if (!chosen || time > chosen_time) {
                chosen = account;
                chosen_time = time;
            }
        }
        return chosen ? chosen : accounts.front();
    } catch (...) {
        return std::nullopt;
    }
}

// Gathers the libraries, puts the likeliest first, and returns the first one that has both a
// usable manifest and an existing install folder. A missing or malformed list file is not an
// error; the search then covers the root alone.
std::optional<SteamAppLocation> locate_steam_app(const fs::path& root, std::uint32_t app_id,
                                                 std::string& error) {
    try {
        std::vector<SteamLibraryFolder> libraries;
        const fs::path list_file = root / "steamapps" / "libraryfolders.vdf";
        if (is_regular_file_quietly(list_file)) {
            std::string ignored;
            if (const std::optional<std::string> text = read_text_file(list_file, ignored)) {
                if (auto parsed = parse_library_folders(*text, ignored))
                    libraries = std::move(*parsed);
            }
        }
        // Compares normalised keys, since the list may spell the root with another case or a
        // trailing slash. Without this the root could be searched twice.
        const std::string root_key = detail::lower_generic(root);
        const bool root_listed = std::any_of(
            libraries.begin(), libraries.end(),
            [&](const SteamLibraryFolder& l) { return detail::lower_generic(l.path) == root_key; });
        if (!root_listed) libraries.insert(libraries.begin(), SteamLibraryFolder{root, {}});
        // Libraries whose "apps" name this app move to the front, the others keep their order
        // behind them. The list only sets the order; the manifest and the folder on disk decide,
        // so an outdated list cannot hide an app.
        std::stable_partition(libraries.begin(), libraries.end(), [&](const SteamLibraryFolder& l) {
            return std::find(l.app_ids.begin(), l.app_ids.end(), app_id) != l.app_ids.end();
        });

        const std::string manifest_name = "appmanifest_" + std::to_string(app_id) + ".acf";
        for (const SteamLibraryFolder& library : libraries) {
            const fs::path manifest = library.path / "steamapps" / manifest_name;
            if (!is_regular_file_quietly(manifest)) continue;
            std::string ignored;
            const std::optional<std::string> text = read_text_file(manifest, ignored);
            if (!text) continue;
            const std::optional<std::string> name = parse_app_manifest_install_dir(*text);
            if (!name) continue;
            fs::path install = library.path / "steamapps" / "common" / path_from_utf8(*name);
            // A manifest can outlast its folder, so the search goes on to the next library when
            // the folder is not there.
            if (is_directory_following_links(install)) {
                error.clear();
                return SteamAppLocation{library.path, std::move(install)};
            }
        }
        error = "app " + std::to_string(app_id) + " is not installed in any Steam library";
    } catch (const std::exception& e) {
        error = exception_text("steam app lookup", e);
    } catch (...) {
        error = unknown_exception_text("steam app lookup");
    }
    return std::nullopt;
}

// Starts from all ones and inverts at the end, as the standard asks: "123456789" gives 0xCBF43926
// and an empty text gives 0. The cast to unsigned char stops bytes from 0x80 up being
// sign-extended before they enter the table index.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = crc32_table[(c ^ static_cast<unsigned char>(byte)) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Joins the two texts without a separator, so the executable must be passed in the quoted form
// that is stored in "Exe". Bit 31 is forced on: a CRC of 0 becomes 0x80000000.
std::uint32_t shortcut_app_id(std::string_view executable, std::string_view name) {
    std::string text;
    text.reserve(executable.size() + name.size());
    text += executable;
    text += name;
    return crc32(text) | 0x80000000u;
}

bool has_shortcut(const std::vector<std::uint8_t>& bytes, std::uint32_t app_id) {
    try {
        std::string ignored;
        std::optional<std::vector<BinaryVdfNode>> nodes = parse_binary_vdf(bytes, ignored);
        if (!nodes) return false;
        const BinaryVdfNode* shortcuts = shortcuts_map(*nodes);
        if (!shortcuts) return false;
        return std::any_of(shortcuts->children.begin(), shortcuts->children.end(),
                           [&](const BinaryVdfNode& entry) { return entry_has_id(entry, app_id); });
    } catch (...) {
        return false;
    }
}

// Works on a parsed copy of the bytes, so the input stays untouched on every path. A file that
// parses but has no "shortcuts" map is a success with removed left false.
std::optional<std::vector<std::uint8_t>> remove_shortcut(const std::vector<std::uint8_t>& bytes,
                                                         std::uint32_t app_id, bool& removed,
                                                         std::string& error) {
    removed = false;
    try {
        // Empty input stands for a file with no shortcuts, so it is a success and does not reach
        // the parser.
        if (bytes.empty()) return std::vector<std::uint8_t>{};
        std::optional<std::vector<BinaryVdfNode>> nodes = parse_binary_vdf(bytes, error);
        if (!nodes) return std::nullopt;
        BinaryVdfNode* shortcuts = shortcuts_map(*nodes);
        if (!shortcuts) return bytes;
        std::vector<BinaryVdfNode>& entries = shortcuts->children;
        const auto kept =
            std::remove_if(entries.begin(), entries.end(),
                           [&](const BinaryVdfNode& e) { return entry_has_id(e, app_id); });
        if (kept == entries.end()) return bytes;  // untouched, byte for byte
        entries.erase(kept, entries.end());
        // Closes the gaps left by the removed entries: keys "0", "1", "2" without the middle one
        // become "0", "1". This runs only after a real removal, so otherwise existing numbering is
        // kept.
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i].key = std::to_string(i);
        removed = true;
        return serialize_binary_vdf(*nodes);
    } catch (const std::exception& e) {
        // The flag may already be true if serialising threw, and no new bytes reach the caller in
        // that case.
        removed = false;
        error = exception_text("shortcut removal", e);
    } catch (...) {
        removed = false;
        error = unknown_exception_text("shortcut removal");
    }
    return std::nullopt;
}

// Parses or creates the document, checks the texts, computes the id, then updates or appends.
// Matching is by id alone, and the id comes from the executable and the name, so a renamed or
// moved program normally gets a new entry beside the old one.
std::optional<std::vector<std::uint8_t>> upsert_shortcut(const std::vector<std::uint8_t>& bytes,
                                                         const SteamShortcut& shortcut,
                                                         std::uint32_t& app_id,
                                                         std::string& error) {
    try {
        std::vector<BinaryVdfNode> nodes;
        if (bytes.empty()) {
            nodes.push_back(BinaryVdfNode::make_map("shortcuts"));
        } else {
            std::optional<std::vector<BinaryVdfNode>> parsed = parse_binary_vdf(bytes, error);
            if (!parsed) return std::nullopt;
            nodes = std::move(*parsed);
            if (!shortcuts_map(nodes)) nodes.push_back(BinaryVdfNode::make_map("shortcuts"));
        }
        // Dereferencing is valid because both branches above leave a "shortcuts" map in nodes.
        BinaryVdfNode& shortcuts = *shortcuts_map(nodes);

        std::string exe = quote_path(shortcut.executable);
        // Binary VDF strings end at the first zero byte: writing one inside a
        // field would leave a file that the Steam client can no longer read.
        const std::pair<const char*, std::string> fields[] = {
            {"AppName", shortcut.app_name},
            {"Exe", exe},
            {"StartDir", quote_path(shortcut.start_dir)},
            {"icon", path_to_utf8(shortcut.icon)},
            {"LaunchOptions", shortcut.launch_options}};
        // The texts are checked in the form in which they will be written, and before app_id is
        // assigned, so a refused shortcut leaves app_id as it was.
        for (const auto& [key, text] : fields) {
            if (text.find('\0') != std::string::npos) {
                error = std::string("cannot write shortcut: its ") + key + " contains a zero byte";
                return std::nullopt;
            }
        }
        // The id is taken from exe while it still holds its text; both branches below move it
        // away.
        const std::uint32_t id = shortcut_app_id(exe, shortcut.app_name);
        app_id = id;

        const auto found =
            std::find_if(shortcuts.children.begin(), shortcuts.children.end(),
                         [&](const BinaryVdfNode& entry) { return entry_has_id(entry, id); });
        if (found != shortcuts.children.end()) {
            BinaryVdfNode& entry = *found;
            // The existing spelling of the key is kept, for example "AppID". An entry that matched
            // through its Exe and AppName has no such child and gets its id stored now.
            if (BinaryVdfNode* old_id = entry.child("appid")) {
                *old_id = BinaryVdfNode::make_int32(old_id->key, id);
            } else {
                entry.children.push_back(BinaryVdfNode::make_int32("appid", id));
            }
            set_string_field(entry, "AppName", shortcut.app_name);
            set_string_field(entry, "Exe", std::move(exe));
            set_string_field(entry, "StartDir", quote_path(shortcut.start_dir));
            set_string_field(entry, "icon", path_to_utf8(shortcut.icon));
            set_string_field(entry, "LaunchOptions", shortcut.launch_options);
        } else {
            shortcuts.children.push_back(
                make_entry(next_entry_key(shortcuts), shortcut, id, std::move(exe)));
        }
        return serialize_binary_vdf(nodes);
    } catch (const std::exception& e) {
        error = exception_text("shortcut update", e);
    } catch (...) {
        error = unknown_exception_text("shortcut update");
    }
    return std::nullopt;
}

// The client replaces %command% with the game's own command line, so the program receives that
// command as its arguments. For /opt/a/../b the result is "/opt/b" %command%, with the quotes in
// the text.
std::string make_launch_options(const fs::path& program) {
    return quote_path(program) + " %command%";
}

// The elements run from the root key down to the value, in the form TextVdfDocument takes as a
// path. Keys are compared without ASCII case there, so a file that writes "Apps" is matched too.
std::vector<std::string> launch_options_key_path(std::uint32_t app_id) {
    return {"UserLocalConfigStore", "Software",     "Valve", "Steam", "apps",
            std::to_string(app_id), "LaunchOptions"};
}

}  // namespace quarrion::updater
