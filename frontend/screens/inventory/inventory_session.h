#pragma once
// The running inventory requests and the document-based inventory screen.
// No inventory service is built in yet: a load ends on the next pump with
// the reason in the model's status text, and only confirmed equipment
// changes reach the model.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarrion::frontend {

struct InventoryMenuModel;

inline constexpr std::string_view inventory_unavailable =
    "The inventory service is not available in this build.";

class InventorySession {
public:
    // Starts loading the inventory and marks the model busy; false when a
    // request is already in flight.
    bool begin_load(InventoryMenuModel& model);
    // Completes the finished requests into the model and clears its busy flag.
    void pump(InventoryMenuModel& model);
    void cancel() { loading = false; }
    // An equipment change the service confirmed; the next pump puts it into
    // the model.
    void complete_equipment(std::vector<std::pair<std::string, std::string>> equipped) {
        confirmed_equipment = std::move(equipped);
    }

private:
    bool loading = false;
    std::optional<std::vector<std::pair<std::string, std::string>>> confirmed_equipment;
};

// The document-based inventory screen; the built-in screen is used while
// none exists.
class InventoryView {};

}  // namespace quarrion::frontend
