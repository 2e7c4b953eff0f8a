/*
 * Builds map projects on disk for the tests: a sidecar with optional companion files, the
 * sidecar's JSON text, and a publication receipt. The receipt measures files already in the
 * folder, so a project must be written before its receipt. Changing a file afterwards makes the
 * receipt out of date.
 */
#include "tests/frontend/ugc/ugc_project_fixture.h"

#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"

namespace quarrion::testing {

namespace fs = std::filesystem;

void write_ugc_project(const fs::path& folder, std::string_view stem, std::string_view sidecar_json,
                       UgcProjectFiles files) {
    const std::string name(stem);
    fs::create_directories(folder);
    write_file(folder / (name + ".ugc"), sidecar_json);
    if (files.map_data) write_file(folder / (name + ".vxl"), "voxel map bytes");
    if (files.text) write_file(folder / (name + ".txt"), "map text");
    // Only the eight-byte PNG signature is real; the rest is plain text, so this does not decode
    // as a picture.
    if (files.preview) write_file(folder / (name + ".png"), "\x89PNG\r\n\x1a\n preview");
}

std::string ugc_sidecar(std::string_view title, const std::vector<std::string>& tags) {
    return nlohmann::json{{"title", title}, {"tags", tags}}.dump();
}

void write_ugc_receipt(const fs::path& folder, std::string_view stem,
                       const std::vector<std::string>& file_names) {
    // Starting from an array makes an empty name list serialise as [] and not null.
    nlohmann::json files = nlohmann::json::array();
    for (const std::string& name : file_names) {
        // The file must exist, because the size and time queries below throw otherwise.
        const fs::path file = folder / name;
        files.push_back({{"filename", name},
                         {"size", fs::file_size(file)},
                         {"modified_ticks",
                          std::to_string(fs::last_write_time(file).time_since_epoch().count())},
                         {"sha256", std::string(64, '0')}});
    }
    const nlohmann::json receipt{
        {"version", 1}, {"url", "https://example.test/workshop/x"}, {"files", files}};
    write_file(folder / (std::string(stem) + ".ugc.publication.json"), receipt.dump(2));
}

}  // namespace quarrion::testing
