// The Workshop sync service: one worker thread that, per request, lists the
// subscriptions, removes what is no longer subscribed, downloads and installs
// what is new or out of date, and keeps the index after every change.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "core/diagnostic.h"
#include "platform/steam/steam_networking.h"
#include "platform/steam/steam_runtime_impl.h"
#include "platform/steam/steam_workshop.h"

namespace quarrion::platform {

namespace fs = std::filesystem;

namespace {

// Keeps a maps folder matched to the account's Workshop subscriptions from one background thread.
// A request sets a flag and wakes the worker, which clears the flag and runs one pass: list,
// compare with the saved index, remove, download, install. The flag and the published status are
// shared with the owner's thread under one mutex; the index and the files are handled by the
// worker without it. A stop request ends the waits and is checked between items, and a pass cut
// short that way publishes no result.
constexpr auto workshop_listing_limit = std::chrono::seconds(30);
// Applies to each road of a download, not to the item as a whole: two roads and a preview can wait
// 180 + 180 + 60 = 420 seconds.
constexpr auto workshop_item_limit = std::chrono::seconds(180);

void workshop_log(const std::string& message) {
    // Messages contain item titles and texts from elsewhere, so all of them go through printable
    // here instead of at each call.
    core::diagnostic("workshop", printable(message));
}

// Whole seconds since the epoch of the file's last write, or nothing.
std::optional<std::int64_t> workshop_write_seconds(const fs::path& path) {
    std::error_code code;
    if (!fs::is_regular_file(path, code) || code) return std::nullopt;
    const fs::file_time_type written = fs::last_write_time(path, code);
    if (code) return std::nullopt;
    // The file clock may count from a different epoch than the system clock. Without this
    // conversion the result could not be compared with Steam's Unix time stamps.
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

// Installed by other means (a copy by hand, an older client): both map files
// are there and not older than the item.
bool workshop_installed_elsewhere(const fs::path& maps_root, const std::string& stem,
                                  std::uint32_t time_updated) {
    for (const char* extension : {".ugc", ".vxl"}) {
        // For an item updated at 1000, files written at 1000 and 1005 pass, while 999 for either
        // one fails. A missing file fails too.
        const std::optional<std::int64_t> seconds =
            workshop_write_seconds(maps_root / (stem + extension));
        if (!seconds || *seconds < static_cast<std::int64_t>(time_updated)) return false;
    }
    return true;
}

}  // namespace

// Worker state, held through a pointer so that its address stays fixed: the thread captures this.
// The mutex guards sync_requested and status; runtime and maps_root are not changed after
// construction and are read without it.
struct WorkshopSyncService::Impl {
    const SteamNetworkingRuntime& runtime;
    fs::path maps_root;
    mutable std::mutex mutex;
    std::condition_variable_any wake;
    bool sync_requested = false;
    WorkshopSyncStatus status;
    std::jthread worker;  // last: started after everything it reads

    Impl(const SteamNetworkingRuntime& runtime, fs::path maps_root)
        : runtime(runtime), maps_root(std::move(maps_root)) {
        // The thread may enter run before this constructor returns, which is why it starts in the
        // body, when the other members are ready.
        worker = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
    }

    void run(std::stop_token stop);
    void sync_once(const std::stop_token& stop);

    // Publishes all fields under one lock, so a reader cannot see a new state with an old message.
    // changed and result only ever raise their counters, letting the owner notice an event by
    // comparing with the last number it saw.
    void set_status(WorkshopSyncState state, std::uint64_t completed, std::uint64_t total,
                    std::string message, bool changed, bool result) {
        const std::lock_guard guard(mutex);
        status.state = state;
        status.completed = completed;
        status.total = total;
        status.message = std::move(message);
        if (changed) ++status.generation;
        if (result) ++status.passes;
    }
};

void WorkshopSyncService::Impl::run(std::stop_token stop) {
    while (true) {
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, stop, [this] { return sync_requested; });
            // The wait ends by a request or by a stop; without a request it was a stop. If both
            // are present the pass starts, and sync_once meets the stop itself.
            if (!sync_requested) return;
            // Cleared before the pass, not after it, so a request that arrives while the pass runs
            // leads to another one.
            sync_requested = false;
        }
        // Runs with the mutex released. set_status takes the same mutex, so holding it here would
        // deadlock, and status() would block for the whole pass.
        sync_once(stop);
    }
}

void WorkshopSyncService::Impl::sync_once(const std::stop_token& stop) {
    // Made anew for each pass, so the entry points are looked up again each time.
    const SteamWorkshop workshop(runtime);
    std::string reason;
    if (!workshop.available(reason)) {
        workshop_log("sync skipped: " + reason);
        set_status(WorkshopSyncState::skipped, 0, 0, reason, false, true);
        return;
    }
    set_status(WorkshopSyncState::checking, 0, 0, "Checking Workshop subscriptions", false, false);
    const SteamWorkshopSubscriptions listing =
        workshop.list_subscriptions(workshop_listing_limit, stop);
    // Must come before the check of ok: a stopped listing is usually incomplete too, and would be
    // published as a failure.
    if (stop.stop_requested()) return;
    // Ends the pass before anything is touched, since an incomplete list would make subscribed
    // maps look unsubscribed.
    if (!listing.ok) {
        workshop_log("cannot list subscriptions: " + listing.error);
        set_status(WorkshopSyncState::failed, 0, 0, listing.error, false, true);
        return;
    }

    // Only an item whose details say it belongs to another game counts as not
    // subscribed: one whose details did not come (a hiccup) keeps its files.
    const std::uint32_t retail = workshop.retail_app_id();
    std::vector<WorkshopSubscribedItem> kept;
    std::set<std::uint64_t> unknown;
    for (const SteamWorkshopItem& item : listing.items) {
        // A consumer app id of 0 is accepted as ours. An item with good details and another app's
        // id goes into neither set, so an index entry for it is planned for removal.
        if (item.has_details && item.details_result == sw::result_ok &&
            (item.consumer_app_id == 0 || item.consumer_app_id == retail)) {
            kept.push_back({item.id, item.time_updated});
            continue;
        }
        workshop_log("ignoring subscription " + std::to_string(item.id) + " (no usable details)");
        const bool foreign = item.has_details && item.details_result == sw::result_ok;
        if (!foreign) unknown.insert(item.id);
    }

    std::error_code ignored;
    fs::create_directories(maps_root, ignored);
    const fs::path index_path = maps_root / workshop_index_file_name;
    WorkshopIndex index = load_workshop_index(index_path);
    // The plan calls this only for ids it has found in the index, so at() cannot throw.
    WorkshopSyncPlan plan = plan_workshop_sync(index, kept, [&](std::uint64_t id) {
        return workshop_entry_files_present(maps_root, index.entries.at(id));
    });
    // The plan saw only kept, so indexed items with unknown details appear in its remove list.
    // Taking them out leaves their files and entries for a later pass.
    std::erase_if(plan.remove, [&](std::uint64_t id) { return unknown.contains(id); });

    bool changed = false;
    // The maps are in place without it, but the next pass cannot tell them
    // from maps installed by other means: the player is told.
    std::string index_failure;
    if (!plan.remove.empty()) {
        for (const std::uint64_t id : plan.remove) {
            const std::uint64_t removed = remove_workshop_map(maps_root, id, index.entries.at(id));
            workshop_log("unsubscribed " + std::to_string(id) + ": removed " +
                         std::to_string(removed) + " file(s)");
            // Erased only after the removal, which reads the entry.
            index.entries.erase(id);
        }
        if (!save_workshop_index(index_path, index, reason)) {
            workshop_log("cannot save the index: " + reason);
            index_failure = reason;
        }
        changed = true;
    }

    std::vector<std::uint64_t> downloads;
    for (const std::uint64_t id : plan.install) {
        const std::string stem = workshop_subscribed_stem(id);
        const auto item =
            std::find_if(kept.begin(), kept.end(), [id](const auto& k) { return k.id == id; });
        // Such maps are neither overwritten nor entered in the index, so the next pass examines
        // them again. The item is sure to be found, as the plan took its ids from kept.
        if (workshop_installed_elsewhere(maps_root, stem, item->time_updated)) {
            workshop_log(stem + " is already installed (not by this sync); leaving it as it is");
            continue;
        }
        downloads.push_back(id);
    }
    downloads.insert(downloads.end(), plan.update.begin(), plan.update.end());
    const std::uint64_t total = downloads.size();
    std::uint64_t failures = 0;
    // Items whose download was whole but whose files could not be written
    // (a full disk, a folder in the way): the player is told it is the maps
    // folder, with the last reason, not that the download failed.
    std::uint64_t unsaved = 0;
    std::string unsaved_reason;

    for (std::uint64_t done = 0; done < total; ++done) {
        if (stop.stop_requested()) return;
        const std::uint64_t id = downloads[done];
        const SteamWorkshopItem& item = *std::find_if(listing.items.begin(), listing.items.end(),
                                                      [id](const auto& it) { return it.id == id; });
        // Here changed speaks of the step before: the removals for the first item, the previous
        // install for later ones. With a removal and three downloads of which the second fails,
        // generation grows at 1/3, at 2/3 and at the final status, but not at 3/3.
        set_status(
            WorkshopSyncState::syncing, done, total,
            "Syncing Workshop maps " + std::to_string(done + 1) + "/" + std::to_string(total),
            changed, false);
        std::optional<WorkshopIndexEntry> entry;
        std::optional<SteamWorkshopDownload> download =
            workshop.download(item, stop, reason, {}, false, workshop_item_limit);
        if (download)
            entry = install_workshop_map(maps_root, id, item.time_updated, download->bytes,
                                         download->preview, reason);
        // The change is counted at the next publication after it.
        changed = entry.has_value();
        const std::string stem = workshop_subscribed_stem(id);
        if (entry) {
            workshop_log("installed \"" + item.title + "\" as " + stem + " via " +
                         download->source + " from " + download->location);
            index.entries[id] = std::move(*entry);
            // Saved after each install rather than once at the end, so a pass that is stopped
            // keeps a record of the maps already in place.
            if (!save_workshop_index(index_path, index, reason)) {
                workshop_log("cannot save the index: " + reason);
                index_failure = reason;
            }
        } else {
            std::string ignored;
            // Parsing the bytes again separates the two causes: a container that parses was
            // downloaded whole, so the writing failed. The parser gets its own string, which keeps
            // the install's reason intact for the log and the summary.
            if (download && parse_zhq_container(download->bytes, ignored)) {
                ++unsaved;
                unsaved_reason = reason;
            } else {
                ++failures;
            }
            workshop_log("could not install \"" + item.title + "\" (" + std::to_string(id) +
                         "): " + reason);
        }
    }

    std::string summary;
    if (total == 0)
        summary = "Workshop maps are up to date";
    else if (failures == 0 && unsaved == 0)
        summary = "Synced " + std::to_string(total) + " Workshop map(s)";
    // The parts are joined as needed. One failed and two unsaved of five read "1 of 5 ... failed
    // to download; 2 of 5 ... could not be saved", followed by the reason.
    if (failures > 0)
        summary = std::to_string(failures) + " of " + std::to_string(total) +
                  " Workshop map(s) failed to download";
    if (unsaved > 0)
        summary += (summary.empty() ? "" : "; ") + std::to_string(unsaved) + " of " +
                   std::to_string(total) +
                   " Workshop map(s) could not be saved in the maps folder: " + unsaved_reason;
    if (!index_failure.empty())
        summary += (summary.empty() ? "" : "; ") +
                   std::string("the Workshop maps' index could not be saved: ") + index_failure;
    workshop_log(summary + " (" + std::to_string(kept.size()) + " subscribed)");
    // One bad item or a failed index save marks the pass as failed, although the other maps stay
    // installed. completed still equals total, as it counts items tried.
    const bool failed = failures + unsaved > 0 || !index_failure.empty();
    set_status(failed ? WorkshopSyncState::failed : WorkshopSyncState::finished, total, total,
               summary, changed, true);
}

// The worker starts now but sleeps until the first request_sync.
WorkshopSyncService::WorkshopSyncService(const SteamNetworkingRuntime& runtime, fs::path maps_root)
    : impl(std::make_unique<Impl>(runtime, std::move(maps_root))) {}

WorkshopSyncService::~WorkshopSyncService() {
    // The stop wakes the worker from its wait for requests or from a Steam poll. The join then
    // lasts until the pass reaches its next stop check, and must finish before impl goes away.
    impl->worker.request_stop();
    impl->worker.join();
}

void WorkshopSyncService::request_sync() {
    {
        // Setting the flag under the lock keeps the wakeup from falling between the worker's test
        // of the flag and its sleep. If the worker is busy, the notification reaches nobody, but
        // the flag is seen at the next wait.
        const std::lock_guard guard(impl->mutex);
        impl->sync_requested = true;
    }
    impl->wake.notify_all();
}

WorkshopSyncStatus WorkshopSyncService::status() const {
    const std::lock_guard guard(impl->mutex);
    // Returns a copy made under the lock, so the caller can keep it while the worker goes on
    // publishing.
    return impl->status;
}

}  // namespace quarrion::platform
