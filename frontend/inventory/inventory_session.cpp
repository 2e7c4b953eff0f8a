/*
 * Carries one inventory action at a time from the menu to the identity service and back. start
 * checks the action against the model, builds a request and hands a Task with its own copy of the
 * collection to a worker thread; pump, called repeatedly, collects the Outcome and applies it. The
 * worker does not touch the model, so only the caller's thread changes it. The request kind steers
 * the task: 0 reads the collection, 1 opens a crate, 2 equips, 3 unequips, 4 and 5 fetch a page of
 * crates or history. Snapshots are cached on disk per account, and a failed refresh falls back to
 * them.
 */
#include "frontend/inventory/inventory_session.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "core/json_nesting.h"
#include "frontend/inventory/inventory_catalog.h"
#include "frontend/inventory/inventory_receipt.h"
#include "frontend/inventory/inventory_snapshot.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/inventory_request.h"
#include "updater/file_util.h"

namespace quarrion::frontend {

namespace fs = std::filesystem;

namespace inventory_session_task {
using nlohmann::json;

constexpr std::uint64_t max_cache_bytes = 524'288;
constexpr std::size_t max_page_entries = 50;
constexpr std::size_t max_cursors = 256;
constexpr std::size_t max_cursor_bytes = 256;
constexpr const char* offline_notice = "Offline collection. Reconnect to open or equip.";

// A result with a message counts as failed even if it has a body. Callers may read the body as an
// object once this holds.
bool usable(const network::InventoryResult& result) {
    return result.message.empty() && result.body.is_object();
}

// No answer, or a gateway that could not reach the service.
bool transient(const network::InventoryResult& result) {
    // Other statuses, 500 among them, count as an answer and do not lead to a resend here.
    return result.http_status == 0 || result.http_status == 502 || result.http_status == 503 ||
           result.http_status == 504;
}

bool is_weapon_slot(std::string_view slot) {
    return slot.starts_with("weapon:");
}

// "weapon:8:view" pairs with "weapon:8:world" and back.
std::string weapon_pair(const std::string& slot) {
    // Keeps everything up to and including the last colon, so the number stays. An ending other
    // than ":view" gives "view".
    return slot.substr(0, slot.rfind(':') + 1) + (slot.ends_with(":view") ? "world" : "view");
}

// Gives two digits per byte, so 32 bytes make a nonce of 64 characters. sodium_init must have
// succeeded first; start sees to that.
std::string random_hex(std::size_t bytes) {
    std::vector<std::uint8_t> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    return hex(buffer);
}

std::string idempotency_key() {
    std::array<std::uint8_t, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // These two lines set the version and variant bits of a random (version 4) UUID and keep the
    // other bits: 0xB7 becomes 0x47, and 0xE1 becomes 0xA1. The digits are then grouped
    // 8-4-4-4-12.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    const std::string digits = hex(bytes);
    return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
           digits.substr(16, 4) + "-" + digits.substr(20);
}

// Written through a sibling temporary of its own, so two clients of one
// account never rename each other's half-written file. A failure keeps the
// previous cache whole; the collection on screen is the fresh one, and the
// status line says that it will not be there offline.
void save_cache(const fs::path& path, const json& object, InventorySession::Outcome& out) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::string error;
    if (ec)
        error = "cannot create " + path.parent_path().string() + ": " + ec.message();
    else if (updater::write_file_atomic(path, object.dump(), error, {.owner_only = true}))
        return;
    // An earlier message takes precedence over the cache failure.
    if (out.message.empty())
        out.message = "Could not keep the collection for offline play: " + error;
}

std::optional<InventoryData> read_cache(const fs::path& path) {
    try {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path, ec);
        // A missing file ends here through ec. The size is tested before reading, so that an
        // oversized file is not loaded, and again afterwards in case the file grew in between.
        if (ec || size > max_cache_bytes) return std::nullopt;
        std::string error;
        const std::optional<std::string> text = updater::read_text_file(path, error);
        // Nesting is checked on the raw text, before the parser gets to see it.
        if (!text || text->size() > max_cache_bytes || core::json_nesting_fault(*text))
            return std::nullopt;
        return parse_inventory_snapshot(json::parse(*text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One request with all that it needs, moved into the worker. The shared pointer keeps the service
// alive while the task runs. collection starts as the copy made by start and is replaced when a
// retry reads a fresh snapshot.
struct Task {
    std::shared_ptr<network::EmberlineIdentityService> service;
    network::InventoryRequest request;
    InventoryAction action = InventoryAction::none;
    InventoryData collection;  // as it was when the request started
    std::string account_id;
    CrateReceiptTags tags;
    std::stop_token stop;

    InventorySession::Outcome run();

private:
    network::InventoryResult send(const network::InventoryRequest& r) {
        return service->inventory_request(r, stop);
    }
    // Only the account is set; the remaining fields keep their defaults, which ask for the whole
    // collection.
    network::InventoryResult refresh() {
        network::InventoryRequest snapshot;
        snapshot.account_id = account_id;
        return send(snapshot);
    }
    // Ends the attempt by throwing; run catches it and turns the text into the outcome's message.
    // No answer, 401, 403 and 500 or above also mark the outcome offline, which makes pump call
    // fail instead of just setting the error text.
    [[noreturn]] void fail_with(const network::InventoryResult& result,
                                InventorySession::Outcome& out) {
        const std::int64_t s = result.http_status;
        out.offline = s == 0 || s == 401 || s == 403 || s >= 500;
        throw std::runtime_error(result.message);
    }
    // After a conflict: one refresh, and the request once more on its revision.
    network::InventoryResult after_failure(network::InventoryResult answer,
                                           InventorySession::Outcome& out) {
        // Other errors are final. If the refresh fails too, the first answer is reported, not the
        // refresh's.
        if (answer.error != "inventory_conflict") fail_with(answer, out);
        const network::InventoryResult fresh = refresh();
        if (!usable(fresh)) fail_with(answer, out);
        collection = parse_inventory_snapshot(fresh.body);
        // Set before the second try, so the fresh collection reaches the model even if that try
        // fails.
        out.data = collection;
        request.expected_inventory_revision = collection.inventory_revision;
        answer = send(request);
        if (!usable(answer)) fail_with(answer, out);
        return answer;
    }
    // Tells whether the collection already looks as the request wants: for equip the slot holds
    // this cosmetic, for unequip the slot has no entry at all.
    bool shows_change(const std::string& slot) const {
        const auto& slots = collection.equipped_slots;
        if (request.kind == 2)
            return std::any_of(slots.begin(), slots.end(), [&](const auto& e) {
                return e.first == slot && e.second == request.cosmetic_id;
            });
        return std::none_of(slots.begin(), slots.end(),
                            [&](const auto& e) { return e.first == slot; });
    }
    InventorySession::Outcome page(const json& answer, InventorySession::Outcome out);
};

InventorySession::Outcome Task::page(const json& answer, InventorySession::Outcome out) {
    const json& items = answer.at("items");
    if (!items.is_array() || items.size() > max_page_entries)
        throw std::runtime_error("Invalid collection page.");
    const json& next = answer.at("next_cursor");
    // A next_cursor that is not a string, such as null, means that no further page follows and
    // gives an empty cursor.
    const std::string cursor =
        next.is_string() ? inventory_fields::bounded(answer, "next_cursor", max_cursor_bytes) : "";
    InventoryData data = collection;
    const bool crates = request.kind == 4;
    std::vector<std::string>& stack = crates ? data.crate_page_cursors : data.history_page_cursors;
    // The top of the stack is the cursor of the page on show. From a, b the next page c gives a,
    // b, c. Going back from there, start requests b, the entry below the top, and the pop here
    // leaves a, b.
    if (action == InventoryAction::previous_crate_page ||
        action == InventoryAction::previous_history_page) {
        if (!stack.empty()) stack.pop_back();
    } else {
        // At the limit the oldest cursor makes room, so the stack stays at 256 and the earliest
        // pages can no longer be reached by going back.
        if (stack.size() >= max_cursors) stack.erase(stack.begin());
        stack.push_back(request.target);
    }
    if (crates) {
        data.crates.clear();
        for (const json& item : items)
            data.crates.push_back(inventory_fields::crate(item));
        data.crates_next_cursor = cursor;
    } else {
        data.history.clear();
        for (const json& item : items)
            data.history.push_back(inventory_fields::opening(item.at("receipt")));
        data.history_next_cursor = cursor;
    }
    out.data = std::move(data);
    return out;
}

// Sends the request, retries where that cannot apply the action twice, and fills the outcome.
// Exceptions inside the try block become its message, and parts already set, such as the reveal,
// stay in it.
InventorySession::Outcome Task::run() {
    InventorySession::Outcome out;
    out.account_id = account_id;
    const fs::path cache = inventory_cache_path(account_id);
    try {
        network::InventoryResult answer = send(request);
        if (!usable(answer)) {
            const bool change = request.kind == 2 || request.kind == 3;
            if (request.kind == 1 && !stop.stop_requested() && transient(answer)) {
                answer = send(request);  // the same key and nonce: the service opens once
            } else if (change && !stop.stop_requested() && transient(answer)) {
                // The change may have been applied although its answer was lost, so the collection
                // is read before anything is sent again.
                const network::InventoryResult fresh = refresh();
                if (usable(fresh)) {
                    collection = parse_inventory_snapshot(fresh.body);
                    // A weapon change has to show in both the view and the world slot. For other
                    // slots both names are the same, and the test below simply runs twice.
                    const std::string other = is_weapon_slot(request.target)
                                                  ? weapon_pair(request.target)
                                                  : request.target;
                    if (shows_change(request.target) && shows_change(other)) {
                        out.data = collection;
                        save_cache(cache, fresh.body, out);
                        return out;
                    }
                    // The change is not there yet. It goes out again on the revision just read, as
                    // the old one may be out of date.
                    request.expected_inventory_revision = collection.inventory_revision;
                    answer = send(request);
                }
            }
            // after_failure returns a usable answer or throws, so the body below is an object.
            if (!usable(answer)) answer = after_failure(std::move(answer), out);
        }
        const json& body = answer.body;
        // Pages return before save_cache, so the cache holds only whole snapshots.
        if (request.kind == 4 || request.kind == 5) return page(body, std::move(out));
        json object;
        if (request.kind == 1) {
            if (inventory_fields::bounded(body, "crate_id") != request.target)
                throw std::runtime_error(
                    "Opening receipt belongs to a different crate. Refresh your collection.");
            InventoryOpening reveal = inventory_fields::opening(body);
            // The replay hashes whatever nonce and account the receipt names, so these must first
            // be the ones that were sent. It also needs the collection from before the award,
            // since owned cosmetics are left out of the draw. A failed check still reveals the
            // reward, with verified false.
            reveal.verified =
                body.contains("client_nonce") && body.at("client_nonce") == request.client_nonce &&
                body.contains("account_id") && body.at("account_id") == request.account_id &&
                verify_inventory_receipt(body, collection, tags);
            out.reveal = std::move(reveal);
        }
        if (request.kind == 0) {
            object = body;
        } else if (body.contains("collection") && body.at("collection").is_object()) {
            object = body.at("collection");
        } else {
            // No collection (or one that is not an object) although the
            // service changed it: read it again.
            const network::InventoryResult fresh = refresh();
            // The crate is already open at this point. The reveal stays in the outcome when this
            // throws, so pump can still show the reward along with the message.
            if (!usable(fresh))
                throw std::runtime_error(
                    out.reveal ? "Your reward is saved. Refresh to reload the collection."
                               : fresh.message);
            object = fresh.body;
        }
        // Parsed before it is saved, so a snapshot that does not parse cannot replace a good
        // cache.
        out.data = parse_inventory_snapshot(object);
        save_cache(cache, object, out);
    } catch (const std::exception& e) {
        out.message = e.what();
        // Only a refresh falls back to the cache; other actions just report their message. Without
        // a readable cache the original message stays.
        if (request.kind == 0) {
            out.offline = true;
            if (std::optional<InventoryData> cached = read_cache(cache)) {
                out.data = std::move(cached);
                out.message = offline_notice;
            }
        }
    }
    return out;
}

}  // namespace inventory_session_task

// The file is named after the hash of the account id, so each account has its own file and
// characters of the id that a path cannot hold do no harm.
fs::path inventory_cache_path(std::string_view account_id) {
    const std::array<std::uint8_t, 32> digest =
        sha({reinterpret_cast<const std::uint8_t*>(account_id.data()), account_id.size()});
    return network::default_emberline_state_path().parent_path() / "collection-cache" /
           (hex(digest) + ".json");
}

InventorySession::InventorySession(std::shared_ptr<network::EmberlineIdentityService> service)
    : service(std::move(service)) {}

// The stop comes first, to let the request end early; the wait then lasts until the worker is
// done.
InventorySession::~InventorySession() {
    stop.request_stop();
    if (pending.valid()) pending.wait();
}

// Only asks the worker to stop. pending stays occupied until pump collects the result, and start
// does nothing until then.
void InventorySession::cancel() {
    stop.request_stop();
}

void InventorySession::start(InventoryMenuModel& model, InventoryAction action) {
    using namespace inventory_session_task;
    // One request at a time, and none while a reveal is still in the model.
    if (pending.valid() || action == InventoryAction::none ||
        action == InventoryAction::open_creator_pages || model.reveal)
        return;
    const bool opens = action == InventoryAction::open_crate;
    const bool changes = action == InventoryAction::equip || action == InventoryAction::unequip ||
                         action == InventoryAction::equip_weapon ||
                         action == InventoryAction::unequip_weapon;
    // Opening and equipping need a received collection of a signed-in player and their own feature
    // flag. Refreshing and paging pass without these.
    if ((opens || changes) && (!model.loaded || !model.received || model.guest ||
                               (opens ? !model.feature_opening : !model.feature_equip)))
        return;
    // Done before the account check, so a player who is not signed in gets the list too.
    if (model.cosmetics.empty()) model.cosmetics = builtins();
    const std::optional<network::EmberlineAccount> account = service->cached_account();
    if (!account) {
        model.fail("Sign in to use your persistent collection.");
        return;
    }
    network::InventoryRequest request;
    request.account_id = account->public_id;
    switch (action) {
        case InventoryAction::refresh:
            break;
        case InventoryAction::open_crate: {
            const InventoryCrate* crate = model.selected_crate();
            if (!crate) return;
            // Must come before the random bytes below. A result of 1 means that the library was
            // already initialised, so only negative values are failures.
            if (sodium_init() < 0) {
                model.fail("Cosmetic verification is unavailable.");
                return;
            }
            request.kind = 1;
            request.target = crate->id;
            // Key and nonce are made once here and stay in the request, so that a resend repeats
            // the same opening instead of starting another.
            request.idempotency_key = idempotency_key();
            request.client_nonce = random_hex(32);
            break;
        }
        case InventoryAction::equip:
        case InventoryAction::unequip:
        case InventoryAction::equip_weapon:
        case InventoryAction::unequip_weapon: {
            const InventoryCosmetic* item = model.selected_item();
            if (!item || !item->owned || item->slots.empty()) return;
            // A selected_slot past the end picks the last slot: 5 with three slots gives index 2.
            // The check for empty slots above keeps size() - 1 from wrapping round.
            const std::string& slot =
                item->slots[std::min(model.selected_slot, item->slots.size() - 1)];
            const bool weapon = action == InventoryAction::equip_weapon ||
                                action == InventoryAction::unequip_weapon;
            // A weapon action covers both slots of the pair, so nothing is sent if the cosmetic
            // lacks the other one.
            if (weapon && is_weapon_slot(slot) &&
                std::find(item->slots.begin(), item->slots.end(), weapon_pair(slot)) ==
                    item->slots.end())
                return;
            request.kind =
                action == InventoryAction::equip || action == InventoryAction::equip_weapon ? 2 : 3;
            request.target = slot;
            request.cosmetic_id = item->id;
            // The revision this choice was based on. If the service answers with
            // inventory_conflict, after_failure replaces it and tries once more.
            request.expected_inventory_revision = model.inventory_revision;
            break;
        }
        case InventoryAction::next_crate_page:
            request.kind = 4;
            request.target = model.crates_next_cursor;
            break;
        case InventoryAction::previous_crate_page:
            // The top entry is the current page, so going back needs a second entry below it.
            if (model.crate_page_cursors.size() < 2) return;
            request.kind = 4;
            request.target = model.crate_page_cursors[model.crate_page_cursors.size() - 2];
            break;
        case InventoryAction::next_history_page:
            request.kind = 5;
            request.target = model.history_next_cursor;
            break;
        case InventoryAction::previous_history_page:
            if (model.history_page_cursors.size() < 2) return;
            request.kind = 5;
            request.target = model.history_page_cursors[model.history_page_cursors.size() - 2];
            break;
        default:
            return;
    }
    // The returns above come before this point, so a refused action does not leave the model busy.
    model.error.clear();
    model.busy = true;
    // A stop source cannot be reset. Without a new one, each request after a cancel would count as
    // cancelled in pump.
    stop = std::stop_source();
    // The values follow the order of Task's members. The cast copies just the collection part of
    // the model, which keeps the worker independent of later changes in the menu.
    Task task{service,
              std::move(request),
              action,
              static_cast<const InventoryData&>(model),
              account->public_id,
              {service->crate_roll_tag(), service->crate_draw_tag()},
              stop.get_token()};
    // The launch policy matters: a deferred task would never report ready to the zero wait in
    // pump, and its result would never be collected.
    pending =
        std::async(std::launch::async, [task = std::move(task)]() mutable { return task.run(); });
}

// Returns at once while the worker is still running, so it can be called every frame.
void InventorySession::pump(InventoryMenuModel& model) {
    if (!pending.valid() || pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    Outcome outcome;
    try {
        // Taken even after a cancel, because get empties pending and so lets start accept the next
        // action.
        outcome = pending.get();
    } catch (const std::exception& e) {
        outcome.message = e.what();
        outcome.offline = true;
    }
    if (stop.stop_requested()) {
        model.busy = false;
        return;
    }
    const std::optional<network::EmberlineAccount> account = service->cached_account();
    // The player may have signed out or changed accounts while the request ran. The model is then
    // emptied, so that one account's collection does not show under another.
    if (!account || account->public_id != outcome.account_id) {
        model = InventoryMenuModel{};
        return;
    }
    if (outcome.data) model.complete(*outcome.data);
    model.busy = false;
    if (outcome.reveal) model.reveal = outcome.reveal;
    if (!outcome.message.empty()) {
        // With a collection received and the service reachable, only the error text changes. A
        // final 404 takes that path, while a 503 marks the outcome offline and goes to fail.
        if (!model.received || outcome.offline)
            model.fail(std::move(outcome.message));
        else
            model.error = std::move(outcome.message);
    }
}

}  // namespace quarrion::frontend
