// The server bundle the client finds in "server/" beside itself and hosts its
// matches and map-editor sessions with: the stand-in server program under
// both the names the client starts ("Quarrion" and "QuarrionMapCreator"),
// the support folder "_internal" the bundle search asks for, and "maps"
// with the training map under its own name and under every stock map name
// the create-match screen offers, so that whichever map a player picks loads.
// The real dedicated server's bundle goes in its place unchanged.
#include <unistd.h>

#include <set>
#include <string>
#include <system_error>

#include "apps/fixture_assets/fixture_parts.h"
#include "apps/fixture_assets/fixture_tree_writer.h"
#include "frontend/screens/create_match/create_match_configuration.h"

namespace quarrion::fixture_assets {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view maps_folder = "maps";
constexpr std::string_view training_map_name = "Training";

// Makes the file through `make` under a sibling temporary that a rename then
// puts in place, so a client that looks at the bundle meanwhile sees the old
// file or the whole new one. False with the sentence in `error`.
template <typename Make>
bool place(const fs::path& target, const Make& make, std::string& error) {
    fs::path temporary = target;
    temporary += ".fixture-tmp-" + std::to_string(::getpid());
    std::error_code ec;
    fs::remove(temporary, ec);
    make(temporary, ec);
    if (!ec) fs::rename(temporary, target, ec);
    if (!ec) return true;
    error = "could not write fixture file " + target.string() + ": " + ec.message();
    fs::remove(temporary, ec);
    return false;
}

// The program copied as an executable (0755).
bool copy_program(const fs::path& program, const fs::path& target, std::string& error) {
    return place(
        target,
        [&](const fs::path& temporary, std::error_code& ec) {
            fs::copy_file(program, temporary, ec);
            if (!ec)
                fs::permissions(temporary,
                                fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec,
                                ec);
        },
        error);
}

// Another name for a map file already written: a hard link, so the thirty
// names cost the disk one map.
bool link_map(const fs::path& map, const fs::path& target, std::string& error) {
    return place(
        target,
        [&](const fs::path& temporary, std::error_code& ec) {
            fs::create_hard_link(map, temporary, ec);
        },
        error);
}

}  // namespace

bool write_server_bundle(TreeWriter& server, const fs::path& program) {
    const fs::path& root = server.folder();
    std::error_code ec;
    fs::create_directories(root / "_internal", ec);
    if (ec)
        return server.fail("could not create " + (root / "_internal").string() + ": " +
                           ec.message());
    const std::string training =
        std::string(maps_folder) + "/" + std::string(training_map_name) + ".vxl";
    if (!server.add(training, training_map_bytes())) return false;
    std::set<std::string_view> stock_maps;
    for (const frontend::CreateMatchModeDefinition& mode : frontend::retail_create_match_modes())
        stock_maps.insert(mode.maps.begin(), mode.maps.end());
    std::string error;
    for (const std::string_view name : stock_maps) {
        if (name == training_map_name) continue;
        const fs::path target = root / maps_folder / (std::string(name) + ".vxl");
        if (!link_map(root / training, target, error)) return server.fail(error);
    }
    // "Quarrion" last: the bundle search takes the folder for a bundle once
    // that file is there.
    for (const char* name : {"QuarrionMapCreator", "Quarrion"})
        if (!copy_program(program, root / name, error)) return server.fail(error);
    return true;
}

}  // namespace quarrion::fixture_assets
