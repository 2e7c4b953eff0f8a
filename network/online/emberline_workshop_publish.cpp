// Map publishing: the resumable exchange with the map archive (prepare, then
// per file token, blob upload and verify, then complete), the upload of one
// file's bytes to the blob store, and the receipt of a finished publication.
#include <sodium.h>

#include <algorithm>
#include <stdexcept>

#include "network/online/emberline_identity_service_impl.h"
#include "network/online/emberline_workshop_project.h"
#include "network/online/emberline_workshop_result.h"
#include "network/online/secret_store.h"
#include "network/online/workshop_receipt.h"

namespace quarrion::network {

namespace {

using nlohmann::json;

// Each archive action is a POST to this one path; the "action" field of the body tells prepare,
// token, verify and complete apart.
constexpr std::string_view workshop_path = "/api/workshop/native";
constexpr std::chrono::milliseconds archive_timeout(60'000);
// Time for one file's whole PUT: 300 seconds, of which the connection may take 10. An archive
// request has its own limit of 60 seconds.
constexpr long blob_timeout_ms = 300'000;
constexpr long blob_connect_timeout_ms = 10'000;
// The blob store's answer text is not used, only its status. An answer longer than this still
// makes the upload count as failed.
constexpr std::uint64_t blob_answer_limit = 65'536;
constexpr std::size_t item_id_bytes = 36;
constexpr std::size_t max_pathname_bytes = 512;
constexpr std::size_t blob_token_prefix_bytes = 19;
constexpr std::size_t max_upload_token_bytes = 8'192;
constexpr std::size_t max_title_bytes = 96;
constexpr std::size_t max_item_slug_bytes = 96;

constexpr std::string_view receipt_warning =
    "The map was published, but its local publication receipt could not be saved.";

// Every failure of the exchange: its text becomes the result's message.
struct PublishFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail_publication(std::string_view message) {
    throw PublishFailure(std::string(message));
}

// "published" and "uploaded": false when missing, the JSON reader's type
// error for another type.
bool archive_flag(const json& answer, const char* key) {
    return answer.value(key, false);
}

// Builds the public page address from the answer's "path", which must be "/workshop/" and a slug
// of 1 to 96 characters from a-z, 0-9 and '-'. "/workshop/old-mill" gives api_base with that path
// appended; "/workshop/", "/workshop/Old" and "/workshop/a/b" throw.
std::string workshop_item_url(const std::string& api_base, const json& answer) {
    const std::string path = json_string(answer, "path");
    constexpr std::string_view prefix = "/workshop/";
    // std::min keeps substr from throwing on a path shorter than the prefix: the slug is then
    // empty and the path is refused below.
    const std::string_view slug =
        std::string_view(path).substr(std::min(path.size(), prefix.size()));
    const bool valid = path.starts_with(prefix) && !slug.empty() &&
                       slug.size() <= max_item_slug_bytes &&
                       std::all_of(slug.begin(), slug.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
                       });
    if (!valid) fail_publication("The archive returned an invalid item page.");
    return api_base + path;
}

// Decides whether the upload token may be sent and where. The pathname of the "token" answer must
// equal the uploadPath that "prepare" gave and lie below this item's and asset's own folder. A
// token with a line break is refused because it becomes part of a header line.
bool valid_upload_target(bool version_ok, const std::string& pathname,
                         const std::string& upload_path, const std::string& prefix,
                         const std::string& token, const std::string& token_prefix) {
    return version_ok && pathname == upload_path && pathname.starts_with(prefix) &&
           pathname.size() <= max_pathname_bytes &&
           token_prefix.size() == blob_token_prefix_bytes &&
           token.size() >= blob_token_prefix_bytes && token.size() <= max_upload_token_bytes &&
           token.starts_with(token_prefix) && token.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

EmberlineWorkshopResult EmberlineIdentityService::publish_ugc_project(
    const std::filesystem::path& folder, const std::string& identifier, const std::string& title,
    std::stop_token stop) {
    return impl->publish_ugc_project(folder, identifier, title, std::move(stop));
}

// Sends one file in a single blocking PUT. True means that the transfer ended, the answer kept to
// its limit and the status was 2xx. The caller does not treat false as final, as the archive's
// "verify" decides.
bool EmberlineIdentityService::Impl::put_workshop_blob(std::string_view pathname,
                                                       std::string_view upload_token,
                                                       const EmberlineWorkshopFile& file,
                                                       std::stop_token stop) const {
    const Handle handle(curl_easy_init());
    if (!handle) return false;
    CURL* const curl = handle.get();
    const std::string url = blob_origin + "/api/blob/?pathname=" + url_encode(pathname);
    WipedHeaderList headers;
    std::string bearer = "Authorization: Bearer " + std::string(upload_token);
    // Bound before the first append, so the early returns below pass through the guard as well.
    const SecretGuard bearer_guard{bearer};
    // One failed append ends the upload: a request that lacks its authorization or access header
    // must not go out.
    if (!headers.append(bearer) || !headers.append("x-api-version: 12") ||
        !headers.append("x-content-type: " + file.content_type) ||
        !headers.append("Content-Type: " + file.content_type) ||
        !headers.append("x-add-random-suffix: 0") ||
        !headers.append("x-vercel-blob-access: public"))
        return false;
    ResponseSink sink;
    sink.limit = blob_answer_limit;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Admits only the scheme of blob_origin, which publish_ugc_project has checked before any
    // upload begins.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR,
                     blob_origin.starts_with("https://") ? "https" : "http");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    // POSTFIELDS alone would make this a POST; CUSTOMREQUEST replaces the method word and leaves
    // the body handling as it is.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
    // The bytes go from the project's buffer: POSTFIELDS does not copy them.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, file.bytes.data());
    // The size must be given: without it libcurl takes the length with strlen, and binary data
    // would end at its first zero byte.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(file.bytes.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, blob_timeout_ms);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, blob_connect_timeout_ms);
    bind_service_transfer(curl, sink, stop, ca_file);
    const CURLcode code = curl_easy_perform(curl);
    // Stays 0 when no answer arrived, which the 2xx test then refuses.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return code == CURLE_OK && !sink.too_large && status >= 200 && status <= 299;
}

// Runs the whole publication and turns each exception of the exchange into the result's message. A
// retry starts again at "prepare" and skips the files the archive already holds. With four files
// of which two are uploaded, a retry makes one prepare, four token, two verify and one complete
// request, and two PUTs.
EmberlineWorkshopResult EmberlineIdentityService::Impl::publish_ugc_project(
    const std::filesystem::path& folder, const std::string& identifier, const std::string& title,
    std::stop_token stop) const {
    // Copied under the lock so that the mutex is free during the exchange, which can last minutes.
    // A later change of access_token does not reach a publication already running.
    std::string token;
    {
        const std::lock_guard lock(mutex);
        if (access_token.empty() || !account || account->account_type != "registered")
            return {"", "Sign in to a registered Tindervale account to publish a map.", ""};
        token = access_token;
    }
    const SecretGuard token_guard{token};
    // One buffer serves all files in turn. It lives outside the try block, so its guard covers
    // every throw from the loop.
    std::string upload_token;
    const SecretGuard upload_guard{upload_token};

    // One step of the exchange: posts the action and returns the parsed answer, or throws
    // PublishFailure. Cancellation is looked at before each step, and the stop token also goes
    // into the request.
    const auto post_workshop_action = [&](json body) {
        if (stop.stop_requested()) fail_publication("Publication cancelled.");
        HttpResult answer =
            request(workshop_path, "POST", std::move(body), token, archive_timeout, stop);
        // A "token" answer carries an upload token: no copy outlives the parse.
        const SecretGuard answer_guard{answer.body};
        if (!answer.ok())
            fail_publication(answer.message.empty() ? "Tindervale rejected the request."
                                                    : answer.message);
        std::optional<json> object = parse_json(answer);
        if (!object) fail_publication("The archive returned an invalid response.");
        return std::move(*object);
    };

    try {
        if (stop.stop_requested()) fail_publication("Publication cancelled.");
        if (title.empty() || title.size() > max_title_bytes)
            fail_publication("The map needs a title of 1–96 characters.");
        // The upload token goes as a bearer to this origin: the rule of the
        // identity API holds for it too.
        if (!is_allowed_identity_api_base(blob_origin))
            fail_publication("The blob store address must use HTTPS.");
        // From here on the bytes in memory count: the digests sent with "prepare" and the uploads
        // both come from this object, so a later change on disk cannot split them. It must outlive
        // each PUT, which reads from its buffers.
        const EmberlineWorkshopProject project =
            read_emberline_workshop_project(folder, identifier, workshop_read_hook);

        json files = json::array();
        for (const EmberlineWorkshopFile& file : project.files)
            files.push_back({{"filename", file.filename},
                             {"size", static_cast<std::uint64_t>(file.bytes.size())},
                             {"sha256", file.sha256}});
        const json submission = {{"title", title},
                                 {"description", project.description},
                                 {"original_author", project.author},
                                 {"item_type", "map"},
                                 {"source_type", "community"},
                                 {"tags", project.tags},
                                 {"files", std::move(files)}};
        // A project the archive already has as published skips the uploads, and this answer must
        // then carry the item's "path". Otherwise the answer of "complete" takes its place.
        json finished = post_workshop_action({{"action", "prepare"}, {"submission", submission}});
        if (!archive_flag(finished, "published")) {
            // at() throws when the key is missing, and the catch below turns that into a message.
            const json& prepared = finished.at("submission");
            const json& assets = prepared.at("assets");
            const std::string item_id = json_string(prepared, "id");
            // The count must agree before the names are compared: with three local files and four
            // assets, each file would be found and the fourth asset would go unnoticed.
            if (item_id.size() != item_id_bytes || !assets.is_array() ||
                assets.size() != project.files.size())
                fail_publication("The archive returned an invalid file manifest.");
            for (const EmberlineWorkshopFile& file : project.files) {
                // Assets are matched by filename, so the archive may list them in any order.
                const auto entry = std::find_if(assets.begin(), assets.end(), [&](const json& a) {
                    return json_string(a, "filename") == file.filename;
                });
                if (entry == assets.end())
                    fail_publication("The archive file manifest is incomplete.");
                const std::string asset_id = json_string(*entry, "id");
                json permit = post_workshop_action(
                    {{"action", "token"}, {"item_id", item_id}, {"asset_id", asset_id}});
                // Everything needed from the permit is copied out before wipe_json destroys its
                // content.
                const bool already_uploaded = archive_flag(permit, "uploaded");
                const std::string pathname = json_string(permit, "pathname");
                // The previous file's token is wiped before its buffer is
                // handed back by the assignment.
                wipe_secret(upload_token);
                upload_token = json_string(permit, "token");
                // find() lets an answer without a version through to the "uploaded" test. The
                // version must be the string "12"; the number 12 does not compare equal.
                const auto version = permit.find("api_version");
                const bool version_ok = version != permit.end() && *version == json("12");
                wipe_json(permit);
                // Comes before the target check, because a file that is already uploaded needs no
                // valid target or token.
                if (already_uploaded) continue;
                // For asset "7" the pathname must begin with "workshop/", the item id and "/7/".
                // An empty asset id would shorten that prefix to a double slash, hence its own
                // test.
                if (!valid_upload_target(version_ok, pathname, json_string(*entry, "uploadPath"),
                                         "workshop/" + item_id + "/" + asset_id + "/", upload_token,
                                         blob_token_prefix) ||
                    asset_id.empty())
                    fail_publication("The archive returned an invalid upload target.");
                // The outcome is kept, not thrown: a PUT whose answer was lost may still have
                // stored the file. "verify" settles that, and the flag only selects the message.
                const bool uploaded = put_workshop_blob(pathname, upload_token, file, stop);
                const json verified = post_workshop_action(
                    {{"action", "verify"}, {"item_id", item_id}, {"asset_id", asset_id}});
                if (!archive_flag(verified, "uploaded"))
                    fail_publication(
                        uploaded ? "The archive has not verified this file yet. Retry Publish."
                                 : "The map upload was interrupted. Retry Publish to resume.");
                // The token has done its work once the file is verified; if a step above throws,
                // the guard takes care of it instead.
                wipe_secret(upload_token);
                upload_token.clear();
            }
            // Reached only when each file was verified in this run or reported as uploaded.
            finished = post_workshop_action({{"action", "complete"}, {"item_id", item_id}});
        }
        // The page address is checked before the receipt is written, so an invalid one leaves no
        // receipt behind.
        const std::string url = workshop_item_url(api_base, finished);
        const bool kept = save_workshop_receipt(folder, identifier, project, url);
        return {url, "", kept ? "" : std::string(receipt_warning)};
    } catch (const std::exception& failure) {
        // Catches more than PublishFailure: errors from reading the project and from the JSON
        // reader arrive here too. The empty item_url marks the failure.
        return {"", failure.what(), ""};
    }
}

}  // namespace quarrion::network
