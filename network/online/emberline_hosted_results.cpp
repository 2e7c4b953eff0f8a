// The hosted match results a local game server queued for the signed-in
// account: each file is sent once the service can take it, and deleted once
// the service accepted exactly its bytes.
#include <fstream>
#include <system_error>

#include "core/json_nesting.h"
#include "network/online/emberline_identity_service_impl.h"
#include "network/online/secret_store.h"

namespace quarrion::network {

namespace {

// The limit itself is allowed: a file of 262,144 bytes passes, one of 262,145 is refused.
constexpr std::uintmax_t max_result_bytes = 262'144;
// Limits of one flush. Every directory entry counts as examined, including those skipped for their
// extension or content, so a crowded folder cannot hold a flush for long.
constexpr int max_examined = 4096;
constexpr int max_uploads = 16;
constexpr std::size_t max_queue_id_bytes = 255;

// An id that can name one folder: letters, digits, '_' and '-', and no
// longer than a file name may be (a longer one could never be made).
bool queue_id(std::string_view id) {
    // An empty id would make the path name the shared parent folder. Dots and slashes fall outside
    // the set below, so an id such as ".." cannot lead out of it.
    if (id.empty() || id.size() > max_queue_id_bytes) return false;
    for (const char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-'))
            return false;
    return true;
}

std::optional<std::string> read_result(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than the limit is requested, so a file that is too long shows itself: gcount()
    // then gives 262,145 and the read is refused. A shorter file sets the stream's fail bit, which
    // is why the count decides and not the stream state.
    std::string bytes(max_result_bytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.empty() || bytes.size() > max_result_bytes) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<HostedResultFile> read_hosted_result_file(const std::filesystem::path& file) {
    std::error_code examined_error;
    // symlink_status does not follow a link, so a link is seen as one and fails the regular-file
    // test.
    const std::filesystem::file_status kind = std::filesystem::symlink_status(file, examined_error);
    if (examined_error || !std::filesystem::is_regular_file(kind)) return std::nullopt;
    // This size test spares reading a large file; read_result counts again, because the file may
    // change in between.
    const std::uintmax_t size = std::filesystem::file_size(file, examined_error);
    if (examined_error || size == 0 || size > max_result_bytes) return std::nullopt;
    std::optional<std::string> bytes = read_result(file);
    if (!bytes) return std::nullopt;
    // A file nested past the limit is left alone like any other unreadable
    // one: writing it into a request would recurse as deep.
    if (core::json_nesting_fault(*bytes)) return std::nullopt;
    // Parsing without exceptions gives a discarded value for malformed text, and comments in the
    // JSON count as malformed.
    nlohmann::json document = nlohmann::json::parse(*bytes, nullptr, false, false);
    // The order matters: the members are looked up only once the value is known to be an object. A
    // file "ab12.json" must hold the event_id "ab12".
    if (document.is_discarded() || !document.is_object() || !document.contains("relay_lobby_id") ||
        json_string(document, "event_id") != utf8_name(file.stem()))
        return std::nullopt;
    return HostedResultFile{std::move(*bytes), std::move(document)};
}

// The caller holds the service mutex. It is not recursive, so locking it here would deadlock the
// flush. An empty path means no account, or an id that cannot name a folder.
std::filesystem::path EmberlineIdentityService::Impl::hosted_results_directory_locked() const {
    if (!account || !queue_id(account->public_id)) return {};
    return state_path.parent_path() / "hosted-results" / account->public_id;
}

std::filesystem::path EmberlineIdentityService::hosted_results_directory() const {
    const std::lock_guard lock(impl->mutex);
    return impl->hosted_results_directory_locked();
}

EmberlineFlushResult EmberlineIdentityService::flush_hosted_results(std::stop_token stop) {
    EmberlineFlushResult outcome;
    if (stop.stop_requested()) return outcome;
    // Holding this lock protects the cursor and its folder. A second flush meanwhile returns at
    // once with an empty outcome instead of waiting.
    std::unique_lock flushing(impl->hosted_mutex, std::try_to_lock);
    if (!flushing.owns_lock()) return outcome;
    std::filesystem::path folder;
    std::string token;
    // Set up before the token is filled, so every return below wipes it.
    const SecretGuard guard{token};
    {
        const std::lock_guard lock(impl->mutex);
        // Folder and token are copied under one lock, so both belong to the same session.
        folder = impl->hosted_results_directory_locked();
        token = impl->access_token;
    }
    if (folder.empty() || token.empty() || stop.stop_requested()) return outcome;
    try {
        const std::filesystem::file_status status = std::filesystem::symlink_status(folder);
        // A folder that does not exist yet means nothing is queued, which is no failure and leaves
        // the message empty.
        if (!std::filesystem::exists(status)) return outcome;
        if (!std::filesystem::is_directory(status)) {
            outcome.message = "Hosted results directory is not a regular directory.";
            return outcome;
        }
        const std::filesystem::directory_iterator end;
        // The cursor outlives the flush, so files that keep failing do not block those behind
        // them. With 40 valid files that are all refused, three flushes send 16, 16 and 8, and the
        // fourth starts over. Another account's folder also starts a new pass.
        if (impl->hosted_folder != folder || impl->hosted_cursor == end) {
            impl->hosted_cursor = std::filesystem::directory_iterator(folder);
            impl->hosted_folder = folder;
        }
        int examined = 0;
        int uploads = 0;
        while (!stop.stop_requested() && examined < max_examined && uploads < max_uploads &&
               impl->hosted_cursor != end) {
            const std::filesystem::path file = impl->hosted_cursor->path();
            // Advanced before the file is handled, so each way out of this round, a throw
            // included, leaves the cursor past it.
            ++impl->hosted_cursor;
            ++examined;
            if (file.extension() != ".json") continue;
            std::optional<HostedResultFile> queued = read_hosted_result_file(file);
            if (!queued) continue;
            const std::optional<std::string>& bytes = queued->bytes;
            nlohmann::json& document = queued->document;
            {
                const std::lock_guard lock(impl->mutex);
                // The session can change during an earlier upload. Checking before each one keeps
                // results from going out under a session that has ended; the lock is released
                // before the request starts.
                if (impl->hosted_results_directory_locked() != folder ||
                    impl->access_token != token)
                    return outcome;
            }
            // Counted before sending, so failed uploads use up the limit too.
            ++uploads;
            const HttpResult result =
                impl->request("/api/master/stats", "POST", std::move(document), token,
                              std::chrono::milliseconds(15000), stop);
            if (!result.message.empty()) {
                outcome.message = result.message;
                continue;
            }
            const std::optional<nlohmann::json> answer = Impl::parse_json(result);
            const nlohmann::json* accepted = nullptr;
            if (answer && answer->contains("accepted")) accepted = &answer->at("accepted");
            // A present "accepted" that is no boolean throws: the flush ends.
            if (!result.ok() || accepted == nullptr || !accepted->get<bool>()) {
                outcome.message = "Hosted results are queued for retry.";
                continue;
            }
            // A file rewritten or gone during the request no longer matches the bytes that were
            // sent, so it is not removed.
            if (read_result(file) != bytes) continue;
            if (std::filesystem::remove(file)) ++outcome.removed;
        }
    } catch (const std::filesystem::filesystem_error& failure) {
        outcome.message = failure.what();
        // After a filesystem error the iterator is dropped, and the next flush opens the folder
        // afresh. Other exceptions keep it and resume behind the file that caused them.
        impl->hosted_cursor = {};
        impl->hosted_folder.clear();
    } catch (const std::exception& failure) {
        outcome.message = failure.what();
    }
    return outcome;
}

}  // namespace quarrion::network
