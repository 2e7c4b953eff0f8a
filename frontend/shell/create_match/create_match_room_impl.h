#pragma once
// The create match room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through create_match_room.h, whose notes tell what each function does.
#include "frontend/shell/create_match/create_match_room.h"

namespace quarrion::frontend {

class CreateMatchRoomImpl final : public CreateMatchRoom {
public:
    explicit CreateMatchRoomImpl(CreateMatchServices services);
    CreateMatchRoomImpl(const CreateMatchRoomImpl&) = delete;
    CreateMatchRoomImpl& operator=(const CreateMatchRoomImpl&) = delete;
    ~CreateMatchRoomImpl() override;

    CreateMatchRoomView view() const override;
    // The create-match pages (mode, rules, maps, the lobby): the page shell
    // takes the pointer and the wheel, the model its keys and Back, and the
    // lobby chat its typing.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) const override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_text(FrontendScreen screen, std::string_view text) override;
    ScreenKey screen_key_down(FrontendScreen screen, const platform::WindowEvent& event) override;
    void screen_pointer_cancel(std::chrono::steady_clock::time_point now) override;
    bool screen_open(FrontendScreen screen, FrontendScreen from) override;
    bool screen_accepts_input(FrontendScreen screen) const override;
    std::optional<ui::ScreenId> screen_page(FrontendScreen screen) const override;
    void screen_event_done(std::optional<FrontendScreen> active) override;
    // Every page draws the one line under it.
    bool say_on_screen(FrontendScreen screen, std::string_view text) override;
    void prepare_create_match() override;
    void restart_create_match_pages() override;
    std::vector<CreateMatchCustomMap> scan_create_match_custom_maps() override;
    void rescan_create_match_custom_maps() override;
    void show_create_match_page(CreateMatchPage page) override;
    void consume_create_match_effects(std::optional<CreateMatchMenuPresentation> before) override;
    void carry_out_create_match_effect(const CreateMatchEffect& effect) override;
    void handle_create_match_route(const CreateMatchRouteEffect& route) override;
    void invite_friends() override;
    void start_match_on_this_computer(const CreateMatchConfiguration& configuration) override;
    void press_create_match_pointer(std::optional<ui::Point> pixels) override;
    void move_create_match_pointer(std::optional<ui::Point> pixels) override;
    void release_create_match_pointer(std::optional<ui::Point> pixels) override;
    void cancel_create_match_pointer() override;
    void scroll_create_match(std::int32_t steps) override;
    void handle_create_match_input(ui::InputEvent event) override;
    void type_create_match_chat(std::string_view text) override;
    void erase_create_match_chat_character() override;
    void send_create_match_chat() override;
    void end_create_match_chat() override;
    void show_lobby_host_authority(bool authority) override;
    void show_lobby_match_join(bool available, bool busy) override;
    void show_lobby_players(std::vector<CreateMatchPlayer> players) override;
    void show_lobby_chat(std::vector<CreateMatchChatLine> lines) override;
    void show_lobby_name(std::string name) override;
    void enable_lobby_member_management(bool enabled) override;
    void apply_lobby_configuration(CreateMatchConfiguration configuration) override;

private:
    // The frontend's services, and the other rooms through their functions.
    CreateMatchServices services_;

    CreateMatchMenuModel create_match_menu;
    FrontendShellModel create_match_pages;
    // A page's presentation kept across a page change; every restart of the
    // pages clears it.
    std::optional<CreateMatchMenuPresentation> create_match_presentation;
    ScreenNotice notice;
};

}  // namespace quarrion::frontend
