/*
 * Checks the text and buttons of the first-run choice box and how a pressed button becomes an
 * action again. A screen, planned from five flags or filled by hand, goes into build_choice_box
 * with a download offer, a detected folder and the text of the last failure. The results are
 * compared as whole strings, so wording and button order are both fixed here. choice_for_button
 * relies on button ids being positions in the screen's action list.
 */
#include "apps/asset_installer/choice_box.h"

#include <gtest/gtest.h>

#include "apps/asset_installer/installer_settings.h"

namespace quarrion::installer {
namespace {

using A = updater::FirstRunAction;

// Keeps the order of the buttons, so comparing the result checks the order of the choices as well
// as their wording.
std::vector<std::string> labels(const ChoiceBoxContent& content) {
    std::vector<std::string> list;
    for (const ChoiceButton& b : content.buttons)
        list.push_back(b.label);
    return list;
}

const std::string intro = "Quarrion does not include the original Harrowdeep files. ";
// Expected where no download can be offered; with a usable release the box shows a sentence that
// names both ways.
const std::string import_only =
    "Import them from your own copy of Harrowdeep (the folder that contains zhq.exe).";

TEST(ChoiceBox, NothingFoundAndOffline) {
    const updater::FirstRunScreen screen =
        updater::plan_first_run({false, false, false, false, false});
    assets::RetailOffer offer;
    // The error text has to reach the player through download_offline_message. An error with
    // reached set, as in the unreadable release test, gives the unavailable message instead.
    offer.error = "http://127.0.0.1:1/x.json: Couldn't connect to server";
    const ChoiceBoxContent content = build_choice_box(screen, offer, {}, "");
    EXPECT_EQ(content.title, "Get the original game files");
    EXPECT_EQ(content.message,
              intro + import_only + "\n\n" + assets::download_offline_message(offer.error));
    const std::string open_label = "Open " + std::string(installer_settings::download_page_label);
    EXPECT_EQ(labels(content),
              (std::vector<std::string>{"Choose folder...", open_label, "Cancel"}));
    // An ASSERT, because the lines below index the buttons and must not run on a shorter list.
    ASSERT_EQ(content.buttons.size(), 3u);
    EXPECT_EQ(content.buttons[0].id, 0);
    EXPECT_TRUE(content.buttons[0].return_default);
    EXPECT_FALSE(content.buttons[1].return_default);
    EXPECT_EQ(content.buttons[2].id, choice_cancel_id);
    EXPECT_TRUE(content.buttons[2].escape_default);
}

TEST(ChoiceBox, AfterFailuresTheLabelsAndTextChange) {
    assets::RetailOffer offer;
    offer.reached = true;
    offer.release = updater::ComponentRelease{};
    // 1572864 / 1048576 = 1.5, which the button labels show as "1.5 MB".
    offer.release->size = 1572864;
    assets::DetectedAssetSource detection;
    detection.game_directory = "/games/Harrowdeep";
    const updater::FirstRunScreen screen = updater::plan_first_run({true, true, true, true, true});
    const ChoiceBoxContent content =
        build_choice_box(screen, offer, detection, "The copy failed.\n\nTry again.");
    // The failure text comes last and keeps its own blank line.
    EXPECT_EQ(content.message,
              intro +
                  "Import them from your own copy of Harrowdeep or download them; both end with "
                  "the same verified files.\n\nFound: /games/Harrowdeep\n\nThe last attempt did "
                  "not work:\nThe copy failed.\n\nTry again.");
    EXPECT_EQ(labels(content),
              (std::vector<std::string>{"Retry download (1.5 MB)", "Choose folder...",
                                        "Try the found folder again", "Cancel"}));
    EXPECT_TRUE(content.buttons[0].return_default);

    // The second and third flags are the difference from the screen above. Clearing them brings
    // back the first-attempt labels and puts the found folder ahead of the download.
    const ChoiceBoxContent fresh = build_choice_box(
        updater::plan_first_run({true, false, false, true, true}), offer, detection, "");
    EXPECT_EQ(labels(fresh),
              (std::vector<std::string>{"Use the found folder", "Download game assets (1.5 MB)",
                                        "Choose folder...", "Cancel"}));
}

TEST(ChoiceBox, AnUnreadableReleaseNamesTheParsersReason) {
    assets::RetailOffer offer;
    offer.reached = true;
    offer.error = "invalid release manifest: components: missing";
    const ChoiceBoxContent content = build_choice_box(
        updater::plan_first_run({false, false, false, false, true}), offer, {}, "");
    EXPECT_EQ(content.message, intro + import_only + "\n\n" +
                                   assets::download_unavailable_message() +
                                   "\n\n(invalid release manifest: components: missing)");
}

TEST(ChoiceBox, PressedIdsMapToActions) {
    updater::FirstRunScreen screen;
    screen.actions = {A::download, A::choose_folder};
    // With two actions the valid ids are 0 and 1. The id 2 is one past the end and -1 lies below
    // the start, so both must give nothing rather than index the list.
    const std::pair<int, std::optional<A>> cases[] = {
        {0, A::download},
        {1, A::choose_folder},
        {2, std::nullopt},
        {-1, std::nullopt},
        {choice_cancel_id, std::nullopt},
    };
    for (const auto& [id, action] : cases)
        EXPECT_EQ(choice_for_button(screen, id), action) << id;
    EXPECT_EQ(choice_for_button({}, 0), std::nullopt);  // no actions: Cancel only
    EXPECT_EQ(labels(build_choice_box({}, {}, {}, "")), std::vector<std::string>{"Cancel"});
}

}  // namespace
}  // namespace quarrion::installer
