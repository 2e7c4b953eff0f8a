// The stand-in's Workshop: subscriptions with their details, details queries
// answered as call results, the ISteamUGC download that writes an item's file
// into an install folder under a tree the test names, and the remote-storage
// download of file handles. Scripted by the standin_ugc_* exports.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/steam/steamworks_ugc_flat.h"
#include "apps/stand_in_steam/standin_calls.h"

namespace sw = quarrion::platform::steamworks;

// Unmangled names with default visibility keep each export findable by its plain name at run time,
// even if the library is built with hidden symbols. Both the test controls and the Steam entry
// points depend on this.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One item's scripted facts. The setters reach items through operator[], so any of them may create
// one first. A record made that way starts with the subscribed bit in its state but isn't in the
// subscription list until standin_ugc_subscribe adds it.
struct UgcItem {
    std::uint32_t state = sw::item_state_subscribed;
    bool details = true;  // answered by details queries
    // Goes out as this item's own m_eResult. The query around it still completes with result_ok,
    // so a test can fail one item among good ones.
    std::int32_t details_result = sw::result_ok;
    std::string title;
    std::uint32_t time_updated = 0;
    std::uint32_t consumer_app_id = 0;
    std::string file_name;
    std::uint64_t file_handle = 0;
    std::uint64_t preview_handle = 0;
    std::vector<std::uint8_t> content;
    // GetItemInstallInfo goes by this field and not by the installed bit in state, so code that
    // changes one has to consider the other.
    std::string install_folder;  // empty: not installed
    bool refuse_download = false;
};

// The ids a query will answer, fixed when the query is created. The details behind each id are
// read from the item only when a result is fetched.
struct UgcQuery {
    std::vector<std::uint64_t> answered;
};

// Everything a test can change sits in one struct, so a reset is a single assignment. A new field
// needs a default here that suits a fresh test.
struct UgcState {
    // Kept in order of first subscription and free of duplicates by standin_ugc_subscribe;
    // GetSubscribedItems copies from the front.
    std::vector<std::uint64_t> subscriptions;
    std::map<std::uint64_t, UgcItem> items;
    std::map<std::uint64_t, std::vector<std::uint8_t>> remote_files;  // by file handle
    std::filesystem::path install_root;
    bool hold_details = false;
    bool hold_downloads = false;
    // An entry stays from creation until ReleaseQueryUGCRequest erases it, whether or not the
    // query was ever sent.
    std::map<sw::UGCQueryHandle, UgcQuery> queries;
    // Handed out and then raised, so the first query gets 700 and the next 701. A reset starts
    // again at 700, so a handle must not be kept across one.
    sw::UGCQueryHandle next_query = 700;
    // Keyed by the function's name without its SteamAPI prefix, such as "DownloadItem". Functions
    // that don't raise a count here read as 0.
    std::map<std::string, std::int32_t> calls;
    bool listed_on_newest = false;
};

// Guards all of ugc. It isn't recursive: each export takes it once, and helpers such as
// install_item run with it already held and must not lock it. It is also held across reserve_call
// and post_call, so nothing they run on the same thread may call back into an export here. It sits
// outside UgcState because a mutex can't be assigned.
std::mutex ugc_lock;
UgcState ugc;

// Only the address matters: it serves as the interface pointer and is compared with self, never
// read.
char ugc_interface_tag;

// Writes the item's file into its own folder under the install root.
void install_item(std::uint64_t id, UgcItem& item) {
    // Each item gets a folder named by its decimal id, so item 42 lands in "42" under the root and
    // two items can share a file name.
    const std::filesystem::path folder = ugc.install_root / std::to_string(id);
    // With an error code the call doesn't throw on failure, and a folder that already exists is no
    // error, so an update can reuse it.
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    const std::string name = item.file_name.empty() ? "map.zhq" : item.file_name;
    // The temporary stream closes at the end of this statement, so the file is flushed before the
    // state says installed. Opening it truncates, so shorter new content leaves no old tail
    // behind.
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(item.content.data()),
               static_cast<std::streamsize>(item.content.size()));
    item.install_folder = folder.string();
    // Assigned rather than or-ed, which clears the pending and needs-update bits in the same step.
    item.state = sw::item_state_subscribed | sw::item_state_installed;
}

}  // namespace

// ---- scripting ---------------------------------------------------------------

STANDIN_EXPORT void standin_ugc_reset(const char* install_root) {
    const std::lock_guard guard(ugc_lock);
    // Drops items, queries, counts and holds together. Files already written under the old root
    // stay on disk.
    ugc = UgcState{};
    ugc.install_root = install_root ? install_root : "";
}
// Subscribes (or updates) an item: a new update time or content makes Steam
// download it again.
STANDIN_EXPORT void standin_ugc_subscribe(std::uint64_t id, const char* title,
                                          std::uint32_t time_updated, std::uint32_t consumer_app,
                                          const char* file_name, std::uint64_t file_handle,
                                          const void* content, std::int32_t size) {
    const std::lock_guard guard(ugc_lock);
    // Subscribing again updates the item in place and keeps its position in the list.
    if (std::find(ugc.subscriptions.begin(), ugc.subscriptions.end(), id) ==
        ugc.subscriptions.end())
        ugc.subscriptions.push_back(id);
    // An existing record keeps what this call doesn't set: its preview handle, details script,
    // download refusal and install folder.
    UgcItem& item = ugc.items[id];
    item.title = title ? title : "";
    item.time_updated = time_updated;
    item.consumer_app_id = consumer_app;
    item.file_name = file_name ? file_name : "";
    item.file_handle = file_handle;
    const auto* bytes = static_cast<const std::uint8_t*>(content);
    // A negative size counts as 0 and leaves the content empty; null content is fine with such a
    // size.
    item.content.assign(bytes, bytes + std::max(size, 0));
    // The remote-storage road gets its own copy, so dropping or replacing the handle later leaves
    // the item's content alone. Handle 0 means the item has no remote file.
    if (file_handle != 0) ugc.remote_files[file_handle] = item.content;
    // Any repeat call for an item with an install folder flags it for update, even with the same
    // time and content. A pending bit from a held download is cleared as well.
    item.state =
        item.install_folder.empty()
            ? sw::item_state_subscribed
            : sw::item_state_subscribed | sw::item_state_installed | sw::item_state_needs_update;
}
STANDIN_EXPORT void standin_ugc_unsubscribe(std::uint64_t id) {
    const std::lock_guard guard(ugc_lock);
    // Only the listing shrinks. The item's record, state and installed files remain, and a later
    // subscribe picks them up again.
    std::erase(ugc.subscriptions, id);
}
// A file handle the remote-storage road serves (a preview, say).
STANDIN_EXPORT void standin_ugc_set_remote_file(std::uint64_t handle, const void* content,
                                                std::int32_t size) {
    const std::lock_guard guard(ugc_lock);
    const auto* bytes = static_cast<const std::uint8_t*>(content);
    ugc.remote_files[handle].assign(bytes, bytes + std::max(size, 0));
}
STANDIN_EXPORT void standin_ugc_set_preview(std::uint64_t id, std::uint64_t handle) {
    const std::lock_guard guard(ugc_lock);
    // Sets the handle alone; its bytes must be given through standin_ugc_set_remote_file before a
    // download of it can succeed.
    ugc.items[id].preview_handle = handle;
}
// Steam reports the item installed at this folder (or file) without a download.
STANDIN_EXPORT void standin_ugc_set_installed(std::uint64_t id, const char* folder) {
    const std::lock_guard guard(ugc_lock);
    UgcItem& item = ugc.items[id];
    item.install_folder = folder ? folder : "";
    // Nothing is written to disk, so the test must put the files there itself. An empty or null
    // folder turns the item back into one that is subscribed but not installed.
    item.state =
        sw::item_state_subscribed | (item.install_folder.empty() ? 0u : sw::item_state_installed);
}
// Details queries leave the item out (a hiccup) or answer it with a result.
STANDIN_EXPORT void standin_ugc_set_details(std::uint64_t id, bool answered, std::int32_t result) {
    const std::lock_guard guard(ugc_lock);
    // Read when a query is created, so this must be set before then to leave the item out. The
    // result below is read later, at each fetch.
    ugc.items[id].details = answered;
    ugc.items[id].details_result = result;
}
STANDIN_EXPORT void standin_ugc_refuse_download(std::uint64_t id, bool refused) {
    const std::lock_guard guard(ugc_lock);
    ugc.items[id].refuse_download = refused;
}
// Removes a file handle from remote storage, so that road fails for it.
STANDIN_EXPORT void standin_ugc_drop_remote_file(std::uint64_t handle) {
    const std::lock_guard guard(ugc_lock);
    // The item still reports the handle in its details; UGCDownload then completes with result 9
    // and UGCRead returns 0.
    ugc.remote_files.erase(handle);
}
// Details queries are sent but never answered while held.
STANDIN_EXPORT void standin_ugc_hold_details(bool held) {
    const std::lock_guard guard(ugc_lock);
    // Releasing affects only queries sent afterwards. One sent while held had no result stored, so
    // its call never completes.
    ugc.hold_details = held;
}
// Downloads stay pending while held; releasing finishes every pending one.
STANDIN_EXPORT void standin_ugc_hold_downloads(bool held) {
    const std::lock_guard guard(ugc_lock);
    ugc.hold_downloads = held;
    if (held) return;
    // install_item changes the item but never adds or removes map entries, so the loop stays
    // valid.
    for (auto& [id, item] : ugc.items)
        if (item.state & sw::item_state_download_pending) install_item(id, item);
}
STANDIN_EXPORT std::int32_t standin_ugc_call_count(const char* name) {
    const std::lock_guard guard(ugc_lock);
    // Looked up with find so that asking about a name adds no entry.
    const auto found = ugc.calls.find(name ? name : "");
    return found == ugc.calls.end() ? 0 : found->second;
}
STANDIN_EXPORT std::int32_t standin_ugc_open_queries() {
    const std::lock_guard guard(ugc_lock);
    // A count above 0 once the caller is done means some query was created and not released.
    return static_cast<std::int32_t>(ugc.queries.size());
}

// ---- ISteamUGC ----------------------------------------------------------------------

#ifdef STANDIN_UGC_VERSIONS
char ugc_old_interface_tag;
// Hands out a different address from the newer accessor, which lets GetNumSubscribedItems tell
// which of the two the caller chose.
STANDIN_EXPORT void* SteamAPI_SteamUGC_v016() {
    return &ugc_old_interface_tag;
}
STANDIN_EXPORT void* SteamAPI_SteamUGC_v021() {
    return &ugc_interface_tag;
}
#else
STANDIN_EXPORT void* SteamAPI_SteamUGC_v018() {
    return &ugc_interface_tag;
}
#endif
// Whether the last listing went through the interface the newest accessor gave.
STANDIN_EXPORT bool standin_ugc_listed_on_newest() {
    // Only GetNumSubscribedItems updates this, and each call overwrites the last answer.
    const std::lock_guard guard(ugc_lock);
    return ugc.listed_on_newest;
}
STANDIN_EXPORT void* SteamAPI_SteamRemoteStorage_v014() {
    return &ugc_interface_tag;
}
STANDIN_EXPORT std::uint32_t SteamAPI_ISteamUGC_GetNumSubscribedItems(void* self, bool) {
    const std::lock_guard guard(ugc_lock);
    ++ugc.calls["GetNumSubscribedItems"];
    ugc.listed_on_newest = self == &ugc_interface_tag;
    return static_cast<std::uint32_t>(ugc.subscriptions.size());
}
STANDIN_EXPORT std::uint32_t SteamAPI_ISteamUGC_GetSubscribedItems(void*, std::uint64_t* ids,
                                                                   std::uint32_t max, bool) {
    const std::lock_guard guard(ugc_lock);
    // Never writes more than the caller has room for: with three subscriptions and a max of 2, the
    // first two ids are copied and 2 is returned.
    const std::size_t n = std::min<std::size_t>(max, ugc.subscriptions.size());
    std::copy_n(ugc.subscriptions.begin(), n, ids);
    return static_cast<std::uint32_t>(n);
}
STANDIN_EXPORT std::uint32_t SteamAPI_ISteamUGC_GetItemState(void*, std::uint64_t id) {
    const std::lock_guard guard(ugc_lock);
    const auto found = ugc.items.find(id);
    return found == ugc.items.end() ? 0 : found->second.state;
}
STANDIN_EXPORT bool SteamAPI_ISteamUGC_GetItemInstallInfo(void*, std::uint64_t id,
                                                          std::uint64_t* size_on_disk, char* folder,
                                                          std::uint32_t folder_size,
                                                          std::uint32_t* time_stamp) {
    const std::lock_guard guard(ugc_lock);
    const auto found = ugc.items.find(id);
    // On false the output arguments are left untouched.
    if (found == ugc.items.end() || found->second.install_folder.empty()) return false;
    if (size_on_disk) *size_on_disk = found->second.content.size();
    if (time_stamp) *time_stamp = found->second.time_updated;
    // A path too long for the buffer is cut short but still terminated, provided folder_size is
    // not 0.
    std::snprintf(folder, folder_size, "%s", found->second.install_folder.c_str());
    return true;
}
STANDIN_EXPORT bool SteamAPI_ISteamUGC_GetItemDownloadInfo(void*, std::uint64_t id,
                                                           std::uint64_t* downloaded,
                                                           std::uint64_t* total) {
    const std::lock_guard guard(ugc_lock);
    const auto found = ugc.items.find(id);
    // Known items always report 0 bytes done out of the full size, since an install here happens
    // in one step with no progress between.
    if (found == ugc.items.end()) return false;
    *downloaded = 0;
    *total = found->second.content.size();
    return true;
}
STANDIN_EXPORT bool SteamAPI_ISteamUGC_DownloadItem(void*, std::uint64_t id, bool) {
    const std::lock_guard guard(ugc_lock);
    // Counted before the refusal check, so refused attempts show up in the count too.
    ++ugc.calls["DownloadItem"];
    const auto found = ugc.items.find(id);
    if (found == ugc.items.end() || found->second.refuse_download) return false;
    if (ugc.hold_downloads) {
        // Accepted but not written yet. The pending bit is what standin_ugc_hold_downloads looks
        // for on release.
        found->second.state = sw::item_state_subscribed | sw::item_state_download_pending;
        return true;
    }
    // The install finishes before this returns, and no callback is posted for it; the caller sees
    // the outcome through the item's state and install info.
    install_item(id, found->second);
    return true;
}
STANDIN_EXPORT sw::UGCQueryHandle SteamAPI_ISteamUGC_CreateQueryUGCDetailsRequest(
    void*, std::uint64_t* ids, std::uint32_t count) {
    const std::lock_guard guard(ugc_lock);
    ++ugc.calls["CreateQueryUGCDetailsRequest"];
    UgcQuery query;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto found = ugc.items.find(ids[i]);
        // Omitted ids leave no gap. If 5, 6 and 7 are asked for and 6 is unknown or has its
        // details off, index 1 yields 7, so callers must match results by m_nPublishedFileId and
        // not by position.
        if (found != ugc.items.end() && found->second.details) query.answered.push_back(ids[i]);
    }
    const sw::UGCQueryHandle handle = ugc.next_query++;
    ugc.queries[handle] = std::move(query);
    return handle;
}
STANDIN_EXPORT sw::SteamAPICall SteamAPI_ISteamUGC_SendQueryUGCRequest(void*,
                                                                       sw::UGCQueryHandle handle) {
    const std::lock_guard guard(ugc_lock);
    const auto found = ugc.queries.find(handle);
    // An unknown or released handle gives call 0, with nothing reserved or posted.
    if (found == ugc.queries.end()) return 0;
    const sw::SteamAPICall call = standin::reserve_call();
    // Checked after reserving, so the caller still gets a real call to wait on.
    if (ugc.hold_details) return call;
    sw::SteamUGCQueryCompleted completed{};
    completed.m_handle = handle;
    completed.m_eResult = sw::result_ok;
    completed.m_unNumResultsReturned = static_cast<std::uint32_t>(found->second.answered.size());
    // There is no paging: everything that matches is returned at once.
    completed.m_unTotalMatchingResults = completed.m_unNumResultsReturned;
    // The result travels as the struct's raw bytes, so its layout must match what the reader of
    // the call result expects.
    std::vector<std::uint8_t> bytes(sizeof(completed));
    std::memcpy(bytes.data(), &completed, sizeof(completed));
    standin::post_call(call, sw::callback_ugc_query_completed, std::move(bytes));
    return call;
}
STANDIN_EXPORT bool SteamAPI_ISteamUGC_GetQueryUGCResult(void*, sw::UGCQueryHandle handle,
                                                         std::uint32_t index,
                                                         sw::SteamUGCDetails* details) {
    const std::lock_guard guard(ugc_lock);
    const auto query = ugc.queries.find(handle);
    if (query == ugc.queries.end() || index >= query->second.answered.size()) return false;
    const std::uint64_t id = query->second.answered[index];
    // The entry is sure to exist: only a reset removes items, and it removes the queries with
    // them.
    const UgcItem& item = ugc.items[id];
    *details = {};
    details->m_nPublishedFileId = id;
    details->m_eResult = item.details_result;
    details->m_nConsumerAppID = item.consumer_app_id;
    details->m_rtimeUpdated = item.time_updated;
    details->m_hFile = item.file_handle;
    details->m_hPreviewFile = item.preview_handle;
    details->m_nFileSize = static_cast<std::int32_t>(item.content.size());
    // Copied without a terminating zero when the text fills the field.
    std::memcpy(details->m_rgchTitle, item.title.data(),
                std::min(item.title.size(), sizeof(details->m_rgchTitle)));
    // The struct was zeroed above, so a name shorter than the field ends in a zero.
    std::memcpy(details->m_pchFileName, item.file_name.data(),
                std::min(item.file_name.size(), sizeof(details->m_pchFileName)));
    return true;
}
STANDIN_EXPORT bool SteamAPI_ISteamUGC_ReleaseQueryUGCRequest(void*, sw::UGCQueryHandle handle) {
    const std::lock_guard guard(ugc_lock);
    // True for the first release of a handle, false for a second one or for a handle never given
    // out.
    return ugc.queries.erase(handle) == 1;
}

// ---- ISteamRemoteStorage and ISteamUtils --------------------------------------------------

STANDIN_EXPORT sw::SteamAPICall SteamAPI_ISteamRemoteStorage_UGCDownload(void*,
                                                                         std::uint64_t handle,
                                                                         std::uint32_t) {
    const std::lock_guard guard(ugc_lock);
    ++ugc.calls["UGCDownload"];
    // Reserved even when the handle is unknown: the failure arrives in the posted result, not as a
    // zero call.
    const sw::SteamAPICall call = standin::reserve_call();
    sw::RemoteStorageDownloadUGCResult result{};
    result.m_hFile = handle;
    const auto found = ugc.remote_files.find(handle);
    result.m_eResult = found == ugc.remote_files.end() ? 9 : sw::result_ok;  // 9: file not found
    // The result carries only the size; the bytes themselves are fetched through UGCRead.
    result.m_nSizeInBytes =
        found == ugc.remote_files.end() ? 0 : static_cast<std::int32_t>(found->second.size());
    std::vector<std::uint8_t> bytes(sizeof(result));
    std::memcpy(bytes.data(), &result, sizeof(result));
    standin::post_call(call, sw::callback_remote_download_ugc_result, std::move(bytes));
    return call;
}
STANDIN_EXPORT std::int32_t SteamAPI_ISteamRemoteStorage_UGCRead(void*, std::uint64_t handle,
                                                                 void* data, std::int32_t size,
                                                                 std::uint32_t offset,
                                                                 std::int32_t) {
    const std::lock_guard guard(ugc_lock);
    const auto found = ugc.remote_files.find(handle);
    // An offset equal to the size passes and reads 0 bytes. A larger one must stop here, because
    // the unsigned subtraction below would wrap around.
    if (found == ugc.remote_files.end() || size < 0 || offset > found->second.size()) return 0;
    // Reads stop at the end of the file: with 10 bytes, offset 8 and size 4, n is 2. Callers can
    // read in chunks by advancing the offset by the returned count.
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(size), found->second.size() - offset);
    std::memcpy(data, found->second.data() + offset, n);
    return static_cast<std::int32_t>(n);
}
#ifndef STANDIN_UGC_VERSIONS
STANDIN_EXPORT bool SteamAPI_ISteamUtils_IsAPICallCompleted(void*, sw::SteamAPICall call,
                                                            bool* failed) {
    // The call itself never fails here; errors such as a missing file are carried inside the
    // result. No lock is taken because ugc isn't touched.
    if (failed) *failed = false;
    return standin::call_result_waiting(call);
}
#endif
