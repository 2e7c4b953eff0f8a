/*
 * Turns the files of one maps folder into project records, proposes free titles and file names,
 * and deletes projects. A scan walks the folder, parses each sidecar, derives the mode rows from
 * its tags and from whether map data exists, and then lets a usable publication receipt overrule
 * the state the sidecar gives. Nothing is cached between calls, so each answer rests on the folder
 * or the lists handed in. A project's own files are examined without following links, while the
 * folder itself may be reached through one. Deletion takes the sidecar name a scan record carries,
 * checks the whole project first and removes the sidecar last.
 */
#include "frontend/ugc/ugc_project_repository.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <exception>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "core/json_nesting.h"
#include "core/utf8.h"
#include "network/online/ugc_publication_receipt.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;
namespace receipt_format = network::ugc_publication_receipt;
using json = nlohmann::json;

// A tag as it is compared with a sidecar's lowered tags, and the title key copied into the mode
// status.
struct UgcModeRow {
    std::string_view tag;
    std::string_view title_key;
};

// The order here is the order of the modes in a record. Tags must be lower-case, since the
// sidecar's tags are lowered before the lookup; a sidecar tag with no row here is ignored. Keep
// the array size equal to the number of rows: a larger size would add rows with an empty tag.
constexpr std::array<UgcModeRow, 9> ugc_mode_table{{
    {"zom", "ZOMBIE_MODE_TITLE"},
    {"tdm", "TDM_TITLE"},
    {"dia", "DIAMOND_MINE_TITLE"},
    {"oc", "OCCUPATION_MODE_TITLE"},
    {"dem", "DEMOLITION_TITLE"},
    {"mh", "MULTIHILL_TITLE"},
    {"vip", "VIP_MODE_TITLE"},
    {"ctf", "CTF_TITLE"},
    {"tc", "TC_TITLE"},
}};

// All 64 bits set: a sidecar whose handle has this value counts as unpublished.
constexpr std::uint64_t ugc_no_handle = ~std::uint64_t{0};
constexpr std::string_view ugc_map_data_required = "UGC_MAP_DATA_REQUIRED";

// Changes only A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through unaltered.
std::string ugc_ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Reads a regular file that is no link, of at most max_bytes; nothing when it
// cannot be opened, is of another kind or is larger.
std::optional<std::string> read_project_file(const fs::path& file, std::uintmax_t max_bytes) {
    // O_NOFOLLOW makes the open fail when the name itself is a link. Kind and size are then asked
    // of the descriptor, so they describe the very file that is read even if the name is given to
    // another one meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uintmax_t>(info.st_size) <= max_bytes) {
        std::string content(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        // One read may deliver less than was asked, so the loop asks for the rest, and a call
        // interrupted by a signal is repeated. The end of the file stops it early when the file
        // shrank after fstat.
        while (done < content.size()) {
            const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        // Drops the zero bytes that were only room for data that never came.
        content.resize(done);
        bytes = std::move(content);
    }
    ::close(fd);
    return bytes;
}

// A regular file itself: a link would make a file outside the maps folder
// the project's map or picture.
bool regular_project_file(const fs::path& file) {
    // symlink_status looks at the link, not its target, so a link to a regular file gives false.
    // The error needs no test: a missing or unreachable file has a type other than regular.
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(file, error));
}

bool project_file_is_link(const fs::path& file) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(file, error));
}

std::string bounded_json_string(const json& object, std::string_view key, std::size_t limit) {
    if (!object.is_object()) return {};
    const auto found = object.find(key);
    // The type is tested before get_ref, which throws when the value is not a string.
    if (found == object.end() || !found->is_string()) return {};
    return ugc_bounded_text(found->get_ref<const std::string&>(), limit);
}

std::string ugc_tick_text(const fs::file_time_type& time) {
    // The receipt stores times as text and they are compared for equality, so the current time
    // must go through the receipt format's own function.
    return receipt_format::modified_ticks_text(time);
}

// The state a readable receipt_format decides, or nothing when it is to be ignored.
std::optional<UgcLocalMapState> ugc_receipt_state(const fs::path& root, const std::string& stem,
                                                  const fs::path& receipt_path) {
    // Returning nothing leaves the caller's state from the sidecar in force; that is the answer
    // for a receipt that is absent, malformed or names the wrong files. A well-formed receipt that
    // no longer matches the folder is still used and gives changed_since_publish.
    if (project_file_is_link(receipt_path)) return std::nullopt;
    const auto bytes = read_project_file(receipt_path, receipt_format::max_bytes);
    // Nesting is checked before the parser sees the text. The parser is told not to throw, so bad
    // syntax comes back as a discarded value.
    if (!bytes || core::json_nesting_fault(*bytes)) return std::nullopt;
    const json document = json::parse(*bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto files = document.find(receipt_format::key_files);
    if (files == document.end() || !files->is_array() ||
        files->size() < receipt_format::min_files || files->size() > receipt_format::max_files)
        return std::nullopt;

    // allowed holds the names an entry may still use and required the names that must turn up;
    // both shrink as entries are read. For stem "a" without a picture, "a.png" may be listed but
    // need not be.
    std::set<std::string> allowed{stem + ".ugc", stem + ".vxl", stem + ".txt", stem + ".png"};
    std::set<std::string> required{stem + ".ugc", stem + ".vxl", stem + ".txt"};
    // A picture added after publishing is on disk but not in the receipt, so it stays in required
    // and marks the project as changed.
    if (regular_project_file(root / (stem + ".png"))) required.insert(stem + ".png");

    bool changed = false;
    for (const json& entry : *files) {
        if (!entry.is_object()) return std::nullopt;
        const auto name = entry.find(receipt_format::key_filename);
        const auto size = entry.find(receipt_format::key_size);
        const auto ticks = entry.find(receipt_format::key_modified_ticks);
        if (name == entry.end() || !name->is_string() || size == entry.end() ||
            !size->is_number_unsigned() || ticks == entry.end() || !ticks->is_string())
            return std::nullopt;
        const auto& filename = name->get_ref<const std::string&>();
        if (allowed.erase(filename) == 0) return std::nullopt;  // foreign, or named twice
        required.erase(filename);

        // Only the four exact names in allowed get this far, so the joined path cannot leave the
        // folder.
        const fs::path file = root / filename;
        std::error_code error;
        const auto status = fs::symlink_status(file, error);
        if (error || !fs::is_regular_file(status)) {
            // A mismatch is noted and the loop goes on, because a later malformed or foreign entry
            // must still void the whole receipt.
            changed = true;
            continue;
        }
        const auto current_size = fs::file_size(file, error);
        if (error || current_size != size->get<std::uint64_t>()) {
            changed = true;
            continue;
        }
        const auto written = fs::last_write_time(file, error);
        if (error || ugc_tick_text(written) != ticks->get_ref<const std::string&>()) changed = true;
    }
    // A needed file that the receipt does not name counts as a change too.
    if (!required.empty()) changed = true;
    return changed ? UgcLocalMapState::changed_since_publish : UgcLocalMapState::published;
}

// Builds the record of one sidecar; the failure text on a dropped project.
std::optional<UgcLocalMapRecord> read_ugc_project(const fs::path& root,
                                                  const std::string& file_name,
                                                  std::string& failure) {
    // file_name must end in ".ugc", which the scan has checked before calling.
    const fs::path sidecar = root / file_name;
    const auto bytes = read_project_file(sidecar, ugc_project_limits::max_sidecar_bytes);
    // This also covers a sidecar that grew past the limit or became a link after the scan looked
    // at it.
    if (!bytes) {
        failure = "cannot open sidecar";
        return std::nullopt;
    }
    if (auto fault = core::json_nesting_fault(*bytes)) {
        failure = std::move(*fault);
        return std::nullopt;
    }
    json document;
    try {
        // Exceptions are on here, unlike for the receipt, because the parser's message becomes the
        // warning. The last argument refuses comments in the JSON.
        document = json::parse(*bytes, nullptr, true, false);
    } catch (const json::exception& parse_error) {
        failure = parse_error.what();
        return std::nullopt;
    }
    if (!document.is_object()) {
        failure = "root must be an object";
        return std::nullopt;
    }

    // Cuts the four characters of ".ugc" and nothing more: "my.map.ugc" has the stem "my.map", so
    // its map data is "my.map.vxl".
    const std::string stem = file_name.substr(0, file_name.size() - 4);
    UgcLocalMapRecord record;
    record.sidecar_name = file_name;
    record.title = bounded_json_string(document, "title", ugc_project_limits::max_title_bytes);
    // A title that is missing, empty or not a string falls back to the stem, so a record is not
    // left without a name.
    if (record.title.empty()) record.title = stem;
    record.author = bounded_json_string(document, "author", ugc_project_limits::max_author_bytes);
    record.baseplate =
        bounded_json_string(document, "baseplate", ugc_project_limits::max_baseplate_bytes);
    // Negative, fractional and too large values leave prefab_set empty. The range is tested on the
    // 64-bit value before narrowing; otherwise 256 would turn into 0.
    if (const auto set = document.find("prefab_set");
        set != document.end() && set->is_number_unsigned() &&
        set->get<std::uint64_t>() <= ugc_project_limits::max_prefab_set)
        record.prefab_set = static_cast<std::uint8_t>(set->get<std::uint64_t>());

    // The set merges repeats, so "TDM" and "tdm" count once. A tag over the limit is dropped whole
    // rather than cut.
    std::set<std::string> tags;
    if (const auto list = document.find("tags"); list != document.end() && list->is_array())
        for (const json& tag : *list)
            if (tag.is_string() &&
                tag.get_ref<const std::string&>().size() <= ugc_project_limits::max_tag_bytes)
                tags.insert(ugc_ascii_lower(tag.get_ref<const std::string&>()));

    const bool has_map_data = regular_project_file(root / (stem + ".vxl"));
    if (const fs::path preview = root / (stem + ".png"); regular_project_file(preview))
        record.preview_path = preview.string();
    // Walking the table instead of the tags fixes the order: the tags "CTF" and "zom" give zom,
    // then ctf. Every row gets the same publishable flag, as it depends only on the map data.
    for (const UgcModeRow& row : ugc_mode_table) {
        if (!tags.contains(std::string(row.tag))) continue;
        record.mode_statuses.push_back(
            {std::string(row.tag), std::string(row.title_key), has_map_data,
             has_map_data ? std::string() : std::string(ugc_map_data_required)});
    }
    // A project without a known tag still gets one row, so the list is never empty. That row is
    // not publishable, which makes has_publishable_mode false.
    if (record.mode_statuses.empty())
        record.mode_statuses.push_back({"", "MODE", false, std::string(ugc_map_data_required)});

    // Missing map data settles the state; neither the handle nor a receipt is consulted after it.
    if (!has_map_data) {
        record.state = UgcLocalMapState::cannot_be_published;
        return record;
    }
    // Without an unsigned handle the state keeps the record's default, unpublished. A handle other
    // than ugc_no_handle means published, or changed when modified_since_publish is true.
    if (const auto handle = document.find("zhq_ugc_handle");
        handle != document.end() && handle->is_number_unsigned()) {
        if (handle->get<std::uint64_t>() == ugc_no_handle) {
            record.state = UgcLocalMapState::unpublished;
        } else {
            const auto modified = document.find("modified_since_publish");
            const bool changed =
                modified != document.end() && modified->is_boolean() && modified->get<bool>();
            record.state =
                changed ? UgcLocalMapState::changed_since_publish : UgcLocalMapState::published;
        }
    }
    fs::path receipt_path = sidecar;
    // += extends the file name itself, where / would have added a path component.
    // delete_ugc_project builds the same name and must stay in step.
    receipt_path += std::string(receipt_format::file_suffix);
    // The receipt wins over the sidecar in both directions: with a matching receipt, even a
    // project without a handle is published.
    if (const auto decided = ugc_receipt_state(root, stem, receipt_path)) record.state = *decided;
    return record;
}

}  // namespace

bool UgcLocalMapRecord::has_publishable_mode() const {
    return std::any_of(mode_statuses.begin(), mode_statuses.end(),
                       [](const UgcPublishModeStatus& status) { return status.publishable; });
}

std::string ugc_bounded_text(std::string_view text, std::size_t max_bytes) {
    // The byte cut can split a character, so the window is then shortened to its whole code
    // points. With a limit of 2, "a" followed by a two-byte character gives just "a".
    const std::string_view window = text.substr(0, std::min(text.size(), max_bytes));
    return std::string(
        window.substr(0, core::utf8_code_point_prefix_length(window, window.size())));
}

UgcProjectScan scan_ugc_projects(const fs::path& root) {
    UgcProjectScan scan;
    try {
        std::error_code error;
        const auto status = fs::status(root, error);
        // A missing folder is no failure here; it goes on to be created below.
        if (error && error != std::errc::no_such_file_or_directory) {
            scan.warnings.push_back("cannot create UGC map catalog: " + error.message());
            return scan;
        }
        if (!fs::exists(status)) {
            fs::create_directories(root, error);
            if (error) scan.warnings.push_back("cannot create UGC map catalog: " + error.message());
            return scan;
        }
        if (!fs::is_directory(status)) {
            scan.warnings.push_back("UGC map catalog is not a directory");
            return scan;
        }

        fs::directory_iterator entries(root, error);
        // The error_code form of increment ends the loop on a failure instead of throwing, so
        // records already read are kept.
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            // The limit counts records built, not entries visited; skipped files do not use it up.
            if (scan.maps.size() >= ugc_project_limits::max_records) break;
            const fs::directory_entry& entry = *entries;
            const std::string file_name = entry.path().filename().string();
            std::error_code entry_error;
            // Links are handled first because is_regular_file follows them. The test comes before
            // the extension check, so a link of any name gives a warning.
            if (entry.is_symlink(entry_error)) {
                scan.warnings.push_back(file_name + ": linked projects are not supported");
                continue;
            }
            if (!entry.is_regular_file(entry_error) || entry.path().extension() != ".ugc") continue;
            const auto size = entry.file_size(entry_error);
            if (entry_error || size == 0 || size > ugc_project_limits::max_sidecar_bytes) {
                scan.warnings.push_back(file_name + ": sidecar is empty or exceeds 1 MiB");
                continue;
            }
            std::string failure;
            if (auto record = read_ugc_project(root, file_name, failure))
                scan.maps.push_back(std::move(*record));
            else
                scan.warnings.push_back(file_name + ": " + failure);
        }
        if (error) scan.warnings.push_back("UGC catalog scan stopped: " + error.message());
    } catch (const std::exception& failure) {
        // Catches what the error_code forms do not report, such as a failed allocation. The
        // records gathered so far are still sorted and returned.
        scan.warnings.push_back(std::string("UGC catalog scan stopped: ") + failure.what());
    }
    // Projects with equal titles may come out in any order, so a record must be identified by
    // sidecar_name, not by its place.
    std::sort(
        scan.maps.begin(), scan.maps.end(),
        [](const UgcLocalMapRecord& a, const UgcLocalMapRecord& b) { return a.title < b.title; });
    return scan;
}

std::string ugc_maps_folder_problem(const fs::path& root) {
    std::error_code error;
    const fs::file_status status = fs::status(root, error);
    // A file in the place of a parent folder is found when making it.
    if (error && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory)
        return "cannot be reached: " + error.message();
    if (!fs::exists(status)) {
        fs::create_directories(root, error);
        return error ? "cannot be made: " + error.message() : std::string();
    }
    if (!fs::is_directory(status)) return "is not a folder";
    // Opening the folder shows whether it can be listed, which a successful status call does not
    // prove.
    fs::directory_iterator entries(root, error);
    return error ? "cannot be read: " + error.message() : std::string();
}

std::vector<std::string> list_ugc_map_stems(const fs::path& root) {
    std::set<std::string> stems;
    std::error_code error;
    std::size_t seen = 0;
    for (fs::directory_iterator entries(root, error);
         !error && entries != fs::directory_iterator() &&
         seen < ugc_project_limits::max_listed_entries;
         entries.increment(error), ++seen) {
        const std::string name = entries->path().filename().string();
        // Such a name would otherwise yield an empty stem, as its first '.' is at position 0.
        if (name.empty() || name.front() == '.') continue;
        // This cuts at the first '.', unlike the scan: "my.map.ugc" gives "my" here. A name
        // without a '.' is kept whole, and a project's several files collapse into one stem.
        stems.insert(name.substr(0, name.find('.')));
    }
    return {stems.begin(), stems.end()};
}

std::string generate_ugc_map_title(std::string_view base,
                                   std::span<const std::string> existing_titles) {
    const auto taken = [&](const std::string& candidate) {
        return std::find(existing_titles.begin(), existing_titles.end(), candidate) !=
               existing_titles.end();
    };
    std::string candidate(base);
    // With n titles at most n candidates can be taken, so n + 1 numbered tries are enough. For
    // "Map" and "Map-1" the loop tries "Map-1", then stops at the free "Map-2".
    for (std::size_t counter = 1; taken(candidate) && counter <= existing_titles.size() + 1;
         ++counter)
        candidate = std::string(base) + "-" + std::to_string(counter);
    return candidate;
}

std::string generate_ugc_map_filename(std::span<const std::string> existing_stems) {
    std::set<std::string> lower;
    for (const std::string& stem : existing_stems)
        lower.insert(ugc_ascii_lower(stem));
    // The count is only a starting point for the number. With Custommap_1 and Custommap_3 it is 2,
    // so the loop finds 3 taken and returns Custommap_4.
    const auto count = static_cast<std::size_t>(std::count_if(
        lower.begin(), lower.end(),
        [](const std::string& stem) { return stem.size() >= 9 && stem.starts_with("custommap"); }));
    if (count == 0) return "Custommap_1";
    // Ends because the set is finite and each n gives a new name.
    for (std::size_t n = count + 1;; ++n) {
        const std::string candidate = "Custommap_" + std::to_string(n);
        if (!lower.contains(ugc_ascii_lower(candidate))) return candidate;
    }
}

bool valid_ugc_project_identifier(std::string_view identifier) {
    if (identifier.empty() || identifier.size() > 255 || identifier == "." || identifier == "..")
        return false;
    // Both separators are refused on every platform. A zero byte would end the name early in calls
    // that take C strings.
    if (identifier.find_first_of("/\\") != std::string_view::npos ||
        identifier.find('\0') != std::string_view::npos)
        return false;
    const fs::path path{std::string(identifier)};
    // A bare ".ugc" fails because a leading '.' belongs to the stem and leaves no extension.
    // "..ugc" and "...ugc" do have the extension, but their stems are "." and "..".
    return path.filename() == path && !path.has_parent_path() && path.extension() == ".ugc" &&
           path.stem() != "." && path.stem() != "..";
}

bool delete_ugc_project(const fs::path& root, std::string_view identifier, std::string& error) {
    error.clear();
    try {
        if (!valid_ugc_project_identifier(identifier)) {
            error = "invalid UGC project identifier";
            return false;
        }
        std::error_code code;
        // Links in the folder's own path are resolved here, so only links among the project's
        // files refuse the deletion.
        const fs::path folder = fs::weakly_canonical(root, code);
        if (code || folder.empty()) {
            error = "cannot resolve UGC catalog root";
            return false;
        }
        const fs::path sidecar = folder / std::string(identifier);
        const auto sidecar_status = fs::symlink_status(sidecar, code);
        if (code || !fs::is_regular_file(sidecar_status)) {
            error = "UGC sidecar does not exist or is not a regular file";
            return false;
        }

        // Sidecar last: while it stands, the scan still lists the project and
        // the screen can delete what is left of it.
        const std::string stem = sidecar.stem().string();
        // The array's order is the order of removal. The stem loses only its last extension, as in
        // the scan, so both mean the same files.
        const std::array<fs::path, 5> files{
            folder / (stem + ".vxl"), folder / (stem + ".txt"), folder / (stem + ".png"),
            folder / (stem + ".ugc" + std::string(receipt_format::file_suffix)), sidecar};
        // Every file is checked before the first is removed, so a project is
        // deleted whole or left whole.
        for (const fs::path& file : files) {
            const auto status = fs::symlink_status(file, code);
            // A missing file passes, since the text, picture, receipt or map data may be absent.
            if (code && code != std::errc::no_such_file_or_directory) {
                error = "cannot delete UGC project: " + file.filename().string() + ": " +
                        code.message();
                return false;
            }
            if (fs::is_symlink(status)) {
                error = "UGC project contains a symlink";
                return false;
            }
            // Refuses a folder bearing one of these names; fs::remove would delete it if it were
            // empty.
            if (fs::exists(status) && !fs::is_regular_file(status)) {
                error = "cannot delete UGC project: " + file.filename().string() +
                        " is not a regular file";
                return false;
            }
        }
        std::size_t removed = 0;
        for (const fs::path& file : files) {
            // remove returns false without an error for a missing file, so only real removals are
            // counted. An error stops the loop with the sidecar still in place, so the deletion
            // can be repeated.
            if (fs::remove(file, code)) ++removed;
            if (code) {
                error = "cannot delete UGC project: " + code.message();
                return false;
            }
        }
        if (removed == 0) {
            error = "UGC project did not contain removable files";
            return false;
        }
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

}  // namespace quarrion::frontend
