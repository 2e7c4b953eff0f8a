#pragma once
// The identity room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through identity_room.h, whose notes tell what each function does.
#include "frontend/shell/identity/identity_room.h"

namespace quarrion::frontend {

class IdentityRoomImpl final : public IdentityRoom {
public:
    IdentityRoomImpl(IdentityServices services, IdentityPlaces places,
                     std::shared_ptr<network::EmberlineIdentityService> stand_in);
    IdentityRoomImpl(const IdentityRoomImpl&) = delete;
    IdentityRoomImpl& operator=(const IdentityRoomImpl&) = delete;
    ~IdentityRoomImpl() override;

    IdentityRoomView view() const override;
    // The sign-in screen: its fields and buttons take the pointer and the
    // typing, Next steps to the next field and Activate signs in; Back has
    // nowhere to go from it.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) const override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_text(FrontendScreen screen, std::string_view text) override;
    ScreenKey screen_key_down(FrontendScreen screen, const platform::WindowEvent& event) override;
    void screen_pointer_cancel(std::chrono::steady_clock::time_point now) override;
    bool screen_open(FrontendScreen screen, FrontendScreen from) override;
    void create_identity_service() override;
    std::shared_ptr<network::EmberlineIdentityService> service() const override;
    bool has_online_session() const override;  // the service holds an online session
    bool account_ready() const override;
    void begin_identity_bootstrap() override;
    void show_sign_in_error(std::string message) override;
    void apply_identity(const network::EmberlineAccount& account) override;
    void sign_out_locally() override;
    void prepare_sign_out() override;
    void launch_identity_operation(IdentityOperation operation) override;
    bool operation_answered(std::chrono::milliseconds within) const override;
    void pump_identity_operation() override;
    void submit_identity(IdentityAction action = IdentityAction::continue_to_menu) override;
    bool main_menu_due() const override;
    void main_menu_reached() override;
    IdentityPhase identity_phase() const override;
    void type_identity_text(std::string_view text) override;
    void erase_identity_character() override;
    void focus_next_identity_field() override;
    void press_identity_pointer(std::optional<ui::Point> point) override;
    void move_identity_pointer(std::optional<ui::Point> point) override;
    void release_identity_pointer(std::optional<ui::Point> point) override;
    void cancel_pointers() override;
    void create_steam_client() override;
    void start_steam_client() override;
    void stop_steam_client() override;
    std::optional<network::EmberlineAccount> steam_account() const override;
    void sync_identity_steam_button() override;
    std::vector<platform::SteamJoinRequest> take_native_steam_join_events() override;
    void pump_hosted_results() override;
    void hurry_hosted_results() override;
    void stop_hosted_results_upload() override;

private:
    // The frontend's services, and the other rooms through their functions.
    IdentityServices services_;
    const IdentityPlaces places;
    // The stand-in handed in, until create_identity_service takes it.
    std::shared_ptr<network::EmberlineIdentityService> stand_in_service;

    IdentityMenuModel identity_menu;
    std::shared_ptr<network::EmberlineIdentityService> identity_service;
    std::unique_ptr<platform::NativeSteamClient> steam_client;
    bool identity_ready = false;
    bool return_to_main_menu_pending = false;
    // The recovery code on screen is of an account whose session could not
    // be saved: CONTINUE goes back to the sign-in form.
    bool unsaved_registration = false;
    // The sign-in screen's running operation.
    IdentityOperation identity_operation = IdentityOperation::none;
    std::future<network::EmberlineAuthResult> identity_task;
    // The upload of hosted match results: one worker at a time, due at most
    // every 30 s and soon after a hosted match ends.
    struct HostedResultsUpload {
        std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
        std::chrono::steady_clock::time_point next_at{};
        std::jthread worker;
    };
    HostedResultsUpload hosted_results;
    // The native Steam client's last seen state.
    std::uint8_t native_steam_state = 0;  // 0 unavailable, 1 starting, 2 ready, 3 retrying
    bool native_steam_failed = false;     // a start failed: "starting" no longer connects
    // Why the identity service was refused at the start; the sign-in form
    // shows it once.
    std::string start_notice;
};

}  // namespace quarrion::frontend
