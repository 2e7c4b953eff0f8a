// The Workshop's reads: binding its entry points, availability, the
// subscriptions with their details, and one item's download by either of
// Steam's two roads. Runs on the sync worker; call results are fetched by
// polling, which the dispatch thread leaves to us.
#include "platform/steam/steam_workshop.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/diagnostic.h"
#include "platform/steam/steam_runtime_impl.h"
#include "platform/steam/steamworks_ugc_flat.h"

namespace quarrion::platform {

namespace fs = std::filesystem;

// Reads one account's Workshop through Steam's flat C functions, which are looked up by name at
// run time and kept in a table. Binding happens once per SteamWorkshop; afterwards the table is
// const and its two readiness flags decide which road may be used. A listing takes ids and local
// install state directly from Steam, then asks for the details in batches and waits for each
// answer by polling. A download asks for one item's map through ISteamUGC or remote storage, and
// turns to the other road when the first yields no bytes. Calls that go to Steam's Workshop should
// come after available() has said yes, which list_subscriptions and download check for themselves.
struct SteamWorkshop::Api {
    sw::InterfaceFn steam_ugc = nullptr;
    sw::GetNumSubscribedItemsFn get_num_subscribed_items = nullptr;
    sw::GetSubscribedItemsFn get_subscribed_items = nullptr;
    sw::GetItemStateFn get_item_state = nullptr;
    sw::GetItemInstallInfoFn get_item_install_info = nullptr;
    sw::GetItemDownloadInfoFn get_item_download_info = nullptr;
    sw::DownloadItemFn download_item = nullptr;
    sw::CreateQueryUGCDetailsRequestFn create_query_details = nullptr;
    sw::SendQueryUGCRequestFn send_query = nullptr;
    sw::GetQueryUGCResultFn get_query_result = nullptr;
    sw::ReleaseQueryUGCRequestFn release_query = nullptr;
    sw::InterfaceFn steam_remote_storage = nullptr;
    sw::UGCDownloadFn remote_ugc_download = nullptr;
    sw::UGCReadFn remote_ugc_read = nullptr;
    sw::GetPipeFn get_steam_pipe = nullptr;
    sw::GetAPICallResultFn get_call_result = nullptr;
    sw::InterfaceFn steam_utils = nullptr;
    sw::IsAPICallCompletedFn is_call_completed = nullptr;
    // Both flags are worked out at the end of bind_api. The steam_utils and is_call_completed
    // slots count towards neither, because await_call_result can do without them.
    bool ugc_ready = false;
    bool remote_storage_ready = false;
};

namespace {

// The pause between two looks at a pending call, so an answer may be noticed about 50 ms after it
// arrives.
constexpr auto workshop_call_poll = std::chrono::milliseconds(50);
constexpr auto workshop_download_poll = std::chrono::milliseconds(250);
// Previews have their own limit, apart from the caller's timeout: fetching one can add up to 60
// seconds of waiting after the map's bytes are already in hand.
constexpr auto workshop_preview_limit = std::chrono::seconds(60);
// Caps the id buffer whatever count Steam reports. At the cap, 4096 ids make 82 details batches:
// 81 of 50 and a last one of 46.
constexpr std::uint32_t workshop_max_subscriptions = 4096;
constexpr std::uint32_t workshop_details_batch = 50;
constexpr std::size_t workshop_folder_bytes = 1024;
// Counts regular files only; subdirectories and links passed on the way do not use it up.
constexpr std::size_t workshop_folder_scan_files = 64;

// Fn is deduced from the slot, so the symbol is cast to exactly the type of the field it lands in.
// Nothing checks that type against the library: a name paired with the wrong slot compiles and
// fails only when called.
template <typename Fn>
void workshop_bind(const SteamNetworkingRuntime& runtime, const char* name, Fn& slot) {
    // A missing symbol leaves the slot as it was: null, or the accessor bound from an earlier
    // version's name. That is what makes the repeated bindings in bind_api work.
    if (void* symbol = runtime.steamworks_symbol(name)) slot = reinterpret_cast<Fn>(symbol);
}

// Missing symbols are not reported here. They show up as a false readiness flag, which available()
// and the two download roads turn into an error text.
std::shared_ptr<const SteamWorkshop::Api> bind_api(const SteamNetworkingRuntime& runtime) {
    auto api = std::make_shared<SteamWorkshop::Api>();
    SteamWorkshop::Api& a = *api;
    // A later name overwrites an earlier one: the highest version wins.
    for (const char* name :
         {"SteamAPI_SteamUGC_v016", "SteamAPI_SteamUGC_v017", "SteamAPI_SteamUGC_v018",
          "SteamAPI_SteamUGC_v020", "SteamAPI_SteamUGC_v021"})
        workshop_bind(runtime, name, a.steam_ugc);
    workshop_bind(runtime, "SteamAPI_ISteamUGC_GetNumSubscribedItems", a.get_num_subscribed_items);
    workshop_bind(runtime, "SteamAPI_ISteamUGC_GetSubscribedItems", a.get_subscribed_items);
    workshop_bind(runtime, "SteamAPI_ISteamUGC_GetItemState", a.get_item_state);
    workshop_bind(runtime, "SteamAPI_ISteamUGC_GetItemInstallInfo", a.get_item_install_info);
    workshop_bind(runtime, "SteamAPI_ISteamUGC_GetItemDownloadInfo", a.get_item_download_info);
    workshop_bind(runtime, "SteamAPI_ISteamUGC_DownloadItem", a.download_item);
    workshop_bind(runtime, "SteamAPI_ISteamUGC_CreateQueryUGCDetailsRequest",
                  a.create_query_details);
    workshop_bind(runtime, "SteamAPI_ISteamUGC_SendQueryUGCRequest", a.send_query);
    workshop_bind(runtime, "SteamAPI_ISteamUGC_GetQueryUGCResult", a.get_query_result);
    workshop_bind(runtime, "SteamAPI_ISteamUGC_ReleaseQueryUGCRequest", a.release_query);
    // The order of these two lines matters, as in the loop above: v016 replaces v014 when the
    // library exports both.
    workshop_bind(runtime, "SteamAPI_SteamRemoteStorage_v014", a.steam_remote_storage);
    workshop_bind(runtime, "SteamAPI_SteamRemoteStorage_v016", a.steam_remote_storage);
    workshop_bind(runtime, "SteamAPI_ISteamRemoteStorage_UGCDownload", a.remote_ugc_download);
    workshop_bind(runtime, "SteamAPI_ISteamRemoteStorage_UGCRead", a.remote_ugc_read);
    workshop_bind(runtime, "SteamAPI_GetHSteamPipe", a.get_steam_pipe);
    workshop_bind(runtime, "SteamAPI_ManualDispatch_GetAPICallResult", a.get_call_result);
    // Again the newer accessor must come second. With neither present, the slot stays null and
    // await_call_result polls for the result itself.
    workshop_bind(runtime, "SteamAPI_SteamUtils_v010", a.steam_utils);
    workshop_bind(runtime, "SteamAPI_SteamUtils_v011", a.steam_utils);
    workshop_bind(runtime, "SteamAPI_ISteamUtils_IsAPICallCompleted", a.is_call_completed);
    // Shared by both roads, since the details query and the remote download each hand back a call
    // whose result must be collected through the pipe.
    const bool call_results = a.get_steam_pipe && a.get_call_result;
    // All or nothing: a single missing function turns the whole ISteamUGC road off, so code behind
    // this flag may call any of these slots without testing it.
    a.ugc_ready = a.steam_ugc && a.get_num_subscribed_items && a.get_subscribed_items &&
                  a.get_item_state && a.get_item_install_info && a.get_item_download_info &&
                  a.download_item && a.create_query_details && a.send_query && a.get_query_result &&
                  a.release_query && call_results;
    // Kept apart from ugc_ready so that a library without these functions loses only the remote
    // road and the previews, not the listing.
    a.remote_storage_ready =
        a.steam_remote_storage && a.remote_ugc_download && a.remote_ugc_read && call_results;
    return api;
}

// Sleeps for the duration, ending early only for a stop request; false then.
bool workshop_pause(const std::stop_token& stop, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate stays false, so a spurious wakeup goes back to sleep for the time that is
    // left. Nobody notifies this local condition variable; handing it the stop token is what lets
    // a stop cut the wait short.
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

// Waits for one asynchronous call and copies its result into buffer. The buffer must be the plain
// struct that belongs to callback_id, with its exact size. True means the result arrived without a
// transport failure; the caller still has to look at the m_eResult inside it.
bool await_call_result(const SteamWorkshop::Api& api, sw::SteamAPICall call,
                       std::int32_t callback_id, void* buffer, std::size_t size,
                       std::chrono::steady_clock::time_point deadline,
                       const std::stop_token& stop) {
    const sw::HSteamPipe pipe = api.get_steam_pipe();
    void* utils = api.steam_utils ? api.steam_utils() : nullptr;
    // Chooses between two ways of polling. With ISteamUtils the loop asks whether the call is
    // complete and fetches once; without it, each round simply tries to fetch.
    const bool completion_known = utils && api.is_call_completed;
    while (true) {
        if (stop.stop_requested()) return false;
        // Checked before each attempt, so a deadline already past fails without asking Steam. A
        // pause begun just before the deadline runs to its end, which can overshoot it by about
        // one poll interval.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        bool failed = false;
        if (completion_known && !api.is_call_completed(utils, call, &failed)) {
            if (!workshop_pause(stop, workshop_call_poll)) return false;
            continue;
        }
        // Each attempt starts from zeroed memory, so nothing left by an earlier attempt can be
        // taken for part of the answer.
        std::memset(buffer, 0, size);
        // The completion check above may have written to this flag. Only the verdict that comes
        // with the fetched result should count.
        failed = false;
        if (api.get_call_result(pipe, call, buffer, static_cast<std::int32_t>(size), callback_id,
                                &failed))
            return !failed;
        // The call was reported complete, yet its result could not be fetched, so waiting longer
        // is pointless. In the other mode the same refusal may just mean "not yet", and the loop
        // goes on.
        if (completion_known) return false;
        if (!workshop_pause(stop, workshop_call_poll)) return false;
    }
}

// Reports through installed whether Steam has the item on disk, which keeps "no install" apart
// from an empty folder text. The size and time stamp are reset first, so they do not carry over
// values from the caller.
std::string workshop_install_folder(const SteamWorkshop::Api& api, void* ugc, std::uint64_t id,
                                    std::uint64_t& size_on_disk, std::uint32_t& time_stamp,
                                    bool& installed) {
    std::array<char, workshop_folder_bytes> folder{};
    size_on_disk = 0;
    time_stamp = 0;
    installed = api.get_item_install_info(ugc, id, &size_on_disk, folder.data(),
                                          static_cast<std::uint32_t>(folder.size()), &time_stamp);
    return installed ? bounded_text(folder.data(), folder.size()) : std::string();
}

// Ready means installed with none of the other three bits set. An item that is installed but needs
// an update is not ready, so its old files are not read as if they were current. Bits outside the
// mask, such as the subscribed one, have no influence.
bool workshop_item_ready(std::uint32_t state) {
    constexpr std::uint32_t mask = sw::item_state_installed | sw::item_state_needs_update |
                                   sw::item_state_downloading | sw::item_state_download_pending;
    return (state & mask) == sw::item_state_installed;
}

fs::path utf8_path(const std::string& text) {
    return fs::path(text);  // bytes unchanged on this platform
}

// A regular file itself, not a link: a name the item gives must not lead
// out of the folder Steam installed it to.
bool workshop_regular_file(const fs::path& path) {
    std::error_code code;
    // symlink_status looks at the entry itself, where status would follow a link and judge its
    // target. A missing path gives false as well, without throwing.
    const fs::file_status status = fs::symlink_status(path, code);
    return !code && fs::is_regular_file(status);
}

// The item's map file in the folder Steam installed it to, or nothing.
std::optional<fs::path> choose_map_file(const std::string& folder_text,
                                        const std::string& file_name) {
    if (folder_text.empty()) return std::nullopt;
    const fs::path folder = utf8_path(folder_text);
    std::error_code code;
    const fs::file_status status = fs::status(folder, code);
    if (code) return std::nullopt;
    // The install path may name a file rather than a directory; that file is then the map, and the
    // name from the details is not consulted.
    if (fs::is_regular_file(status)) return folder;
    if (!fs::is_directory(status)) return std::nullopt;
    // The name from the item's details has first claim, but it is joined to the folder only after
    // passing the name check. A refused or absent name is no failure: the scan below still gets
    // its chance.
    if (workshop_safe_file_name(file_name) && workshop_regular_file(folder / utf8_path(file_name)))
        return folder / utf8_path(file_name);
    // files gathers each regular file met, containers just those ending in ".zhq". The comparison
    // is exact, so "MAP.ZHQ" lands in files alone.
    std::vector<fs::path> files;
    std::vector<fs::path> containers;
    fs::directory_iterator entries(folder, code);
    if (code) return std::nullopt;
    for (const fs::directory_iterator end; entries != end && !code; entries.increment(code)) {
        // Stops at 64 regular files. Once that many are gathered, the single-file rule below
        // cannot apply, and only a lone container among them can be chosen.
        if (files.size() >= workshop_folder_scan_files) break;
        std::error_code entry_code;
        const fs::file_status entry_status = entries->symlink_status(entry_code);
        if (entry_code || !fs::is_regular_file(entry_status)) continue;
        files.push_back(entries->path());
        if (entries->path().extension() == ".zhq") containers.push_back(entries->path());
    }
    // Picks a file only when there is no ambiguity. A folder with map.zhq, readme.txt and
    // picture.png gives map.zhq; a single file of any extension gives that file; two containers,
    // or two files without a container, give nothing.
    if (containers.size() == 1) return containers.front();
    if (files.size() == 1) return files.front();
    return std::nullopt;
}

// Lets Steam install or update the item, then reads the map from Steam's own folder. The timeout
// bounds the wait for Steam, not the reading of the file. The progress callback runs on the
// calling thread, between polls.
std::optional<std::vector<std::uint8_t>> ugc_download(const SteamWorkshop::Api& api,
                                                      const SteamWorkshopItem& item,
                                                      std::chrono::seconds timeout,
                                                      const std::stop_token& stop,
                                                      const SteamWorkshopProgress& progress,
                                                      std::string& location, std::string& reason) {
    if (!api.ugc_ready) {
        reason = "the Steamworks library has no ISteamUGC download";
        return std::nullopt;
    }
    void* ugc = api.steam_ugc();
    if (!ugc) {
        reason = "ISteamUGC is unavailable";
        return std::nullopt;
    }
    // An item that is already ready skips the request, so it can be read without a new download. A
    // refusal counts only when the item is not ready.
    if (!workshop_item_ready(api.get_item_state(ugc, item.id)) &&
        !api.download_item(ugc, item.id, true)) {
        reason = "DownloadItem was refused (not subscribed, or Steam is offline)";
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!workshop_item_ready(api.get_item_state(ugc, item.id))) {
        // A stop and an expired limit leave with the same reason text; a caller that must tell
        // them apart has to ask its stop token.
        if (stop.stop_requested() || std::chrono::steady_clock::now() >= deadline) {
            reason = "DownloadItem did not finish in time";
            return std::nullopt;
        }
        std::uint64_t downloaded = 0;
        std::uint64_t total = 0;
        if (progress && api.get_item_download_info(ugc, item.id, &downloaded, &total))
            progress(downloaded, total);
        // The result can be ignored because the loop tests the token itself. Readiness is tested
        // first, so an item that finished during this pause is still read.
        workshop_pause(stop, workshop_download_poll);
    }
    std::uint64_t size_on_disk = 0;
    std::uint32_t time_stamp = 0;
    bool installed = false;
    const std::string folder =
        workshop_install_folder(api, ugc, item.id, size_on_disk, time_stamp, installed);
    if (!installed) {
        reason = "GetItemInstallInfo has no install for the item";
        return std::nullopt;
    }
    const std::optional<fs::path> chosen = choose_map_file(folder, item.file_name);
    if (!chosen) {
        reason = "the installed item holds no recognisable map file at " + printable(folder);
        return std::nullopt;
    }
    // Set before the read, so it may be filled although the read then fails; download() uses it
    // only when this road supplied the bytes.
    location = chosen->native();
    return read_workshop_file(*chosen, workshop_limits::max_item_bytes, reason);
}

// Fetches a file by its content handle straight into memory, without the item's install folder.
// Serves both the map, as the other road, and the preview image.
std::optional<std::vector<std::uint8_t>> remote_download(const SteamWorkshop::Api& api,
                                                         std::uint64_t handle,
                                                         std::chrono::seconds timeout,
                                                         const std::stop_token& stop,
                                                         std::string& reason) {
    if (!api.remote_storage_ready) {
        reason = "the Steamworks library has no ISteamRemoteStorage download";
        return std::nullopt;
    }
    // Zero is also what an item carries when its details never came, so such an item has no remote
    // road.
    if (handle == 0 || handle == sw::ugc_handle_invalid) {
        reason = "the item has no file handle";
        return std::nullopt;
    }
    void* storage = api.steam_remote_storage();
    if (!storage) {
        reason = "ISteamRemoteStorage is unavailable";
        return std::nullopt;
    }
    const sw::SteamAPICall call = api.remote_ugc_download(storage, handle, 0);
    sw::RemoteStorageDownloadUGCResult result{};
    // A zero call means the request was never started, so there is nothing to wait for.
    if (call == 0 ||
        !await_call_result(api, call, sw::callback_remote_download_ugc_result, &result,
                           sizeof(result), std::chrono::steady_clock::now() + timeout, stop)) {
        reason = "UGCDownload did not complete";
        return std::nullopt;
    }
    if (result.m_eResult != sw::result_ok) {
        reason = "UGCDownload answered EResult " + std::to_string(result.m_eResult);
        return std::nullopt;
    }
    const std::int32_t size = result.m_nSizeInBytes;
    // The sign is checked before the cast: a size of -1 turned unsigned would be an enormous
    // number. Past this line the size is between 1 and max_item_bytes, which makes the allocation
    // below bounded.
    if (size < 1 || static_cast<std::uint64_t>(size) > workshop_limits::max_item_bytes) {
        reason = "UGCDownload reported " + std::to_string(size) + " bytes";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // Reads the whole file in one call from offset 0 and asks Steam to close it afterwards, so
    // there can be no second read to complete a short one.
    const std::int32_t count =
        api.remote_ugc_read(storage, handle, bytes.data(), size, 0, sw::ugc_read_close);
    // Catches a negative count as well as a short one; partial bytes are dropped rather than
    // returned.
    if (count != size) {
        reason =
            "UGCRead returned " + std::to_string(count) + " of " + std::to_string(size) + " bytes";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

// Keeps a reference, so the runtime must outlive this object. A function the library lacks now
// stays unbound for this object's whole life; a new object is needed to look again.
SteamWorkshop::SteamWorkshop(const SteamNetworkingRuntime& runtime)
    : runtime(runtime), api(bind_api(runtime)) {}

std::uint32_t SteamWorkshop::retail_app_id() const {
    const SteamNetworkingRuntime::Impl* state = runtime.impl();
    return state ? state->config.app_id : 0;
}

// The checks go from the broadest cause to the narrowest, so the text names the first thing that
// stands in the way. Missing remote storage is no obstacle here, as it is only one of two roads
// for a download.
bool SteamWorkshop::available(std::string& error) const {
    error.clear();
    if (!runtime.ready()) {
        error = "Steam is not running";
        return false;
    }
    const std::uint32_t retail = retail_app_id();
    // The attached app must be the configured one, since the subscriptions read here are those of
    // the app Steam was attached as.
    if (runtime.app_id() == retail) {
        if (api->ugc_ready) return true;
        error = "the Steamworks library lacks the ISteamUGC calls the Workshop sync needs";
        return false;
    }
    error = "attached to Steam as app " + std::to_string(runtime.app_id()) + ", not Harrowdeep (" +
            std::to_string(retail) + "); this account cannot read its Workshop subscriptions";
    return false;
}

// Works in two stages: ids and local state first, which need no waiting, then the details in
// batches. If a batch fails, the items stay in the result with the details gathered so far, but ok
// stays false.
SteamWorkshopSubscriptions SteamWorkshop::list_subscriptions(std::chrono::seconds timeout,
                                                             std::stop_token stop) const {
    SteamWorkshopSubscriptions out;
    if (!available(out.error)) return out;
    const Api& a = *api;
    void* ugc = a.steam_ugc();
    if (!ugc) {
        out.error = "ISteamUGC is unavailable";
        return out;
    }
    const std::uint32_t count =
        std::min(a.get_num_subscribed_items(ugc, false), workshop_max_subscriptions);
    std::vector<sw::PublishedFileId> ids(count, 0);
    const std::uint32_t listed =
        count == 0 ? 0 : a.get_subscribed_items(ugc, ids.data(), count, false);
    // Steam may fill in fewer ids than it counted; the cut removes the zero entries left at the
    // end. The min also guards against an answer larger than the buffer.
    ids.resize(std::min(listed, count));
    out.items.reserve(ids.size());
    for (const sw::PublishedFileId id : ids) {
        SteamWorkshopItem item;
        item.id = id;
        item.state = a.get_item_state(ugc, id);
        bool installed = false;
        std::string folder =
            workshop_install_folder(a, ugc, id, item.size_on_disk, item.install_time, installed);
        if (installed) {
            item.install_folder = std::move(folder);
        } else {
            // Clears whatever the failed lookup may have written, so an item without an install
            // has zero size and time.
            item.size_on_disk = 0;
            item.install_time = 0;
        }
        out.items.push_back(std::move(item));
    }
    // No subscriptions is a valid answer and must be a success, or the caller could not act on the
    // last item being unsubscribed.
    if (ids.empty()) {
        out.ok = true;
        return out;
    }
    // One details buffer for every result; it is large.
    auto details = std::make_unique<sw::SteamUGCDetails>();
    const char* unanswered = "the Workshop details query did not complete (offline?)";
    // With 120 ids the offsets are 0, 50 and 100, and the last batch holds 20. Each batch gets the
    // full timeout, so the whole listing may take several times that long.
    for (std::size_t offset = 0; offset < ids.size(); offset += workshop_details_batch) {
        const auto batch = static_cast<std::uint32_t>(
            std::min<std::size_t>(workshop_details_batch, ids.size() - offset));
        // From here the query handle is ours, and each way out of this round must release it: the
        // two failures below and the normal end.
        const sw::UGCQueryHandle query = a.create_query_details(ugc, ids.data() + offset, batch);
        if (query == sw::ugc_query_handle_invalid) {
            out.error = "CreateQueryUGCDetailsRequest was refused";
            return out;
        }
        const sw::SteamAPICall call = a.send_query(ugc, query);
        sw::SteamUGCQueryCompleted completed{};
        if (call == 0 || !await_call_result(a, call, sw::callback_ugc_query_completed, &completed,
                                            sizeof(completed),
                                            std::chrono::steady_clock::now() + timeout, stop)) {
            a.release_query(ugc, query);
            out.error = unanswered;
            return out;
        }
        if (completed.m_eResult != sw::result_ok) {
            a.release_query(ugc, query);
            out.error = "the Workshop details query answered EResult " +
                        std::to_string(completed.m_eResult);
            return out;
        }
        for (std::uint32_t i = 0; i < completed.m_unNumResultsReturned; ++i) {
            // The buffer is reused for each row, so it is cleared to keep one item's text from
            // showing up in the next.
            std::memset(details.get(), 0, sizeof(*details));
            if (!a.get_query_result(ugc, query, i, details.get())) continue;
            // Rows are matched by id, not by position, so neither the order of the answers nor a
            // missing row can attach details to the wrong item.
            const auto found =
                std::find_if(out.items.begin(), out.items.end(),
                             [&](const auto& it) { return it.id == details->m_nPublishedFileId; });
            if (found == out.items.end()) continue;
            // Says only that a row came. details_result may still hold an error, so users of the
            // other fields must check both, as sync_once does.
            found->has_details = true;
            found->details_result = details->m_eResult;
            found->title = bounded_text(details->m_rgchTitle, sizeof(details->m_rgchTitle));
            found->time_updated = details->m_rtimeUpdated;
            found->consumer_app_id = details->m_nConsumerAppID;
            found->file_type = details->m_eFileType;
            found->file_name = bounded_text(details->m_pchFileName, sizeof(details->m_pchFileName));
            found->file_size = details->m_nFileSize;
            found->file_handle = details->m_hFile;
            found->preview_file_handle = details->m_hPreviewFile;
        }
        // Released only after the last row, because reading the rows needs the handle.
        a.release_query(ugc, query);
    }
    // Each batch was answered, but single items may still lack details.
    out.ok = true;
    return out;
}

// Expects an item from list_subscriptions, whose file handles the remote road and the preview
// depend on. Each road gets the whole timeout, so the waiting can last twice that long, plus the
// preview's limit.
std::optional<SteamWorkshopDownload> SteamWorkshop::download(const SteamWorkshopItem& item,
                                                             std::stop_token stop,
                                                             std::string& error,
                                                             const SteamWorkshopProgress& progress,
                                                             bool prefer_remote_storage,
                                                             std::chrono::seconds timeout) const {
    error.clear();
    if (!available(error)) return std::nullopt;
    const Api& a = *api;
    // One reason per road, so that the final error can explain both failures instead of only the
    // last.
    std::string ugc_reason;
    std::string remote_reason;
    std::string location;
    std::optional<std::vector<std::uint8_t>> bytes;
    bool via_remote = false;
    // Each attempt overwrites bytes and via_remote, so afterwards via_remote names the road tried
    // last, which is the successful one whenever bytes is set.
    auto try_ugc = [&] {
        bytes = ugc_download(a, item, timeout, stop, progress, location, ugc_reason);
        via_remote = false;
    };
    auto try_remote = [&] {
        bytes = remote_download(a, item.file_handle, timeout, stop, remote_reason);
        via_remote = true;
    };
    if (prefer_remote_storage) {
        try_remote();
        if (!bytes) try_ugc();
    } else {
        try_ugc();
        if (!bytes) try_remote();
    }
    if (!bytes) {
        error = "ISteamUGC: " + (ugc_reason.empty() ? std::string("not tried") : ugc_reason) +
                "; ISteamRemoteStorage: " +
                (remote_reason.empty() ? std::string("not tried") : remote_reason);
        return std::nullopt;
    }
    SteamWorkshopDownload out;
    out.bytes = std::move(*bytes);
    if (via_remote) {
        out.source = "remote";
        out.location = "UGCDownload " + std::to_string(item.file_handle);
    } else {
        out.source = "ugc";
        out.location = std::move(location);
    }
    // Items without a preview are passed over silently. A preview that fails is logged but does
    // not spoil the download: the map is returned with an empty preview.
    if (item.preview_file_handle != 0 && item.preview_file_handle != sw::ugc_handle_invalid) {
        std::string preview_reason;
        if (std::optional<std::vector<std::uint8_t>> preview = remote_download(
                a, item.preview_file_handle, workshop_preview_limit, stop, preview_reason))
            out.preview = std::move(*preview);
        else
            core::diagnostic("workshop",
                             "no preview for " + std::to_string(item.id) + ": " + preview_reason);
    }
    return out;
}

}  // namespace quarrion::platform
