#pragma once
// The Steam Workshop, read-only: whether it can be used, the account's
// subscriptions with their details, and the download of one item; and the
// sync service whose worker keeps the maps folder in step with them.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/steam/workshop_sync.h"

namespace quarrion::platform {

class SteamNetworkingRuntime;

struct SteamWorkshopItem {
    std::uint64_t id = 0;
    std::uint32_t state = 0;  // EItemState bits while listing
    bool has_details = false;
    std::int32_t details_result = 0;
    std::string title;  // at most 129 bytes
    std::uint32_t time_updated = 0;
    std::uint32_t consumer_app_id = 0;
    std::int32_t file_type = 0;
    std::string file_name;  // at most 260 bytes
    std::int32_t file_size = 0;
    std::uint64_t file_handle = 0;
    std::uint64_t preview_file_handle = 0;
    std::string install_folder;  // at most 1024 bytes; empty without an install
    std::uint64_t size_on_disk = 0;
    std::uint32_t install_time = 0;
};

struct SteamWorkshopSubscriptions {
    bool ok = false;  // the listing and every details batch succeeded
    std::string error;
    std::vector<SteamWorkshopItem> items;  // in Steam's order, also after a failure
};

struct SteamWorkshopDownload {
    std::vector<std::uint8_t> bytes;    // the item's map file, at most 64 MiB
    std::vector<std::uint8_t> preview;  // empty without a preview
    std::string source;                 // "ugc" or "remote"
    std::string location;               // the file read, or "UGCDownload <handle>"
};

using SteamWorkshopProgress = std::function<void(std::uint64_t downloaded, std::uint64_t total)>;

// Binds the Workshop's entry points through the runtime once, at
// construction. Every call blocks its thread (the sync worker) for at most the
// time limits given and returns at once when the stop token is asked to stop.
class SteamWorkshop {
public:
    struct Api;

    explicit SteamWorkshop(const SteamNetworkingRuntime& runtime);

    bool available(std::string& error) const;
    // The limit bounds each details batch of 50 ids.
    SteamWorkshopSubscriptions list_subscriptions(std::chrono::seconds timeout,
                                                  std::stop_token stop = {}) const;
    // Tries the ISteamUGC road (or remote storage first when asked), then the
    // other; the limit applies to each road.
    std::optional<SteamWorkshopDownload> download(const SteamWorkshopItem& item,
                                                  std::stop_token stop, std::string& error,
                                                  const SteamWorkshopProgress& progress,
                                                  bool prefer_remote_storage,
                                                  std::chrono::seconds timeout) const;
    // The app id whose Workshop this account reads: the runtime's configured one.
    std::uint32_t retail_app_id() const;

private:
    const SteamNetworkingRuntime& runtime;
    std::shared_ptr<const Api> api;
};

// ---- the sync service ---------------------------------------------------------------

enum class WorkshopSyncState : std::uint32_t { idle, checking, syncing, finished, skipped, failed };

struct WorkshopSyncStatus {
    WorkshopSyncState state = WorkshopSyncState::idle;
    std::uint64_t completed = 0;
    std::uint64_t total = 0;
    std::string message;
    std::uint64_t generation = 0;  // grows when a pass changed the installed maps
    std::uint64_t passes = 0;      // passes that reached a result (skipped, failed, finished)
};

struct WorkshopSubscribedItem {
    std::uint64_t id = 0;
    std::uint32_t time_updated = 0;
};

struct WorkshopSyncPlan {
    std::vector<std::uint64_t> install;    // not in the index, subscription order
    std::vector<std::uint64_t> update;     // older entry or files missing
    std::vector<std::uint64_t> unchanged;  // current entry, files present
    std::vector<std::uint64_t> remove;     // in the index, not subscribed, ascending
};

template <typename FilesPresent>
WorkshopSyncPlan plan_workshop_sync(const WorkshopIndex& index,
                                    std::span<const WorkshopSubscribedItem> subscribed,
                                    FilesPresent&& files_present) {
    WorkshopSyncPlan plan;
    std::set<std::uint64_t> seen;
    for (const WorkshopSubscribedItem& item : subscribed) {
        if (item.id == 0 || !seen.insert(item.id).second) continue;
        const auto found = index.entries.find(item.id);
        if (found == index.entries.end())
            plan.install.push_back(item.id);
        else if (found->second.time_updated < item.time_updated)
            plan.update.push_back(item.id);
        else if (files_present(item.id))
            plan.unchanged.push_back(item.id);
        else
            plan.update.push_back(item.id);
    }
    for (const auto& [id, entry] : index.entries)
        if (!seen.contains(id)) plan.remove.push_back(id);
    return plan;
}

// One worker thread keeps maps_root in step with the subscriptions, one pass
// per request. The owner's thread only takes a lock for short copies; the
// destructor asks the worker to stop and joins it, which ends any Steam wait
// at once.
class WorkshopSyncService {
public:
    struct Impl;

    WorkshopSyncService(const SteamNetworkingRuntime& runtime, std::filesystem::path maps_root);
    ~WorkshopSyncService();
    WorkshopSyncService(const WorkshopSyncService&) = delete;
    WorkshopSyncService& operator=(const WorkshopSyncService&) = delete;

    // Several requests before the worker takes them count as one.
    void request_sync();
    WorkshopSyncStatus status() const;

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace quarrion::platform
