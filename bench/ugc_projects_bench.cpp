// Saved map projects against the 8 ms frame budget (the scan runs on the main
// thread when a screen opens):
//  - scan_ugc_projects of 1,000 projects with receipts, against plain reads
//    of the same sidecar and receipt files;
//  - the editor lobby's refresh of its saved projects from that folder: the
//    scan, the folder's stems and the lobby model's check of every project;
//  - the 512 x 512 preview of a 1920 x 1080 capture, reduced and encoded.
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/best_of.h"
#include "frontend/screens/ugc/ugc_editor_menu.h"
#include "frontend/ugc/ugc_preview_writer.h"
#include "frontend/ugc/ugc_project_repository.h"

namespace {

using namespace quarrion;
namespace fs = std::filesystem;

constexpr double frame_budget_ms = 8.0;

// The stream is a temporary that closes at the end of the statement, so the file is complete when
// the call returns. The receipts below depend on that when they read sizes and times.
void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Stream buffer iterators copy every byte, whitespace included. A file that cannot be opened gives
// an empty string.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main() {
    // A writable array and not a pointer to a literal, because mkdtemp replaces the X's in place.
    // The pointer it returns leads into this array, which must live until the folder is removed at
    // the end.
    char pattern[] = "/tmp/quarrion-ugc-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) return 1;
    const fs::path maps = fs::path(made) / "maps";
    fs::create_directories(maps);
    // Collects the files for the plain-read baseline, two for each project.
    std::vector<fs::path> read_set;
    for (int i = 0; i < 1'000; ++i) {
        const std::string stem = "Custommap_" + std::to_string(i + 1);
        const nlohmann::json sidecar{{"title", "Map number " + std::to_string(i)},
                                     {"author", "Bench"},
                                     {"baseplate", "DesertBaseplate"},
                                     {"prefab_set", 2},
                                     {"tags", {"tdm", "ctf", "oc"}},
                                     {"zhq_ugc_handle", i}};
        write_bytes(maps / (stem + ".ugc"), sidecar.dump(2));
        write_bytes(maps / (stem + ".vxl"), std::string(4'096, 'v'));
        write_bytes(maps / (stem + ".txt"), "name = map\n");
        nlohmann::json files = nlohmann::json::array();
        // The receipt records the size and modification time of the three files as they are on
        // disk, so this must come after they are written, and they must not be touched again
        // afterwards.
        for (const std::string ext : {".ugc", ".vxl", ".txt"}) {
            const fs::path file = maps / (stem + ext);
            files.push_back({{"filename", stem + ext},
                             {"size", fs::file_size(file)},
                             {"modified_ticks",
                              std::to_string(fs::last_write_time(file).time_since_epoch().count())},
                             {"sha256", std::string(64, '0')}});
        }
        write_bytes(
            maps / (stem + ".ugc.publication.json"),
            nlohmann::json{{"version", 1}, {"url", "https://x/workshop/m"}, {"files", files}}.dump(
                2));
        // Only the sidecar and the receipt go into the baseline; the .vxl and .txt files are left
        // out of it.
        read_set.push_back(maps / (stem + ".ugc"));
        read_set.push_back(maps / (stem + ".ugc.publication.json"));
    }

    // Kept from the last run and printed, so the output shows whether the scan found all 1,000
    // projects.
    std::size_t records = 0;
    const double scan =
        bench::best_of(5, [&] { records = frontend::scan_ugc_projects(maps).maps.size(); });
    std::size_t bytes = 0;
    const double reads = bench::best_of(5, [&] {
        // Reset in every run; otherwise the total printed would be that of all five runs together.
        bytes = 0;
        for (const fs::path& file : read_set)
            bytes += read_bytes(file).size();
    });
    std::printf(
        "scan_ugc_projects, %zu projects: %.2f ms (%.2f x the 8 ms frame budget, %.2f x plain "
        "reads of "
        "its %zu sidecar and receipt bytes in %.2f ms)\n",
        records, scan * 1e3, scan * 1e3 / frame_budget_ms, scan / reads, bytes, reads * 1e3);

    // As the lobby's refresh does it, less the catalogue's nine lookups.
    frontend::UgcEditorLobbyModel lobby;
    // Each run scans afresh because the loop below moves the strings out of the records, leaving
    // nothing to use a second time. The figure therefore includes the scan measured above.
    const double refresh = bench::best_of(5, [&] {
        frontend::UgcProjectScan projects = frontend::scan_ugc_projects(maps);
        std::vector<frontend::UgcEditorSavedProject> saved;
        saved.reserve(projects.maps.size());
        // Taken by non-const reference so that title, baseplate and author can be moved. The stem
        // is the sidecar name up to its last dot: "Custommap_7.ugc" becomes "Custommap_7".
        for (frontend::UgcLocalMapRecord& record : projects.maps)
            saved.push_back({record.sidecar_name.substr(0, record.sidecar_name.rfind('.')),
                             std::move(record.title), std::move(record.baseplate),
                             std::move(record.author), record.prefab_set});
        lobby.set_saved_projects(std::move(saved), frontend::list_ugc_map_stems(maps));
    });
    std::printf(
        "editor lobby refresh of %zu saved projects: %.2f ms (%.2f x the 8 ms frame budget)\n",
        lobby.saved_projects().size(), refresh * 1e3, refresh * 1e3 / frame_budget_ms);

    // Four bytes a pixel, 8,294,400 in all.
    std::vector<std::uint8_t> capture(1920 * 1080 * 4);
    // Fills the capture with a fixed but uneven pattern, since a uniform picture would compress
    // unusually well and flatter the encoder. Bits 24 to 31 of each product are kept: index 0
    // gives 0, index 1 gives 158 and index 2 gives 60.
    for (std::size_t i = 0; i < capture.size(); ++i)
        capture[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    // Set by the reduction and then used as both width and height for the encoder, so the
    // reduction has to run first.
    std::uint32_t extent = 0;
    std::vector<std::uint8_t> preview;
    const double reduce = bench::best_of(
        5, [&] { preview = frontend::ugc_screenshot_preview_rgba(capture, 1920, 1080, extent); });
    std::vector<std::byte> png;
    std::string error;
    // Encodes the preview left by the last reduction, so the two steps are timed apart and added
    // up only in the printed ratio.
    const double encode =
        bench::best_of(5, [&] { frontend::encode_png_rgba8(preview, extent, extent, png, error); });
    std::printf(
        "512 x 512 preview of a 1920 x 1080 capture: reduce %.2f ms, encode %.2f ms (%zu bytes), "
        "%.2f x the 8 ms frame budget together\n",
        reduce * 1e3, encode * 1e3, png.size(), (reduce + encode) * 1e3 / frame_budget_ms);
    // Removes the whole temporary folder, not just the maps folder inside it.
    fs::remove_all(made);
    return 0;
}
