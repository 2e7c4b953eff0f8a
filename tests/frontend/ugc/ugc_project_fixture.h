#pragma once
// Map projects written into a test's maps folder the way the map-creator
// server and the workshop publisher leave them.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::testing {

struct UgcProjectFiles {
    bool map_data = true;  // "<stem>.vxl"
    bool text = true;      // "<stem>.txt"
    bool preview = false;  // "<stem>.png"
};

// Writes "<stem>.ugc" holding sidecar_json, plus the files asked for.
void write_ugc_project(const std::filesystem::path& folder, std::string_view stem,
                       std::string_view sidecar_json, UgcProjectFiles files = {});

// A sidecar with a title and tags, the rest left out.
std::string ugc_sidecar(std::string_view title, const std::vector<std::string>& tags = {"tdm"});

// Writes "<stem>.ugc.publication.json" listing the named files of the folder
// with their current size and last-write ticks, as the publisher does.
void write_ugc_receipt(const std::filesystem::path& folder, std::string_view stem,
                       const std::vector<std::string>& file_names);

}  // namespace quarrion::testing
