/*
 * Checks by table which actions the first-run screen offers and preselects, whether a launch goes
 * straight to one target or asks, and which earlier launch options are carried over. A row holds
 * the inputs beside the whole expected result, and the loop that ends the test compares the two.
 * Rows share no state, so they can be added or reordered freely.
 */
#include "updater/launch/first_run_plan.h"

#include <gtest/gtest.h>

namespace quarrion::updater {
namespace {

using A = FirstRunAction;
using N = DownloadNotice;

TEST(FirstRunPlan, OffersTheRowThatMatches) {
    struct Case {
        FirstRunInputs in;  // found, import failed, download failed, package, reached
        std::vector<A> actions;
        A default_action;
        N notice;
        bool retry;
    };
    // Download is offered only where both the package and reached flags are set. Without it the
    // download page is offered, with the notice unavailable if the manifest was reached and
    // offline if not. A failed import puts use_found_folder behind choose_folder and takes the
    // default from it. A failed download sets retry and makes download the default, but only where
    // a download is on offer, as the last row shows.
    const Case cases[] = {
        {{false, false, false, true, true},
         {A::download, A::choose_folder},
         A::download,
         N::none,
         false},
        {{false, true, true, true, true},
         {A::download, A::choose_folder},
         A::download,
         N::none,
         true},
        {{true, false, false, true, true},
         {A::use_found_folder, A::download, A::choose_folder},
         A::use_found_folder,
         N::none,
         false},
        {{true, false, true, true, true},
         {A::use_found_folder, A::download, A::choose_folder},
         A::download,
         N::none,
         true},
        {{true, true, false, true, true},
         {A::download, A::choose_folder, A::use_found_folder},
         A::download,
         N::none,
         false},
        {{true, false, false, false, false},
         {A::use_found_folder, A::choose_folder, A::open_download_page},
         A::use_found_folder,
         N::offline,
         false},
        {{true, true, false, false, false},
         {A::choose_folder, A::use_found_folder, A::open_download_page},
         A::choose_folder,
         N::offline,
         false},
        {{false, false, false, false, true},
         {A::choose_folder, A::open_download_page},
         A::choose_folder,
         N::unavailable,
         false},
        // A package without a reached manifest offers no download.
        {{false, false, true, true, false},
         {A::choose_folder, A::open_download_page},
         A::choose_folder,
         N::offline,
         false},
    };
    for (const Case& c : cases) {
        const FirstRunScreen screen = plan_first_run(c.in);
        // The flags print as digits in field order, so a found folder with a failed download and a
        // package on hand fails as "10111".
        const std::string row =
            std::to_string(c.in.found_installation) + std::to_string(c.in.import_failed) +
            std::to_string(c.in.download_failed) + std::to_string(c.in.package_available) +
            std::to_string(c.in.manifest_reached);
        EXPECT_EQ(screen.actions, c.actions) << row;
        EXPECT_EQ(screen.default_action, c.default_action) << row;
        EXPECT_EQ(screen.download_notice, c.notice) << row;
        EXPECT_EQ(screen.retry_download, c.retry) << row;
    }
}

TEST(FirstRunPlan, LaunchDecisionFollowsItsRules) {
    struct Case {
        LaunchChoiceInputs in;
        LaunchDecision decision;
    };
    // A false first flag gives launch_client whatever the other inputs say. Once it is true,
    // either of the last two flags or an empty target leads to ask. Otherwise the target decides,
    // and the value 7, which names no target, falls to the client.
    const Case cases[] = {
        {{false, LaunchTarget::original, true, true}, LaunchDecision::launch_client},
        {{true, LaunchTarget::original, false, false}, LaunchDecision::launch_original},
        {{true, LaunchTarget::client, false, false}, LaunchDecision::launch_client},
        {{true, LaunchTarget::original, true, false}, LaunchDecision::ask},
        {{true, LaunchTarget::client, false, true}, LaunchDecision::ask},
        {{true, std::nullopt, false, false}, LaunchDecision::ask},
        {{true, static_cast<LaunchTarget>(7), false, false}, LaunchDecision::launch_client},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decide_launch(c.in), c.decision);
    EXPECT_STREQ(to_string(LaunchTarget::client), "quarrion");
    EXPECT_STREQ(to_string(LaunchTarget::original), "original");
    EXPECT_STREQ(to_string(static_cast<LaunchTarget>(9)), "quarrion");
}

TEST(FirstRunPlan, PreviousLaunchOptionsAreThePlayersOwn) {
    struct Case {
        std::vector<RegistrationEntry> entries;
        std::string options;
    };
    // An entry counts only if its number is the one asked for, its flag is true and its text does
    // not mention the launcher itself, in either letter case. In the fourth row the first entry is
    // dropped for that reason and "-second" is returned. Blank text yields an empty string.
    const Case cases[] = {
        {{}, ""},
        {{{10, true, "  -fast \r\n"}}, "-fast"},
        {{{10, true, "\n-fast"}}, "\n-fast"},  // line feeds are trimmed only at the end
        {{{10, true, "\"/x/quarrionlauncher\" %command%"}, {10, true, "-second"}}, "-second"},
        {{{10, true, "QUARRIONLAUNCHER"}, {10, true, " \t "}}, ""},
        {{{11, true, "-other-app"}, {10, false, "-not-recorded"}, {10, true, "-mine"}}, "-mine"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previous_launch_options(RegistrationState{c.entries}, 10), c.options);
}

}  // namespace
}  // namespace quarrion::updater
