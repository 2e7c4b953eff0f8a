#include "frontend/inventory/inventory_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "core/environment_lock.h"
#include "frontend/inventory/inventory_catalog.h"
#include "tests/frontend/inventory/inventory_service_stub.h"
#include "tests/support/full_disk.h"

namespace quarrion::frontend {
namespace {

using nlohmann::json;
using testing::InventoryServiceStub;

// Used for the stub's crates and for the receipt minted in the paging test, so both describe the
// same seed.
const char* const opening_seed = "5f5e100aa1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6071829304050";

// Runs the action to its end and applies it, as the frontend's ticks do.
void perform(InventorySession& session, InventoryMenuModel& model, InventoryAction action) {
    // The order matters: start launches the work, wait blocks until it has ended, and pump applies
    // the outcome. Without the pump a test would look at the model as it was before the outcome.
    session.start(model, action);
    session.wait();
    session.pump(model);
}

// Gives the id of the first enabled built-in weapon model that fits exactly two slots, so that one
// equip can be checked in both. With no such cosmetic the id is empty.
std::string weapon_with_pair() {
    for (const InventoryCosmetic& c : builtins())
        if (c.enabled && c.kind == "weapon_model" && c.slots.size() == 2) return c.id;
    return {};
}

// Selects the cosmetic on the collection tab.
void select(InventoryMenuModel& model, const std::string& id) {
    // The selection counts rows of the filtered list, not positions in the model's cosmetics. If
    // the list holds cosmetics 4 and 9, selecting cosmetic 9 sets the selection to 1. The list has
    // to be loaded first, and an id that is not in it leaves the selection as it was.
    const std::vector<std::size_t> rows = model.filtered_items();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (model.cosmetics[rows[i]].id == id) model.selection = i;
}

TEST(InventorySession, RefreshLoadsTheCollectionWithTheBearerAndCachesIt) {
    InventoryServiceStub stub;
    stub.state["owned"] = {"granite-tombstone-v2"};
    // The arrays are spelled out because the JSON library would read a braced list of text pairs
    // as an object instead of a list of slot and item pairs.
    stub.state["equipped"] = json::array({json::array({"tombstone", "granite-tombstone-v2"})});
    // The stub answers from its state file, so a change to the state has no effect until it is
    // saved.
    stub.save();
    InventorySession session(stub.signed_in());
    InventoryMenuModel model;
    perform(session, model, InventoryAction::refresh);
    EXPECT_TRUE(model.received && model.loaded && !model.busy) << model.error;
    ASSERT_NE(model.equipped_item("tombstone"), nullptr);
    EXPECT_EQ(model.equipped_item("tombstone")->id, "granite-tombstone-v2");
    const auto sent = stub.requests("GET", "/api/inventory/snapshot");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(testing::IdentityFixture::header(sent[0], "Authorization"), "Bearer tok-inventory");
    // The cache is read from disk rather than through the session, which shows that the refresh
    // itself wrote it under this account's path.
    const json cached = json::parse(testing::read_file(inventory_cache_path("acct1")));
    EXPECT_EQ(cached["equipped"][0]["slot"], "tombstone");
    // No temporary file may be left beside the cache once the write has finished.
    EXPECT_TRUE(testing::atomic_write_temporaries(inventory_cache_path("acct1")).empty());
}

TEST(InventorySession, ACollectionThatCannotBeCachedIsShownAndTheStatusLineSaysSo) {
    InventoryServiceStub stub;
    stub.state["owned"] = {"granite-tombstone-v2"};
    stub.save();
    InventorySession session(stub.signed_in());
    // The cache lives beside the identity state: on a disk of its own here.
    testing::FullDisk disk;
    // The cache path follows this variable at the time of use. Setting it after signing in moves
    // the cache to the small disk, which the check on the path's beginning confirms.
    core::set_environment_value("ZHQ_EMBERLINE_STATE_PATH",
                                (disk / "launcher_state.json").string());
    InventoryMenuModel model;
    // This first refresh writes a good cache while there is still room. Its bytes are kept to
    // compare with after the failed write.
    perform(session, model, InventoryAction::refresh);
    ASSERT_TRUE(model.received && model.error.empty()) << model.error;
    const std::filesystem::path cache = inventory_cache_path("acct1");
    ASSERT_TRUE(cache.string().starts_with(disk.path().string()));
    const std::string before = testing::read_file(cache);
    // An empty text here would let the later comparison pass without any cache to preserve.
    ASSERT_FALSE(before.empty());

    // The service's collection now differs from the cached one, so an equipped tombstone in the
    // model can only have come from the fresh answer.
    stub.state["equipped"] = json::array({json::array({"tombstone", "granite-tombstone-v2"})});
    stub.save();
    disk.fill();
    perform(session, model, InventoryAction::refresh);
    disk.release();
    ASSERT_NE(model.equipped_item("tombstone"), nullptr) << "the fresh collection is shown";
    // Only the beginning of the message is compared, since it goes on with a path that changes
    // from run to run.
    EXPECT_TRUE(
        model.error.starts_with("Could not keep the collection for offline play: cannot "
                                "write a temporary file beside "))
        << model.error;
    EXPECT_EQ(testing::read_file(cache), before) << "the old cache stays whole";
    EXPECT_TRUE(testing::atomic_write_temporaries(cache).empty());
    // The variable belongs to the whole process, so it is pointed back at the stub's own identity
    // state for whatever runs next.
    core::set_environment_value("ZHQ_EMBERLINE_STATE_PATH", stub.identity.state.string());
}

TEST(InventorySession, AnUnansweredOpeningIsSentOnceMoreWithItsKeyAndVerifies) {
    InventoryServiceStub stub;
    stub.state["crates"] = {{{"id", "crate-1"},
                             {"level", "3"},
                             {"seed", opening_seed},
                             {"catalog_version", "weapons-v5"}}};
    // The first opening request gets its connection closed without an answer; the list holds one
    // fault, so the repeat is served normally.
    stub.state["faults"] = {{"POST /api/crates/", {0}}};
    stub.save();
    InventorySession session(stub.signed_in());
    InventoryMenuModel model;
    perform(session, model, InventoryAction::refresh);
    model.tab = InventoryTab::crates;
    perform(session, model, InventoryAction::open_crate);

    const auto opens = stub.requests("POST", "/api/crates/crate-1/open");
    ASSERT_EQ(opens.size(), 2u);
    const json first = json::parse(opens[0]["body"].get<std::string>());
    const json second = json::parse(opens[1]["body"].get<std::string>());
    // After a lost answer the client cannot know whether the crate was opened. The same key lets
    // the service recognise the repeat as the same opening, and the same nonce keeps the inputs of
    // the draw unchanged.
    EXPECT_EQ(first["idempotency_key"], second["idempotency_key"]);
    EXPECT_EQ(first["client_nonce"], second["client_nonce"]);
    // The key has the form of a random UUID: the third group begins with 4 and the fourth with 8,
    // 9, a or b.
    EXPECT_TRUE(
        std::regex_match(first["idempotency_key"].get<std::string>(),
                         std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                    "[0-9a-f]{12}")));
    EXPECT_EQ(first["client_nonce"].get<std::string>().size(), 64u);
    ASSERT_TRUE(model.reveal);
    // The session signed in with the stub's own tags, so the receipt can be checked and passes.
    EXPECT_TRUE(model.reveal->verified);
    EXPECT_TRUE(model.crates.empty());
    const InventoryCosmetic* awarded = find_inventory_cosmetic(model.reveal->cosmetic_id);
    ASSERT_NE(awarded, nullptr);
    // The award is marked as owned in the model by the opening itself; the test makes no further
    // refresh.
    EXPECT_TRUE(std::any_of(model.cosmetics.begin(), model.cosmetics.end(),
                            [&](const auto& c) { return c.id == awarded->id && c.owned; }));
    // While the reveal shows, nothing starts.
    session.start(model, InventoryAction::refresh);
    EXPECT_FALSE(session.running());
}

// 120 crates and 60 openings come 50 a page: the next page follows the
// service's cursor and the previous one goes back along the pages seen.
TEST(InventorySession, CratesAndOpeningsAreReadAPageAtATime) {
    InventoryServiceStub stub;
    // The ids count up from zero, so the first id on a page tells where that page begins.
    for (int i = 0; i < 120; ++i)
        stub.state["crates"].push_back({{"id", "crate-" + std::to_string(i)},
                                        {"level", "3"},
                                        {"seed", opening_seed},
                                        {"catalog_version", "weapons-v5"}});
    // One minted receipt serves all 60 openings. Only the opening time is changed in the copies,
    // and the test tells them apart by it.
    const json receipt = testing::mint_receipt({{"pool", "weapons-v5"},
                                                {"crate_id", "crate-0"},
                                                {"seed", opening_seed},
                                                {"account_id", "acct1"},
                                                {"client_nonce", std::string(64, 'a')},
                                                {"owned", json::array()},
                                                {"pity", {0, 0, 0}},
                                                {"roll_tag", testing::test_roll_tag},
                                                {"draw_tag", testing::test_draw_tag}});
    for (int i = 0; i < 60; ++i) {
        json opened = receipt;
        opened["opened_at"] = "opening " + std::to_string(i);
        stub.state["history"].push_back(opened);
    }
    stub.save();
    InventorySession session(stub.signed_in());
    InventoryMenuModel model;
    perform(session, model, InventoryAction::refresh);
    ASSERT_TRUE(model.loaded) << model.error;
    ASSERT_EQ(model.crates.size(), 50u);
    // The cursor names the position where the next page begins; an empty one means there is no
    // further page.
    EXPECT_EQ(model.crates_next_cursor, "o50");
    EXPECT_EQ(model.history.size(), 50u);
    EXPECT_EQ(model.history_next_cursor, "o50");

    struct Step {
        InventoryAction action;
        std::size_t count;
        std::string first, next;
    };
    // The walk starts at crate 0. Going forward reaches crate 50 and then crate 100, where 120 -
    // 100 = 20 are left and no cursor follows. Going back returns to 50 and to 0, each with the
    // cursor it had before.
    const Step crate_steps[] = {
        {InventoryAction::next_crate_page, 50, "crate-50", "o100"},
        {InventoryAction::next_crate_page, 20, "crate-100", ""},
        {InventoryAction::previous_crate_page, 50, "crate-50", "o100"},
        {InventoryAction::previous_crate_page, 50, "crate-0", "o50"},
    };
    model.tab = InventoryTab::crates;
    for (const Step& step : crate_steps) {
        perform(session, model, step.action);
        ASSERT_EQ(model.crates.size(), step.count) << model.error;
        EXPECT_EQ(model.crates.front().id, step.first);
        EXPECT_EQ(model.crates_next_cursor, step.next);
    }
    // The 60 openings fill one page of 50 and leave 10 for the second.
    const Step history_steps[] = {
        {InventoryAction::next_history_page, 10, "opening 50", ""},
        {InventoryAction::previous_history_page, 50, "opening 0", "o50"},
    };
    model.tab = InventoryTab::history;
    for (const Step& step : history_steps) {
        perform(session, model, step.action);
        ASSERT_EQ(model.history.size(), step.count) << model.error;
        EXPECT_EQ(model.history.front().opened_at, step.first);
        EXPECT_EQ(model.history_next_cursor, step.next);
    }
    // The refresh brought the first page inside the snapshot, so these four requests are the four
    // steps. Going back asks the service again instead of reusing a stored page, and the first
    // page is asked for with an empty cursor.
    const auto pages = stub.requests("GET", "/api/crates/me");
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0]["path"], "/api/crates/me?limit=50&cursor=o50");
    EXPECT_EQ(pages[3]["path"], "/api/crates/me?limit=50&cursor=");
    EXPECT_EQ(stub.requests("GET", "/api/crates/openings").size(), 2u);
    EXPECT_EQ(model.crates.size(), 50u) << "the crate page stays while the history turns";
}

TEST(InventorySession, AReceiptDrawnWithOtherTagsIsShownUnverified) {
    InventoryServiceStub stub;
    stub.state["crates"] = {{{"id", "crate-1"},
                             {"level", "3"},
                             {"seed", opening_seed},
                             {"catalog_version", "supply-v5"}}};
    stub.save();
    // The client expects other tags than the ones the stub draws with, so its own check of the
    // receipt cannot agree.
    InventorySession session(stub.signed_in("other-roll-tag-01", "other-draw-tag-01"));
    InventoryMenuModel model;
    perform(session, model, InventoryAction::refresh);
    model.tab = InventoryTab::crates;
    perform(session, model, InventoryAction::open_crate);
    ASSERT_TRUE(model.reveal);
    // The award is still revealed because the service did open the crate. A failed check only
    // clears the verified mark and puts no error on the status line.
    EXPECT_FALSE(model.reveal->verified);
    EXPECT_TRUE(model.error.empty()) << model.error;
}

TEST(InventorySession, AnEquipTheServiceMadeButDidNotAnswerIsNotSentAgain) {
    const std::string weapon = weapon_with_pair();
    InventoryServiceStub stub;
    stub.state["owned"] = {weapon};
    // The fault strikes the equip request after the stub has made the change, so the client sees a
    // failure although the item is equipped.
    stub.state["faults"] = {{"PUT /api/inventory/equipped/", {1503}}};
    stub.save();
    InventorySession session(stub.signed_in());
    InventoryMenuModel model;
    perform(session, model, InventoryAction::refresh);
    select(model, weapon);
    perform(session, model, InventoryAction::equip);
    // One PUT and two snapshots: after the failed answer the session refreshes, finds the weapon
    // already equipped and has no reason to send the request again.
    EXPECT_EQ(stub.requests("PUT", "/api/inventory/equipped/").size(), 1u);
    EXPECT_EQ(stub.requests("GET", "/api/inventory/snapshot").size(), 2u);
    // The item is looked up after the action, and the comparisons below are by address: both slots
    // must lead to this same entry in the model.
    const InventoryCosmetic* item = model.selected_item();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(model.equipped_item(item->slots[0]), item);
    EXPECT_EQ(model.equipped_item(item->slots[1]), item);
    EXPECT_TRUE(model.error.empty()) << model.error;
}

TEST(InventorySession, AConflictCostsOneRefreshAndOneRepeat) {
    const std::string weapon = weapon_with_pair();
    InventoryServiceStub stub;
    stub.state["owned"] = {weapon};
    stub.save();
    InventorySession session(stub.signed_in());
    InventoryMenuModel model;
    perform(session, model, InventoryAction::refresh);
    select(model, weapon);
    // The stub rewrites its file on every request. Loading it before the edit keeps what it has
    // stored since; saving the test's older copy would undo that.
    stub.state = stub.load();
    stub.state["revision"] = 9;  // changed by another client
    stub.save();
    // The model still holds revision 3, so the first PUT expects 3 and is refused. The refresh
    // brings 9, the second PUT expects 9 and succeeds, and the change itself raises the revision
    // to 10.
    perform(session, model, InventoryAction::equip);
    const auto puts = stub.requests("PUT", "/api/inventory/equipped/");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(json::parse(puts[0]["body"].get<std::string>())["expected_inventory_revision"], "3");
    EXPECT_EQ(json::parse(puts[1]["body"].get<std::string>())["expected_inventory_revision"], "9");
    EXPECT_EQ(stub.requests("GET", "/api/inventory/snapshot").size(), 2u);
    EXPECT_EQ(model.inventory_revision, "10");
    EXPECT_NE(model.equipped_item(model.selected_item()->slots[0]), nullptr);

    // A second conflict is shown with the refreshed collection; the screen
    // stays usable.
    stub.state = stub.load();
    // Both the first request and its repeat meet a conflict, which uses up the single repeat the
    // session allows itself.
    stub.state["faults"] = {{"DELETE /api/inventory/equipped/", {409, 409}}};
    stub.save();
    perform(session, model, InventoryAction::unequip);
    EXPECT_EQ(model.error, "Your collection changed.");
    EXPECT_TRUE(model.loaded);
}

TEST(InventorySession, AnAnswerWithoutACollectionObjectCostsOneRefresh) {
    const std::string weapon = weapon_with_pair();
    InventoryServiceStub stub;
    stub.state["owned"] = {weapon};
    // The equip succeeds, but its answer carries no collection to show, so the session has to
    // fetch one.
    stub.state["omit_collection"] = true;
    stub.save();
    InventorySession session(stub.signed_in());
    InventoryMenuModel model;
    perform(session, model, InventoryAction::refresh);
    select(model, weapon);
    perform(session, model, InventoryAction::equip);
    // One snapshot is the test's own refresh and the other follows the equip.
    EXPECT_EQ(stub.requests("GET", "/api/inventory/snapshot").size(), 2u);
    EXPECT_NE(model.equipped_item(model.selected_item()->slots[0]), nullptr);
}

// The cache of an account is read back only when loading fails, and only up
// to 524,288 bytes; a request that hangs past the time-out fails like one
// without an answer.
TEST(InventorySession, AFailedRefreshShowsTheCacheUpToItsLimit) {
    // The file name is the SHA-256 of the account id in hex, so the id itself does not appear in
    // the name. This is the well-known digest of "abc".
    EXPECT_EQ(inventory_cache_path("abc").filename(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.json");
    InventoryServiceStub stub("abc");
    const json snapshot = testing::valid_snapshot();
    const std::string compact = snapshot.dump();
    // The first case is exactly at the limit, 512 * 1024 bytes, with a request that hangs; it is
    // shown. The second is one byte over, with a closed connection, and is not.
    const struct {
        std::size_t size;
        int fault;
        bool shown;
    } cases[] = {{524'288, -1, true}, {524'289, 0, false}};
    for (const auto& c : cases) {
        // Twice: a connection closed without an answer is tried once more on
        // a fresh one by the transfer library.
        stub.state["faults"] = {{"GET /api/inventory/snapshot", {c.fault, c.fault}}};
        stub.save();
        const std::filesystem::path cache = inventory_cache_path("abc");
        std::filesystem::create_directories(cache.parent_path());
        // Spaces after a JSON value are allowed, so the padding sets the file's size without
        // changing its content. The second case is therefore refused for its size alone.
        std::ofstream(cache, std::ios::binary)
            << compact << std::string(c.size - compact.size(), ' ');
        ASSERT_EQ(std::filesystem::file_size(cache), c.size);
        // A new session and model for each case keep the collection shown in the first from
        // passing for a result of the second.
        InventorySession session(stub.signed_in());
        InventoryMenuModel model;
        perform(session, model, InventoryAction::refresh);
        // A cached collection counts as received but not as loaded.
        EXPECT_FALSE(model.loaded);
        EXPECT_EQ(model.received, c.shown) << c.size;
        if (c.shown) {
            EXPECT_EQ(model.error, "Offline collection. Reconnect to open or equip.");
            // Revision 7 comes from the snapshot in the cache; the stub's own state begins at 3,
            // so the two sources cannot be confused.
            EXPECT_EQ(model.inventory_revision, "7");
        } else {
            EXPECT_FALSE(model.error.empty());
            EXPECT_NE(model.error, "Offline collection. Reconnect to open or equip.");
        }
    }
}

TEST(InventorySession, NothingStartsWithoutAnAccountOrItsConditions) {
    InventoryServiceStub stub;
    // The test keeps its own hold on the service so that it can sign out underneath the session.
    auto service = stub.signed_in();
    InventorySession session(service);
    InventoryMenuModel model;
    session.start(model, InventoryAction::open_crate);           // not loaded
    session.start(model, InventoryAction::previous_crate_page);  // one cursor
    session.start(model, InventoryAction::open_creator_pages);
    // Actions whose conditions are not met are dropped without a message, unlike the refresh
    // without an account below, which explains itself on the status line.
    EXPECT_FALSE(session.running());
    EXPECT_TRUE(model.error.empty());
    EXPECT_FALSE(model.cosmetics.empty()) << "the built-in list is placed";

    service->logout();
    session.start(model, InventoryAction::refresh);
    EXPECT_FALSE(session.running());
    EXPECT_EQ(model.error, "Sign in to use your persistent collection.");
}

TEST(InventorySession, AnOutcomeForAnAccountNoLongerSignedInResetsTheScreen) {
    InventoryServiceStub stub;
    auto service = stub.signed_in();
    InventorySession session(service);
    InventoryMenuModel model;
    // A text set beforehand makes the reset visible: it has to be gone after the pump.
    model.error = "before";
    // The steps are written out instead of using perform, because the sign-out must fall between
    // the end of the work and the pump that would apply it.
    session.start(model, InventoryAction::refresh);
    session.wait();
    service->logout();
    // The finished refresh belongs to an account that is no longer signed in, so its collection is
    // dropped and the model is reset.
    session.pump(model);
    EXPECT_FALSE(model.received);
    EXPECT_TRUE(model.error.empty());
    EXPECT_FALSE(session.running());
}

}  // namespace
}  // namespace quarrion::frontend
