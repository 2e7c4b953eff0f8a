#pragma once
// The fixed catalogue of the retail game's interface that the developer
// parity browser lists: its screens and panels, the shared frontend classes,
// widget types, navigation-bar factories, list-row types and two fixtures.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::frontend {

enum class ParityCatalogKind : std::uint8_t {
    screen = 0,
    component = 1,
    widget = 2,
    service_data = 3,
};

struct ParityCatalogEntry {
    std::string id;  // unique
    std::string class_name;
    ParityCatalogKind kind = ParityCatalogKind::screen;
    std::string route;   // empty outside the screens and their panels
    std::string parent;  // the owning screen of a panel
    std::string source;  // script path below the scripts' root, a colon and a line
    std::vector<std::string> controls;
    std::vector<std::string> assets;
    std::vector<std::string> states;
    bool native_fixture = false;  // the client has its own counterpart
};

// All 137 rows in table order; the view stays valid for the program's life.
std::span<const ParityCatalogEntry> retail_frontend_catalog();

// "SCREEN", "COMPONENT", "WIDGET", "SERVICE/DATA", or "UNKNOWN".
std::string_view parity_kind_label(ParityCatalogKind kind);

}  // namespace quarrion::frontend
