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
// Given at its making: the services it uses (IdentityServices: the
// configuration's player name and id it sets, the frontend's clock and the
// rooms it calls), its places (the state file, the CA file, the program
// folder) and the stand-in identity service, if any. A refused start of the
// native Steam client goes to the log; the sign-in form then offers no Steam
// button.
// Other rooms: the input room (set_text_input), the scores room
// (set_score_account_id), the inventory room (forget_inventory,
// load_inventory_for_new_account), the social room (ensure_social_client,
// sign_in_social, sign_out_social) and the Steam room (its runtime's user:
// steam_ready, steam_id, steam_persona_name).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frontend/screens/identity/identity_menu_model.h"
#include "frontend/shell/screen_room.h"
#include "network/online/emberline_identity_service.h"
#include "platform/steam/native_steam_client.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

class InputRoom;
class InventoryRoom;
class ScoresRoom;
class SocialRoom;
class SteamRoom;
struct IdentityRoomView;
struct NativeFrontendConfig;

// What the room uses of the frontend, valid while the room is.
struct IdentityServices {
    NativeFrontendConfig& config;         // the applied account's player name and id
    FrontendNavigationModel& navigation;  // the sign-in screen back on LOG OUT
    const std::function<std::chrono::steady_clock::time_point()>& clock;
    InputRoom& input;
    // The slots of the rooms made after this one, which name it; filled
    // before any call.
    const std::unique_ptr<InventoryRoom>& inventory;
    const std::unique_ptr<ScoresRoom>& scores;
    const std::unique_ptr<SocialRoom>& social;
    const std::unique_ptr<SteamRoom>& steam;
};

// Where the room keeps the account and finds its services, given at its
// making.
struct IdentityPlaces {
    std::filesystem::path state_path;  // the identity state file; empty: the desktop's place
    std::string ca_file;  // the CA file the service's HTTPS trusts; empty: the system's
    std::filesystem::path program_folder;  // where the native Steam client is looked for
};

class IdentityRoom : public ScreenRoom {
public:
    IdentityRoom(const IdentityRoom&) = delete;
    IdentityRoom& operator=(const IdentityRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (identity_room_impl.h, which only its sources include).
    static std::unique_ptr<IdentityRoom> make(
        IdentityServices services, IdentityPlaces places,
        std::shared_ptr<network::EmberlineIdentityService> stand_in);
    virtual ~IdentityRoom() = default;

    virtual IdentityRoomView view() const = 0;

    // The identity service (the stand-in handed in, or one made on the
    // places) and the account applied from it.
    virtual void create_identity_service() = 0;
    // The service as the other rooms hand it to their tasks; empty when the
    // client has no online identity.
    virtual std::shared_ptr<network::EmberlineIdentityService> service() const = 0;
    virtual bool has_online_session() const = 0;  // the service holds an online session
    // An account is applied (signed in, a guest or Steam's user).
    virtual bool account_ready() const = 0;
    // The account stored or Steam's user applied, or else the sign-in form
    // shown, with why online sign-in is unavailable when the start found so.
    virtual void begin_identity_bootstrap() = 0;
    // The sign-in form shows `message` as its error until the player types
    // or acts.
    virtual void show_sign_in_error(std::string message) = 0;
    virtual void apply_identity(const network::EmberlineAccount& account) = 0;
    // Forgets the account here whatever the service answered: the player
    // name, the score account, the inventory and the social client.
    virtual void sign_out_locally() = 0;
    // Before the logout runs: no account is ready, no return to the main menu
    // waits and the form is empty.
    virtual void prepare_sign_out() = 0;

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
    virtual void launch_identity_operation(IdentityOperation operation) = 0;
    // Whether the running operation's answer is in, waiting up to `within`
    // for it; false when none runs.
    virtual bool operation_answered(std::chrono::milliseconds within) const = 0;
    virtual void pump_identity_operation() = 0;
    virtual void submit_identity(IdentityAction action = IdentityAction::continue_to_menu) = 0;
    // The screen's return to the main menu once an account is applied.
    virtual bool main_menu_due() const = 0;
    virtual void main_menu_reached() = 0;

    // The sign-in screen's input.
    virtual IdentityPhase identity_phase() const = 0;
    virtual void type_identity_text(std::string_view text) = 0;
    virtual void erase_identity_character() = 0;
    virtual void focus_next_identity_field() = 0;
    virtual void press_identity_pointer(std::optional<ui::Point> point) = 0;
    virtual void move_identity_pointer(std::optional<ui::Point> point) = 0;
    virtual void release_identity_pointer(std::optional<ui::Point> point) = 0;
    virtual void cancel_pointers() = 0;

    // The native Steam client: made with the module, started with it, and
    // stopped first.
    virtual void create_steam_client() = 0;
    // A refused start says why in the log.
    virtual void start_steam_client() = 0;
    virtual void stop_steam_client() = 0;
    // The Steam user as an account, or none; no request is made for it.
    virtual std::optional<network::EmberlineAccount> steam_account() const = 0;
    virtual void sync_identity_steam_button() = 0;
    // The native client's join requests since the last call.
    virtual std::vector<platform::SteamJoinRequest> take_native_steam_join_events() = 0;

    // The upload of hosted match results: starts it when it is due.
    virtual void pump_hosted_results() = 0;
    // A hosted match ended: the upload is due within 2 s.
    virtual void hurry_hosted_results() = 0;
    // Asks the running upload to stop and waits for its worker.
    virtual void stop_hosted_results_upload() = 0;

protected:
    IdentityRoom() = default;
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
