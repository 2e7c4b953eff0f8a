// The profile screen's load on the frontend object: the score request behind
// its one seam, what the screen shows for each answer, and its buttons.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <variant>

#include "frontend/localization/english_text.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"

namespace quarrion::frontend {
namespace {
namespace profile_test {

using namespace shell_fixture;
using Impl = NativeFrontendModule::Impl;

struct ProfileFrontend {
    ScriptedPort port;
    NativeFrontendModule module{port, fixture_program().config()};
    Impl& impl = module.implementation();

    // Opens the profile and hands the task's answer to the model.
    void load() {
        impl.open_player_profile();
        ASSERT_TRUE(impl.profile_task.valid());
        impl.profile_task.wait();
        impl.pump_profile_request();
    }
    bool shows(std::string_view text) {
        const ui::DrawList list = impl.player_profile_draw_list({800, 600});
        for (const ui::DrawCommand& command : list.commands())
            if (const auto* drawn = std::get_if<ui::TextDrawCommand>(&command))
                if (drawn->text == text) return true;
        return false;
    }
};

Impl::ProfileOutcome answer(const Impl::ProfileQuery& query, std::string name) {
    Impl::ProfileOutcome outcome;
    outcome.request = query.request;
    outcome.profile = Impl::ProfileRecord{std::move(name), {{1, {10, 0}}, {220, {4, 0}}}};
    outcome.resolved_account_id = 77;
    return outcome;
}

TEST(NativeFrontendProfile, EveryAnswerEndsTheLoadingAndOnlyAValidOneFillsTheScreen) {
    struct Case {
        const char* name;
        Impl::ProfileScoreRequest request;
        PlayerProfileMenuState state;
        std::string status;
    };
    const Case cases[] = {
        {"no score client", Impl::unavailable_profile_score_request, PlayerProfileMenuState::failed,
         "the score service is not available in this build"},
        {"refused data", [](const Impl::ProfileQuery& q) { return answer(q, ""); },
         PlayerProfileMenuState::failed, ""},
        {"thrown",
         [](const Impl::ProfileQuery&) -> Impl::ProfileOutcome {
             throw std::runtime_error("out of memory");
         },
         PlayerProfileMenuState::failed, "the profile could not be loaded: out of memory"},
        {"a profile", [](const Impl::ProfileQuery& q) { return answer(q, "Ann"); },
         PlayerProfileMenuState::ready, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileFrontend f;
        f.impl.profile_score_request = c.request;
        f.load();
        EXPECT_EQ(f.impl.profile_menu.state(), c.state);
        EXPECT_EQ(f.impl.status_message, c.status);
        EXPECT_FALSE(f.impl.profile_task.valid());
        if (c.state == PlayerProfileMenuState::failed) {
            EXPECT_TRUE(f.shows("PROFILE_NOT_FOUND"));
            continue;
        }
        EXPECT_EQ(f.impl.score_account_id, 77u) << "the next load skips the name search";
        EXPECT_TRUE(f.shows(literal_text(f.impl.localized_text("KILL_DEATH_RATIO") + ": 2.500")));
        EXPECT_TRUE(f.shows(literal_text("Ann")));
    }
}

TEST(NativeFrontendProfile, ARequestWhileOneRunsWaitsAndTheAchievementsOpenTheAccountPage) {
    ProfileFrontend f;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    f.impl.profile_score_request = [gate](const Impl::ProfileQuery& q) {
        gate.wait();
        return answer(q, "Ann");
    };
    f.impl.open_player_profile();
    f.impl.open_player_profile();  // the second waits for the first
    ASSERT_TRUE(f.impl.queued_profile_request);
    EXPECT_EQ(f.impl.queued_profile_request->generation,
              f.impl.profile_task_request.generation + 1);
    release.set_value();
    f.impl.profile_task.wait();
    f.impl.pump_profile_request();
    EXPECT_EQ(f.impl.profile_menu.state(), PlayerProfileMenuState::loading) << "an older answer";
    ASSERT_TRUE(f.impl.profile_task.valid());
    f.impl.profile_task.wait();
    f.impl.pump_profile_request();
    EXPECT_EQ(f.impl.profile_menu.state(), PlayerProfileMenuState::ready);

    const ui::DrawRect button = player_profile_classic_layout().achievements_button;
    const ui::Point centre{static_cast<std::int32_t>(button.x + button.width / 2),
                           static_cast<std::int32_t>(button.y + button.height / 2)};
    f.impl.handle_profile_click(centre);
    ASSERT_EQ(f.port.opened_urls.size(), 1u);
    EXPECT_EQ(f.port.opened_urls[0], web_page_address("/account"));
    EXPECT_TRUE(f.impl.last_error.empty());
    f.port.accept_urls = false;
    f.impl.handle_profile_click(centre);
    EXPECT_EQ(f.impl.last_error, "the achievements page could not be opened");
}

}  // namespace profile_test
}  // namespace
}  // namespace quarrion::frontend
