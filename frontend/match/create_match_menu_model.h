#pragma once
// The create-match menu's state as the frontend drains it: the hosted
// match's configuration, the open page, whether the lobby's running match
// can be joined, and the one-shot effects the pages queue. The pages' own
// input and drawing arrive with the lobby and match creation menus.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace quarrion::frontend {

struct CreateMatchConfiguration {
    std::uint16_t mode = 2;
    std::uint16_t retail_playlist = 9;
    std::uint16_t players = 12;
    std::uint16_t match_minutes = 15;
    std::uint16_t bots = 0;
    std::string bot_difficulty = "mixed";
    std::uint16_t server_port = 27015;
    std::string map = "AncientEgypt";
    std::map<std::string, std::string> rule_overrides;
    friend bool operator==(const CreateMatchConfiguration&,
                           const CreateMatchConfiguration&) = default;
};

// Pages 0 to 3; the page shell's screen id is 1000 plus the page.
enum class CreateMatchPage : std::uint8_t { setup = 0, rules = 1, maps = 2, lobby = 3 };

struct CreateMatchSoundEffect {
    std::uint8_t cue = 0;  // 0 confirm, 1 back, 2 scroll
};
struct CreateMatchPageChangedEffect {
    CreateMatchPage left = CreateMatchPage::setup;
    CreateMatchPage opened = CreateMatchPage::setup;
    bool opened_first_page = false;
};
struct CreateMatchConfigurationChangedEffect {
    CreateMatchConfiguration configuration;
};
// 0 back, 1 start the online lobby's match, 2 a local match, 3 join the
// lobby's running match.
struct CreateMatchRouteEffect {
    std::uint8_t route = 0;
    CreateMatchConfiguration configuration;
};
struct CreateMatchPlatformActionEffect {
    std::uint8_t action = 0;  // 0 invite friends
};
struct CreateMatchChatEffect {
    std::string text;
};
struct CreateMatchMemberEffect {
    std::uint64_t member_id = 0;
    std::uint8_t action = 0;
};

using CreateMatchEffect =
    std::variant<CreateMatchSoundEffect, CreateMatchPageChangedEffect,
                 CreateMatchConfigurationChangedEffect, CreateMatchRouteEffect,
                 CreateMatchPlatformActionEffect, CreateMatchChatEffect, CreateMatchMemberEffect>;

// What the current page draws; the frontend keeps one between frames.
struct CreateMatchMenuPresentation {
    CreateMatchPage page = CreateMatchPage::setup;
};

class CreateMatchMenuModel {
public:
    explicit CreateMatchMenuModel(CreateMatchConfiguration configuration = {})
        : current(std::move(configuration)) {}

    // A change of page queues a confirm sound, then the page change.
    void open_page(CreateMatchPage page);
    CreateMatchPage page() const { return current_page; }
    const CreateMatchConfiguration& configuration() const { return current; }
    CreateMatchMenuPresentation presentation() const { return {current_page}; }

    void set_match_join_available(bool available, bool in_progress);
    bool match_join_available() const { return join_available; }

    // The pages' input queues its answers here.
    void queue_effect(CreateMatchEffect effect) { effects.push_back(std::move(effect)); }
    std::vector<CreateMatchEffect> take_effects();

private:
    CreateMatchConfiguration current;
    CreateMatchPage current_page = CreateMatchPage::setup;
    bool join_available = false;
    bool join_in_progress = false;
    std::vector<CreateMatchEffect> effects;
};

}  // namespace quarrion::frontend
