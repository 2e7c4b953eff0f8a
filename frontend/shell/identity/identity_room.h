#pragma once
// The player's identity: the sign-in screen, the identity service and the
// account applied from it (player name, score account, inventory and social
// client follow it), the native Steam client and the upload of hosted match
// results.
//
// The room's state is its own: the shell, the other rooms and the tests read
// it through view() and the named readers, and change it through the named
// functions below.
//
// Runs on the frontend thread. The sign-in screen's operations (refresh,
// login, register, guest, logout) run one at a time on a std::async thread
// against the identity service; pump_identity_operation takes the answer
// here. The hosted results upload runs on its own worker (a std::jthread
// calling the service's flush_hosted_results), one at a time;
// stop_hosted_results_upload asks it to stop and joins it.
//
// Given at its making: its places (the state file, the CA file, the program
// folder) and the stand-in identity service, if any.
// Services: shell.config (player name and id), shell.status_message
// (a refused start of the native Steam client) and shell.now.
// Other rooms: the input room (set_text_input), the scores room
// (set_score_account_id), the inventory room (forget_inventory,
// load_inventory_for_new_account), the social room (ensure_social_client,
// sign_in_social, sign_out_social) and the Steam room (its runtime's user:
// steam_ready, steam_id, steam_persona_name).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frontend/screens/identity/identity_menu_model.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/screen_room.h"
#include "network/online/emberline_identity_service.h"
#include "platform/steam/native_steam_client.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

struct IdentityRoomView;

// Where the room keeps the account and finds its services, given at its
// making.
struct IdentityPlaces {
    std::filesystem::path state_path;  // the identity state file; empty: the desktop's place
    std::string ca_file;  // the CA file the service's HTTPS trusts; empty: the system's
    std::filesystem::path program_folder;  // where the native Steam client is looked for
};

class IdentityRoom final : public ScreenRoom {
public:
    // `stand_in` is the identity service, with whatever session it holds, in
    // place of the one the room makes on `places`; null: the room makes it.
    IdentityRoom(NativeFrontendModule::Impl& shell, IdentityPlaces places,
                 std::shared_ptr<network::EmberlineIdentityService> stand_in);
    IdentityRoom(const IdentityRoom&) = delete;
    IdentityRoom& operator=(const IdentityRoom&) = delete;
    ~IdentityRoom();

    IdentityRoomView view() const;

    // The sign-in screen: its fields and buttons take the pointer and the
    // typing, Next steps to the next field and Activate signs in; Back has
    // nowhere to go from it.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_text(FrontendScreen screen, std::string_view text) override;

    // The identity service (the stand-in handed in, or one made on the
    // places) and the account applied from it.
    void create_identity_service();
    // The service as the other rooms hand it to their tasks; empty when the
    // client has no online identity.
    std::shared_ptr<network::EmberlineIdentityService> service() const;
    bool has_online_session() const;  // the service holds an online session
    // An account is applied (signed in, a guest or Steam's user).
    bool account_ready() const;
    // The account stored or Steam's user applied, or else the sign-in form
    // shown, with why online sign-in is unavailable when the start found so.
    void begin_identity_bootstrap();
    // The sign-in form shows `message` as its error until the player types
    // or acts.
    void show_sign_in_error(std::string message);
    void apply_identity(const network::EmberlineAccount& account);
    // Forgets the account here whatever the service answered: the player
    // name, the score account, the inventory and the social client.
    void sign_out_locally();
    // Before the logout runs: no account is ready, no return to the main menu
    // waits and the form is empty.
    void prepare_sign_out();

    // The sign-in screen's operations against the identity service: one task
    // at a time, its answer taken by pump_identity_operation.
    enum class IdentityOperation : std::uint8_t {
        none = 0,
        refresh = 1,
        login = 2,
        register_account = 3,
        guest = 4,
        logout = 5,
    };
    void launch_identity_operation(IdentityOperation operation);
    // Whether the running operation's answer is in, waiting up to `within`
    // for it; false when none runs.
    bool operation_answered(std::chrono::milliseconds within) const;
    void pump_identity_operation();
    void submit_identity(IdentityAction action = IdentityAction::continue_to_menu);
    // The screen's return to the main menu once an account is applied.
    bool main_menu_due() const;
    void main_menu_reached();

    // The sign-in screen's input.
    IdentityPhase identity_phase() const;
    void type_identity_text(std::string_view text);
    void erase_identity_character();
    void focus_next_identity_field();
    void press_identity_pointer(std::optional<ui::Point> point);
    void move_identity_pointer(std::optional<ui::Point> point);
    void release_identity_pointer(std::optional<ui::Point> point);
    void cancel_pointers();

    // The native Steam client: made with the module, started with it, and
    // stopped first.
    void create_steam_client();
    // A refused start says why in the status message.
    void start_steam_client();
    void stop_steam_client();
    // The Steam user as an account, or none; no request is made for it.
    std::optional<network::EmberlineAccount> steam_account() const;
    void sync_identity_steam_button();
    // The native client's join requests since the last call.
    std::vector<platform::SteamJoinRequest> take_native_steam_join_events();

    // The upload of hosted match results: starts it when it is due.
    void pump_hosted_results();
    // A hosted match ended: the upload is due within 2 s.
    void hurry_hosted_results();
    // Asks the running upload to stop and waits for its worker.
    void stop_hosted_results_upload();

private:
    // The frontend's services, and the other rooms through their functions.
    NativeFrontendModule::Impl& shell;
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

// What the sign-in screen draws from and the shell, the other rooms and the
// tests read: the room's state, read-only, valid while the room is.
struct IdentityRoomView {
    const IdentityMenuModel& menu;
    // The sign-in screen's running operation; none when idle.
    IdentityRoom::IdentityOperation operation;
    // An account is applied; the return to the main menu waits.
    bool account_ready;
    bool main_menu_due;
    // An upload of hosted match results runs.
    bool hosted_results_uploading;
};

}  // namespace quarrion::frontend
