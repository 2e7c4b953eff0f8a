// The user-made maps menu and the publish screen on a started frontend: the
// scan behind the screen, the publication task and its outcomes, deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>

#include "frontend/localization/english_text.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/projects/projects_room.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/ugc/ugc_project_fixture.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;
using Impl = NativeFrontendModule::Impl;

// A frontend whose settings folder holds two saved projects.
struct PublishRun {
    // The body runs after run is constructed, so run.own is already there to write into. Both
    // projects are on disk before start(), which means the frontend finds them on its first look
    // at the folder.
    PublishRun() {
        testing::write_ugc_project(run.own / "hosted_ugc/maps", "Custommap_1",
                                   testing::ugc_sidecar("Alpha"));
        testing::write_ugc_project(run.own / "hosted_ugc/maps", "Custommap_2",
                                   testing::ugc_sidecar("Beta"));
    }
    // Started; `publisher`, when given, stands in for the map archive.
    Impl& start(UgcPublisher publisher = {}) {
        // An empty publisher tests false and leaves the config as SettingsRun made it. A given one
        // has to be in the config before run.start() below.
        if (publisher) {
            auto stand_ins = std::make_shared<FrontendStandIns>();
            stand_ins->ugc_publisher = std::move(publisher);
            run.config.stand_ins = std::move(stand_ins);
        }
        Impl& impl = run.start();
        // The tick index lives in the closure and goes 0, 1, 2 and so on, which is why the lambda
        // is mutable. It also holds this, so a PublishRun must stay where it is once started. A
        // frontend result other than 0 turns into false.
        tick = [this, index = std::uint64_t{0}]() mutable {
            return run.frontend->tick(presenting_tick(index++)) == 0;
        };
        return impl;
    }
    // The main menu's maps entry clicked, as a player opens the maps menu;
    // true once the menu has slid in.
    bool open_maps_menu(const Impl& impl) {
        // The checks short-circuit: without a successful click nothing is settled, and the active
        // screen is judged only after the slide has ended.
        return click_drawn_text(run.port, impl, tick, "UGC_MAIN_MENU_UGC_BUTTON") &&
               settle_screens(impl, tick) && impl.navigation.active() == FrontendScreen::UgcSelect;
    }
    // Opens the publish screen from the maps menu and confirms a
    // publication of the first map with Enter: its details page, the
    // confirmation, and yes.
    void publish_first(const Impl& impl) {
        // The fatal assertions need a function that returns void. A failed one leaves only this
        // helper, and the calling test goes on with its next statement.
        ASSERT_TRUE(open_maps_menu(impl));
        ASSERT_TRUE(click_drawn_text(run.port, impl, tick, "UGC_MENU_PUBLISH_MAP"));
        ASSERT_EQ(impl.navigation.active(), FrontendScreen::UgcPublish);
        ASSERT_TRUE(settle_screens(impl, tick));
        // The first Enter goes from the list to the details page and the second to the
        // confirmation. The third, which says yes, is sent by hand below because press and release
        // must fall in separate ticks.
        for (int step = 0; step < 2; ++step)
            ASSERT_TRUE(press_window_key(run.port, impl, tick, scancode::return_key)) << step;
        // Yes, pressed: the tick takes the key after its pumps, so the
        // publication is seen running before any tick could collect it.
        WindowEvent yes = event_of(WindowEventType::key_down);
        yes.scancode = scancode::return_key;
        ASSERT_TRUE(tick_batches(run.port, tick, {{yes}}));
        ASSERT_EQ(impl.projects_room->view().publish_menu.dialog(), UgcPublishDialog::publishing);
        EXPECT_TRUE(
            drawn_text(impl, literal_text("Uploading the saved map to the Emberline Workshop...")))
            << "the screen says the upload runs";
        // The release gets a tick of its own, after the running state has been checked. That tick
        // may already collect the result of a quick publisher, so the dialog is not looked at
        // again here.
        yes.type = WindowEventType::key_up;
        ASSERT_TRUE(tick_batches(run.port, tick, {{yes}}));
    }
    // Ticks until the publication's outcome has been taken.
    void finish(const Impl& impl) {
        // A std::future cannot be copied, so the view's own one is bound by reference. Its valid()
        // turns false when the frontend takes the result out of it, and that is the sign the loop
        // waits for.
        const std::future<network::EmberlineWorkshopResult>& publication =
            impl.projects_room->view().publication;
        for (int i = 0; i < 2000 && publication.valid(); ++i) {
            // Waiting before each tick keeps the loop from spending its 2000 ticks while the
            // publisher is still working; a result that is ready returns at once. After five
            // seconds without one the loop gives up, the future is still valid and the expectation
            // below fails.
            if (publication.wait_for(std::chrono::seconds(5)) != std::future_status::ready) break;
            tick();
        }
        EXPECT_FALSE(publication.valid());
    }

    // Members are destroyed in reverse order, so tick, which reaches run through this, goes first.
    // Until start() has run, tick is empty and must not be called.
    SettingsRun run;
    TickFunction tick;
};

TEST(NativeFrontendUgcPublish, TheMenuOpensTheListOfSavedProjects) {
    PublishRun publish;
    const Impl& impl = publish.start();
    ASSERT_TRUE(publish.open_maps_menu(impl));
    ASSERT_TRUE(click_drawn_text(publish.run.port, impl, publish.tick, "UGC_MENU_PUBLISH_MAP"));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::UgcPublish);
    // The list shows the titles from the sidecars, not the file names Custommap_1 and Custommap_2.
    EXPECT_TRUE(drawn_text(impl, literal_text("Alpha")));
    EXPECT_TRUE(drawn_text(impl, literal_text("Beta")));
    EXPECT_EQ(impl.projects_room->ugc_maps_root(), publish.run.own / "hosted_ugc/maps");

    // Back on the list leaves the screen.
    ASSERT_TRUE(click_drawn_text(publish.run.port, impl, publish.tick, "BACK"));
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::UgcSelect);
}

// The list page's warning beside DELETE is read whole, on two lines, never
// cut short.
TEST(NativeFrontendUgcPublish, TheDeleteWarningIsReadWhole) {
    PublishRun publish;
    Impl& impl = publish.start();
    ASSERT_TRUE(publish.open_maps_menu(impl));
    ASSERT_TRUE(click_drawn_text(publish.run.port, impl, publish.tick, "UGC_MENU_PUBLISH_MAP"));
    ASSERT_TRUE(settle_screens(impl, publish.tick));
    // The list is built directly for the publish screen, and its text commands still carry the
    // localization key, so the warning can be found by key whatever its wording. It is kept in a
    // variable because note points into its commands.
    const ui::DrawList list =
        impl.build_screen_draw_list(FrontendScreen::UgcPublish, impl.frame_extent);
    const auto note = std::ranges::find_if(list.commands(), [](const ui::DrawCommand& command) {
        const auto* text = std::get_if<ui::TextDrawCommand>(&command);
        return text && text->text == "DELETE_MAP_MESSAGE";
    });
    // This has to be a fatal check, since note is dereferenced right below.
    ASSERT_NE(note, list.commands().end()) << "the selected map's list page warns before DELETE";
    // The command goes through the client's own wrapping, so the lines examined are the fitted
    // ones and not a second layout made by the test.
    const FittedWrappedText fitted =
        impl.text.fitted_retail_wrapped_text(std::get<ui::TextDrawCommand>(*note));
    std::string drawn;
    for (const text::TextRasterResult& line : fitted.lines) {
        // A line may come back without a raster, and its text is read through that pointer next.
        ASSERT_TRUE(line.raster);
        // Lines are joined with one space and none goes before the first: "a" and "b" give "a b".
        // The result equals the localized text only if no word was lost or shortened at a line
        // break.
        drawn += (drawn.empty() ? "" : " ") + line.raster->text;
    }
    EXPECT_EQ(drawn, impl.localized_text("DELETE_MAP_MESSAGE"));
    EXPECT_EQ(drawn.find("..."), std::string::npos) << drawn;
}

// A projects folder the client cannot use leaves only BACK on the menu: the
// three entries are drawn dimmed, do nothing and the screen says why; with a
// usable folder they open their screens.
TEST(NativeFrontendUgcPublish, AnUnusableProjectsFolderTurnsTheEntriesOffAndSaysWhy) {
    for (const bool usable : {false, true}) {
        SCOPED_TRACE(usable ? "a usable folder" : "the folder's place holds a file");
        // SettingsRun is used directly because PublishRun's constructor writes projects under
        // hosted_ugc, the very path that must hold a plain file in the unusable case.
        SettingsRun run;
        // With a regular file at hosted_ugc, the folder hosted_ugc/maps below it cannot be
        // created, and the system's reason is the "Not a directory" in the notice. The file must
        // be there before the start.
        if (!usable) run.own.write("hosted_ugc", "not a folder");
        const Impl& impl = run.start();
        std::uint64_t ticks = 0;
        const TickFunction tick = [&] { return run.frontend->tick(presenting_tick(++ticks)) == 0; };
        ASSERT_TRUE(click_drawn_text(run.port, impl, tick, "UGC_MAIN_MENU_UGC_BUTTON"));
        ASSERT_TRUE(settle_screens(impl, tick));
        ASSERT_EQ(impl.navigation.active(), FrontendScreen::UgcSelect);

        const platform::WindowExtent drawable = impl.window.drawable_extent();
        const ui::DrawList list =
            impl.build_active_draw_list({static_cast<std::int32_t>(drawable.width),
                                         static_cast<std::int32_t>(drawable.height)});
        // One named sprite is counted per button, so a button drawn from several pieces still adds
        // one. A brightness of 700 permille is 70 percent; three dimmed entries give 3, and a
        // usable folder gives 0.
        std::size_t dimmed = 0;
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
                if (sprite->asset.ends_with("button_large_left.png") &&
                    sprite->brightness_permille == 700)
                    ++dimmed;
        EXPECT_EQ(dimmed, usable ? 0U : 3U) << "the three entries";
        const std::string notice =
            "hosted_ugc/maps cannot be made: Not a directory, so map editing, publishing and the "
            "Workshop are off.";
        // One comparison covers both runs: the notice must be drawn when the folder is unusable
        // and must be missing when it is usable.
        EXPECT_EQ(drawn_text(impl, literal_text(notice)).has_value(), !usable);

        // The click itself has to succeed in both runs, because a dimmed entry is still drawn and
        // can still be hit. Only the screen that is active afterwards tells the two apart.
        ASSERT_TRUE(click_drawn_text(run.port, impl, tick, "UGC_MENU_PUBLISH_MAP"));
        EXPECT_EQ(impl.navigation.active(),
                  usable ? FrontendScreen::UgcPublish : FrontendScreen::UgcSelect);
        if (!usable) {
            EXPECT_TRUE(drawn_text(impl, literal_text(notice))) << "still said";
        }
    }
}

TEST(NativeFrontendUgcPublish, ASuccessOpensTheMapsPageOnTheWorkshopOnly) {
    struct Case {
        bool on_site;        // the service's address is a page of the Workshop
        bool desktop_opens;  // the desktop opens the page
        // The whole sentence expected on the publish screen.
        std::string notice;
        std::string warning = {};  // what the service warned of with the published map
    };
    const std::string receipt =
        "The map was published, but its local publication receipt could not be saved.";
    const Case cases[] = {
        {true, true, "The map was published to the Workshop; its page opened in your web browser."},
        {false, true,
         "The map was published to the Workshop; its page opened in your web browser."},
        // Published all the same; the screen says so and where the page is,
        // and the client has not failed.
        {true, false,
         "The map was published to the Workshop; the desktop could not open its page (" +
             UgcPublishMenuModel::workshop_url() + "/alpha-1)."},
        // The receipt that could not be kept is said beside the page.
        {true, true,
         "The map was published to the Workshop; its page opened in your web browser. " + receipt,
         receipt},
    };
    // Each row gets a fresh frontend and folder, so a map published in one row is unpublished
    // again in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        PublishRun publish;
        publish.run.port.accept_urls = c.desktop_opens;
        // The page lies under the Workshop's own address, which is what makes it count as on the
        // site.
        const std::string page = UgcPublishMenuModel::workshop_url() + "/alpha-1";
        // The publisher needs the Impl, but start() returns it only after taking the publisher.
        // The pointer closes that circle: it is set right after start(), and the publisher first
        // runs when publish_first() confirms.
        const Impl* started = nullptr;
        const Impl& impl = publish.start([&](const auto&, const std::filesystem::path& folder,
                                             const std::string& sidecar, const std::string& title,
                                             std::stop_token) {
            EXPECT_EQ(folder, started->projects_room->ugc_maps_root());
            EXPECT_EQ(sidecar, "Custommap_1.ugc");
            EXPECT_EQ(title, "Alpha");
            // The three fields are the address, the failure message and the warning. An empty
            // message together with an address means success, even when a warning comes with it.
            return network::EmberlineWorkshopResult{c.on_site ? page : "https://elsewhere.test/x",
                                                    "", c.warning};
        });
        started = &impl;
        publish.publish_first(impl);
        publish.finish(impl);
        // The outcome is told by the publish screen's notice, so the general status line stays
        // empty.
        EXPECT_EQ(impl.status_message, "");
        EXPECT_EQ(impl.projects_room->view().publish_menu.dialog(), UgcPublishDialog::none);
        EXPECT_EQ(impl.projects_room->view().publish_menu.local_maps()[0].state,
                  UgcLocalMapState::published);
        // Exactly one address is handed to the desktop: the map's page if it is on the Workshop,
        // otherwise the Workshop's own front address. It is recorded even in the row where the
        // desktop refuses to open it.
        EXPECT_EQ(publish.run.port.opened_urls,
                  std::vector<std::string>{c.on_site ? page : UgcPublishMenuModel::workshop_url()});
        ASSERT_TRUE(settle_screens(impl, publish.tick));
        EXPECT_TRUE(drawn_text(impl, literal_text(c.notice))) << "the screen says so";
        EXPECT_EQ(publish.run.frontend->last_error(), "");
    }
}

TEST(NativeFrontendUgcPublish, AWorkshopPageTheDesktopCannotOpenIsSaidOnTheScreenOnly) {
    PublishRun publish;
    // The desktop is made to refuse every address before the menu entry is clicked.
    publish.run.port.accept_urls = false;
    const Impl& impl = publish.start();
    ASSERT_TRUE(publish.open_maps_menu(impl));
    ASSERT_TRUE(click_drawn_text(publish.run.port, impl, publish.tick, "UGC_MENU_SUBSCRIBE"));
    // This entry leads to the web browser and not to another screen, so the maps menu stays active
    // whether or not the page opens.
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::UgcSelect);
    EXPECT_TRUE(drawn_text(impl, literal_text("The desktop could not open the Workshop page (" +
                                              UgcSelectMenuModel::workshop_url() + ").")));
    EXPECT_EQ(publish.run.frontend->last_error(), "")
        << "a failure said and survived is no failure of the client's run";
}

TEST(NativeFrontendUgcPublish, FailuresAndThrowingPublishersLeaveTheClientRunning) {
    struct Case {
        const char* name;
        UgcPublisher publisher;
        // The sentence the failure dialog must show.
        std::string status;
    };
    // Four ways to end without a published map: the default publisher with no identity service
    // behind it, a message without an address, an exception, and a result with every field empty.
    // All must end in the same dialog, differing only in its text.
    const std::vector<Case> cases{
        {"no identity service", ProjectsRoom::default_ugc_publisher(),
         "Sign in to a registered Tindervale account to publish a map."},
        {"refused",
         [](const auto&, const auto&, const auto&, const auto&, std::stop_token) {
             return network::EmberlineWorkshopResult{"", "Sign in to publish.", ""};
         },
         "Sign in to publish."},
        {"throws",
         [](const auto&, const auto&, const auto&, const auto&,
            std::stop_token) -> network::EmberlineWorkshopResult {
             // The return type is spelled out because a body that only throws would deduce void.
             // The exception's own text is expected in the dialog unchanged.
             throw std::runtime_error("archive answer was not JSON");
         },
         "archive answer was not JSON"},
        {"no address",
         [](const auto&, const auto&, const auto&, const auto&, std::stop_token) {
             // Neither an address nor a message comes back, so the sentence expected for this row
             // has to come from the client itself.
             return network::EmberlineWorkshopResult{};
         },
         "The service gave no address for the map."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PublishRun publish;
        const Impl& impl = publish.start(c.publisher);
        publish.publish_first(impl);
        publish.finish(impl);
        EXPECT_EQ(impl.projects_room->view().publish_menu.dialog(),
                  UgcPublishDialog::publish_failed);
        ASSERT_TRUE(settle_screens(impl, publish.tick));
        EXPECT_TRUE(drawn_text(impl, literal_text(c.status))) << "the failure dialog says it";
        // One more tick must still succeed after the failure has been shown, which is how the test
        // sees that the client keeps running.
        EXPECT_TRUE(publish.tick());
        EXPECT_TRUE(publish.run.port.opened_urls.empty());
    }
}

TEST(NativeFrontendUgcPublish, StoppingTheFrontendCancelsARunningPublication) {
    PublishRun publish;
    std::mutex mutex;
    // The wait that takes a stop token exists only on condition_variable_any, not on the plain
    // condition_variable.
    std::condition_variable_any woken;
    // Set on the publisher's thread and read on the test's, hence atomic.
    std::atomic<bool> started{false};
    // What the publisher answered once the stop woke it.
    std::string answered;
    const Impl& impl = publish.start(
        [&](const auto&, const auto&, const auto&, const auto&, std::stop_token stop) {
            started = true;
            std::unique_lock lock(mutex);
            // The predicate is always false and nothing notifies woken, so only the stop request
            // can end this wait. If the stop was requested before the wait begins, it returns at
            // once.
            woken.wait(lock, stop, [] { return false; });
            network::EmberlineWorkshopResult result{"", "Publication cancelled.", ""};
            // This plain string is written before the result is returned. The future becomes ready
            // after that, so the test may read the string once its wait has succeeded.
            answered = result.message;
            return result;
        });
    publish.publish_first(impl);
    publish.run.frontend->stop();
    // No tick follows the stop, so the result is never collected and the future can still be
    // waited on. The publisher uses locals that are destroyed before publish is, so it must have
    // returned by the end of the test.
    ASSERT_EQ(impl.projects_room->view().publication.wait_for(std::chrono::seconds(30)),
              std::future_status::ready);
    EXPECT_TRUE(started);
    EXPECT_EQ(answered, "Publication cancelled.");
}

TEST(NativeFrontendUgcPublish, DeletingRemovesTheProjectsFilesAndReportsFailures) {
    PublishRun publish;
    const Impl& impl = publish.start();
    ASSERT_TRUE(publish.open_maps_menu(impl));
    ASSERT_TRUE(click_drawn_text(publish.run.port, impl, publish.tick, "UGC_MENU_PUBLISH_MAP"));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::UgcPublish);
    const std::filesystem::path maps = publish.run.own / "hosted_ugc/maps";
    // Delete, then yes on its confirmation.
    const auto delete_selected = [&] {
        // The first click only opens the confirmation; files may go after the yes. A failed
        // assertion here leaves the lambda, not the test.
        ASSERT_TRUE(click_drawn_text(publish.run.port, impl, publish.tick, "DELETE"));
        ASSERT_EQ(impl.projects_room->view().publish_menu.dialog(),
                  UgcPublishDialog::confirm_delete);
        ASSERT_TRUE(click_drawn_text(publish.run.port, impl, publish.tick, "KICK_YES"));
    };
    // Nothing has been selected by hand, so this deletes the first project in the list,
    // Custommap_1.
    delete_selected();
    EXPECT_EQ(impl.projects_room->view().publish_menu.dialog(), UgcPublishDialog::deleted);
    // The sidecar and the map data must both be gone, since either one left behind would be half a
    // project.
    EXPECT_FALSE(std::filesystem::exists(maps / "Custommap_1.ugc"));
    EXPECT_FALSE(std::filesystem::exists(maps / "Custommap_1.vxl"));
    // Enter closes the message about the deletion. Custommap_2 is then the only project left, so
    // the next deletion falls on it without a new selection.
    ASSERT_TRUE(press_window_key(publish.run.port, impl, publish.tick, scancode::return_key));
    ASSERT_EQ(impl.projects_room->view().publish_menu.dialog(), UgcPublishDialog::none);

    // A link planted among the project's files: nothing is removed.
    std::filesystem::create_symlink(publish.run.own / "settings.toml", maps / "Custommap_2.png");
    delete_selected();
    EXPECT_EQ(impl.projects_room->view().publish_menu.dialog(), UgcPublishDialog::delete_failed);
    ASSERT_TRUE(settle_screens(impl, publish.tick));
    EXPECT_TRUE(drawn_text(impl, literal_text("UGC project contains a symlink")))
        << "the screen says why nothing was removed";
    // The refusal covers the whole project: the ordinary sidecar stays too, not just the link.
    EXPECT_TRUE(std::filesystem::exists(maps / "Custommap_2.ugc"));
}

// A project the scan cannot take is said on the publish screen as it opens.
TEST(NativeFrontendUgcPublish, TheScansWarningsAreSaidOnThePublishScreen) {
    PublishRun publish;
    const std::filesystem::path maps = publish.run.own / "hosted_ugc/maps";
    // Both links are made before the start, and their targets are valid projects, so being a link
    // is the only thing wrong with them.
    std::filesystem::create_symlink(maps / "Custommap_1.ugc", maps / "Linked_1.ugc");
    std::filesystem::create_symlink(maps / "Custommap_2.ugc", maps / "Linked_2.ugc");
    const Impl& impl = publish.start();
    ASSERT_TRUE(publish.open_maps_menu(impl));
    ASSERT_TRUE(click_drawn_text(publish.run.port, impl, publish.tick, "UGC_MENU_PUBLISH_MAP"));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::UgcPublish);
    ASSERT_TRUE(settle_screens(impl, publish.tick));
    // The order in which a folder's entries are listed is not specified, so either link may be
    // reported first. With two warnings the screen shows one in full and counts the other as "1
    // more", and both wordings are accepted.
    const bool first = static_cast<bool>(drawn_text(
        impl, literal_text("Linked_1.ugc: linked projects are not supported (and 1 more UGC "
                           "project warning(s))")));
    const bool second = static_cast<bool>(drawn_text(
        impl, literal_text("Linked_2.ugc: linked projects are not supported (and 1 more UGC "
                           "project warning(s))")));
    EXPECT_TRUE(first || second) << "the first warning and the count of the rest";
    // The linked projects are left out of the list, while the two real ones stay in it despite the
    // warnings.
    EXPECT_EQ(impl.projects_room->view().publish_menu.local_maps().size(), 2u);
}

TEST(NativeFrontendUgcPublish, CreateMatchOffersTheSavedProjects) {
    PublishRun publish;
    // Named like a subscribed map: not one of the player's own.
    testing::write_ugc_project(publish.run.own / "hosted_ugc/maps", "Subscribed_7",
                               testing::ugc_sidecar("Theirs"));
    Impl& impl = publish.start();
    // The scan is called on the room directly, without opening the create-match screen.
    std::vector<CreateMatchCustomMap> maps =
        impl.create_match_room->scan_create_match_custom_maps();
    // Sorting by name makes the indexes below independent of the order in which the scan returns
    // the maps.
    std::sort(maps.begin(), maps.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    // Three projects are on disk and two come back, so Subscribed_7 was left out. The check is
    // fatal because the entries are indexed next.
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].name, "Custommap_1");
    EXPECT_EQ(maps[0].title, "Alpha");
    EXPECT_EQ(maps[0].modes, std::vector<std::string>{"tdm"});
    EXPECT_FALSE(maps[0].subscribed);
    EXPECT_EQ(maps[1].title, "Beta");
}

}  // namespace
}  // namespace quarrion::frontend
