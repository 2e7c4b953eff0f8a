/*
 * Drives UgcPublishMenuModel with no window and no files: a list of local maps goes in, calls or
 * key presses act on it, and the returned effect tells the caller what to open, publish or delete.
 * The model moves between a list page, a details page and dialogs, so the order of calls inside a
 * case matters: a step starts from the page and selection the previous one left. Work done by the
 * caller is reported back through finish_publish and finish_delete, and a report that doesn't fit
 * the pending work is refused.
 */
#include "frontend/screens/ugc/ugc_publish_menu.h"

#include <gtest/gtest.h>

#include "frontend/shell/native_frontend_config.h"

namespace quarrion::frontend {
namespace {

UgcLocalMapRecord publish_record(std::string stem, bool publishable = true) {
    UgcLocalMapRecord made;
    // The name is built before the stem is moved into the title; the other way round it would read
    // a moved-from string.
    made.sidecar_name = stem + ".ugc";
    made.title = std::move(stem);
    made.mode_statuses.push_back(
        {"tdm", "TDM_TITLE", publishable, publishable ? "" : "UGC_MAP_DATA_REQUIRED"});
    return made;
}

// Numbering from 100 gives every record its own sidecar name, which matters because records with a
// repeated name are dropped from the list.
std::vector<UgcLocalMapRecord> publish_records(int count) {
    std::vector<UgcLocalMapRecord> made;
    for (int i = 0; i < count; ++i)
        made.push_back(publish_record("map" + std::to_string(100 + i)));
    return made;
}

ui::InputEvent publish_key(ui::InputEventKind kind) {
    return {kind, ui::InputPhase::Press};
}

// Three of the six records survive. The second "same.ugc" loses to the first, the record without a
// sidecar name is dropped, and a title that is too long or malformed is replaced by the sidecar
// name.
TEST(UgcPublishMenu, ReplacingTheListFiltersNamesAndTitles) {
    auto duplicate = publish_record("same");
    duplicate.title = "Second";
    auto unnamed = publish_record("x");
    unnamed.sidecar_name.clear();
    auto long_title = publish_record("long");
    long_title.title = std::string(201, 'a');
    auto bad_bytes = publish_record("bad");
    // The byte 0xFF can't occur in UTF-8, so this title is unusable while the sidecar name still
    // is.
    bad_bytes.title = "a\xFF";
    auto hopeless = publish_record("hopeless");
    // 0xC3 opens a two-byte sequence that is not completed here or in the name below, so there is
    // no text left to fall back on and the record goes.
    hopeless.title = "\xC3";
    hopeless.sidecar_name = "\xC3.ugc";

    UgcPublishMenuModel model;
    model.replace_local_maps({publish_record("same"), duplicate, unnamed, long_title, bad_bytes, hopeless});
    const auto maps = model.local_maps();
    ASSERT_EQ(maps.size(), 3u);
    EXPECT_EQ(maps[0].title, "same");
    EXPECT_EQ(maps[1].title, "long.ugc");
    EXPECT_EQ(maps[2].title, "bad.ugc");
    EXPECT_EQ(model.selected_index(), 0u);

    // A longer list is cut at 4,096 records rather than refused.
    model.replace_local_maps(publish_records(5'000));
    EXPECT_EQ(model.local_maps().size(), 4'096u);
}

TEST(UgcPublishMenu, SelectionScrollingAndKeys) {
    UgcPublishMenuModel model;
    model.replace_local_maps(publish_records(20));
    // The view holds 13 rows and moves just far enough to show the selection: map 15 becomes the
    // last row with the first at 15 - 12 = 3, and map 2 then becomes the first row.
    EXPECT_TRUE(model.select_map(15));
    EXPECT_EQ(model.first_visible_row(), 3u);
    EXPECT_TRUE(model.select_map(2));
    EXPECT_EQ(model.first_visible_row(), 2u);

    // Scrolling is clamped to 0 and 20 - 13 = 7, and it leaves the selection alone.
    model.scroll_rows(100);
    EXPECT_EQ(model.first_visible_row(), 7u);
    model.scroll_rows(-100);
    EXPECT_EQ(model.first_visible_row(), 0u);
    // Visible rows count from the scroll position. With the first row at 5, row 3 is map 5 + 3 =
    // 8, and row 13 lies one past the last visible row, 12.
    model.scroll_rows(5);
    EXPECT_FALSE(model.select_visible_row(13));
    EXPECT_TRUE(model.select_visible_row(3));
    EXPECT_EQ(model.selected_index(), 8u);
    EXPECT_EQ(model.first_visible_row(), 5u);

    // The selection doesn't wrap: Up on the first map and Down on the last give no effect and
    // change nothing.
    ASSERT_TRUE(model.select_map(0));
    EXPECT_FALSE(model.handle(publish_key(ui::InputEventKind::Up)));
    EXPECT_EQ(model.selected_index(), 0u);
    ASSERT_TRUE(model.select_map(19));
    EXPECT_FALSE(model.handle(publish_key(ui::InputEventKind::Down)));
    EXPECT_EQ(model.selected_index(), 19u);
    EXPECT_FALSE(model.handle({ui::InputEventKind::Activate, ui::InputPhase::Release}));

    // Ten maps fit in 13 rows, so there is nowhere to scroll.
    UgcPublishMenuModel small;
    small.replace_local_maps(publish_records(10));
    small.select_map(9);
    small.scroll_rows(4);
    EXPECT_EQ(small.first_visible_row(), 0u);
}

TEST(UgcPublishMenu, PublishesThroughDetailsAndConfirmation) {
    UgcPublishMenuModel model;
    model.replace_local_maps({publish_record("alpha"), publish_record("blocked", false)});
    // The first primary action opens the details page and fills the title field from the selected
    // map; the second asks for confirmation.
    const auto opened = model.activate_primary();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->kind, UgcPublishEffectKind::open_details);
    EXPECT_EQ(opened->sound, "sounds/menu_confirmA.ogg");
    EXPECT_EQ(model.publish_title(), "alpha");
    EXPECT_EQ(model.primary_localization_key(), "PUBLISH");

    // The limit is 200 characters. Blank text is accepted as an edit, so the field can pass
    // through it while typing, but it turns the primary button off.
    EXPECT_TRUE(model.set_publish_title(std::string(200, 'b')));
    EXPECT_FALSE(model.set_publish_title(std::string(201, 'b')));
    EXPECT_TRUE(model.set_publish_title("   "));
    EXPECT_FALSE(model.primary_enabled());
    EXPECT_FALSE(model.activate_primary());
    ASSERT_TRUE(model.set_publish_title("Alpha"));

    EXPECT_EQ(model.activate_primary()->kind, UgcPublishEffectKind::open_publish_confirmation);
    // With the confirmation open, Activate answers the dialog instead of the page below it. The
    // request pairs the file's sidecar name with the edited title, not the stored one.
    const auto publish = model.handle(publish_key(ui::InputEventKind::Activate));
    ASSERT_TRUE(publish);
    EXPECT_EQ(publish->kind, UgcPublishEffectKind::publish);
    EXPECT_EQ(publish->request, (UgcPublishRequest{"alpha.ugc", "Alpha"}));
    // Back is refused while publishing, so the dialog stays until finish_publish reports.
    EXPECT_FALSE(model.back());
    EXPECT_EQ(model.dialog(), UgcPublishDialog::publishing);

    // A success without an address opens the workshop page instead. It also marks the record as
    // published and returns to the details page.
    const auto done = model.finish_publish(true, "");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->kind, UgcPublishEffectKind::open_page);
    EXPECT_EQ(done->url, web_page_address("/workshop"));
    EXPECT_EQ(model.local_maps()[0].state, UgcLocalMapState::published);
    EXPECT_EQ(model.page(), UgcPublishPage::details);
    // Nothing is being published by now, so a second report has no effect.
    EXPECT_FALSE(model.finish_publish(true, "x"));

    EXPECT_EQ(model.back()->kind, UgcPublishEffectKind::close_details);
    ASSERT_TRUE(model.select_map(1));
    EXPECT_FALSE(model.primary_enabled());
    EXPECT_FALSE(model.activate_primary());
}

TEST(UgcPublishMenu, DeletionAndTheListChangingUnderneath) {
    UgcPublishMenuModel model;
    model.replace_local_maps({publish_record("only")});
    EXPECT_EQ(model.request_delete()->kind, UgcPublishEffectKind::open_delete_confirmation);
    const auto confirmed = model.confirm_dialog();
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->delete_name, "only.ugc");
    // The result must name the file being deleted; another name leaves the dialog waiting.
    EXPECT_FALSE(model.finish_delete("other.ugc", true));
    EXPECT_EQ(model.dialog(), UgcPublishDialog::deleting);
    EXPECT_EQ(model.finish_delete("only.ugc", true)->kind, UgcPublishEffectKind::delete_finished);
    EXPECT_TRUE(model.local_maps().empty());
    EXPECT_FALSE(model.selected_index());
    EXPECT_EQ(model.dialog(), UgcPublishDialog::deleted);
    EXPECT_EQ(model.back()->sound, "sounds/menu_confirmA.ogg");

    // Files gone while the list was already refreshed without the project:
    // still a deletion that succeeded.
    model.replace_local_maps({publish_record("a"), publish_record("b")});
    model.request_delete();
    model.confirm_dialog();
    // The refresh takes "a" out of the list while its deletion is still pending, so the result has
    // to be matched by the remembered name and not by a list entry.
    model.replace_local_maps({publish_record("b")});
    EXPECT_EQ(model.finish_delete("a.ugc", true)->kind, UgcPublishEffectKind::delete_finished);
    model.acknowledge_dialog();

    model.replace_local_maps({publish_record("a"), publish_record("b")});
    model.select_map(1);
    model.activate_primary();
    // The map shown on the details page disappears, so the model returns to the list, selects the
    // remaining map and clears the title field.
    model.replace_local_maps({publish_record("a")});
    EXPECT_EQ(model.selected_index(), 0u);
    EXPECT_EQ(model.page(), UgcPublishPage::list);
    EXPECT_TRUE(model.publish_title().empty());
}

TEST(UgcPublishMenu, StateLabels) {
    EXPECT_EQ(ugc_map_state_localization_key(UgcLocalMapState::published), "PUBLISHED");
    EXPECT_EQ(ugc_map_state_localization_key(UgcLocalMapState::changed_since_publish),
              "UGC_CHANGED_SINCE_PUBLISH");
    // A value outside the enum gets the label for maps that can't be published.
    EXPECT_EQ(ugc_map_state_localization_key(static_cast<UgcLocalMapState>(9)),
              "CANNOT_BE_PUBLISHED");
    EXPECT_EQ(ugc_publish_assets::required().size(), 27u);
}

}  // namespace
}  // namespace quarrion::frontend
