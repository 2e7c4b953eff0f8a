#pragma once
// The player's inventory requests carried to the identity service in the
// background: loading the collection, opening a crate (its receipt
// replayed), equipping and unequipping, and paging through the crates and
// the openings. One request at a time runs on a thread of its own over
// copies; pump() hands its outcome to the model on the main thread. The last
// collection the service sent is kept per account beside the identity state
// file and shown read-only when the collection cannot be loaded.
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "frontend/inventory/inventory_data.h"
#include "frontend/screens/inventory/inventory_menu.h"

namespace quarrion::network {
class EmberlineIdentityService;
}

namespace quarrion::frontend {

class InventorySession {
public:
    struct Outcome {
        std::optional<InventoryData> data;
        std::optional<InventoryOpening> reveal;
        std::string message;  // for the status line
        bool offline = false;
        std::string account_id;
    };

    explicit InventorySession(std::shared_ptr<network::EmberlineIdentityService> service);
    // Requests a stop and waits for the running request.
    ~InventorySession();
    InventorySession(const InventorySession&) = delete;
    InventorySession& operator=(const InventorySession&) = delete;

    // Starts the action's request and marks the model busy; nothing while a
    // request runs, a crate reveal is shown or the action's conditions do
    // not hold; fails the model when nobody is signed in.
    void start(InventoryMenuModel& model, InventoryAction action);
    // Applies the finished request's outcome, if any; never waits.
    void pump(InventoryMenuModel& model);
    // Stops the running request; its outcome is dropped by the next pump.
    void cancel();
    bool running() const { return pending.valid(); }
    // Waits until the running request has finished (its outcome stays for
    // pump).
    void wait() const {
        if (pending.valid()) pending.wait();
    }

private:
    std::shared_ptr<network::EmberlineIdentityService> service;
    std::future<Outcome> pending;
    std::stop_source stop;
};

// The account's collection cache: "collection-cache/<sha-256 of the public
// id>.json" beside the identity state file.
std::filesystem::path inventory_cache_path(std::string_view account_id);

}  // namespace quarrion::frontend
