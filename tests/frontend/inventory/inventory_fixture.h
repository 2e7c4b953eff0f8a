#pragma once
// Collection answers for the inventory tests: a valid snapshot of the
// built-in catalogue that a test then spoils one field at a time, and crate
// receipts minted by the stand-in service's script (its own draw, apart from
// the client's).
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "frontend/inventory/inventory_catalog.h"
#include "tests/support/process.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

namespace quarrion::testing {

inline constexpr const char* test_roll_tag = "test-roll-tag-001";
inline constexpr const char* test_draw_tag = "test-draw-tag-001";

inline nlohmann::json valid_snapshot() {
    return {
        {"schema_version", 1},
        {"catalog",
         {{"digest", std::string(frontend::inventory_content::catalog_digest)},
          {"version", "collection-v5"}}},
        {"progression",
         {{"level", "4"},
          {"lifetime_xp", "3100"},
          {"level_xp", "100"},
          {"xp_to_next", "1000"},
          {"inventory_revision", "7"},
          {"unopened_crates", "1"},
          {"pity", {0, 0, 0}},
          {"features", {{"opening", true}, {"equip", true}}}}},
        {"inventory", {{"items", nlohmann::json::array()}}},
        {"equipped", nlohmann::json::array()},
        {"crates", {{"items", nlohmann::json::array()}, {"next_cursor", nullptr}}},
        {"history", {{"items", nlohmann::json::array()}, {"next_cursor", nullptr}}},
    };
}

inline std::string stub_script() {
    return quarrion::testing::source_dir().string() + "/scripts/world/inventory_service.py";
}

// A receipt minted by the stand-in service for the request (see the
// script's "mint").
inline nlohmann::json mint_receipt(const nlohmann::json& request) {
    TempDir folder;
    const std::filesystem::path file = folder.write("request.json", request.dump());
    const ProcessResult run =
        run_process("/usr/bin/python3", {stub_script(), "mint", file.string()});
    if (run.exit_status != 0) throw std::runtime_error("mint failed: " + run.err);
    return nlohmann::json::parse(run.out);
}

}  // namespace quarrion::testing
