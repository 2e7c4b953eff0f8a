#pragma once
// The ways into a match from the menus: the join-match screen, the server
// browser (its list, refreshes, region and favourites), connect by address,
// the custom-match list and quick play.
//
// Runs on the frontend thread. A server-list refresh and a quick-play search
// each run on a thread of their own (start_browser_refresh, by default
// start_browser_refresh_thread over run_browser_refresh): the list's HTTPS
// fetch, the LAN broadcast and the friends' servers, over the job's copies
// only; pump_server_browser_refresh and pump_quick_play_refresh take the
// answers here.
//
// The room's state is its own: the other rooms, the shell's routing and the
// screens' drawing change it through the named functions below and read it
// through view(). Each of its screens' notices is the room's own (the server
// browser's and quick play's, drawn on their screens, and the address
// screen's error line).
//
// It is made with the services it uses (BrowserServices): the screens'
// stack, the texts, the frontend's clock, the running match's state, and the
// rooms it calls: the input room (play_menu_sound, set_text_input), the live
// match room (begin_match_loading, live_match_running, its connection), the
// Steam room (its runtime's friend matches, request_uses_steam_tunnel) and the
// social room (its client's friends, the friends lobby menu's enter). The
// list's address, the LAN ports and the folder of its files are handed in as
// well (BrowserPlaces).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/screens/join/custom_match_menu_model.h"
#include "frontend/screens/join/direct_connect_menu_model.h"
#include "frontend/screens/join/favorite_server_store.h"
#include "frontend/screens/join/join_match_menu_model.h"
#include "frontend/screens/join/server_browser_model.h"
#include "frontend/screens/menus/quick_play_menu_model.h"
#include "frontend/shell/browser/browser_refresh.h"
#include "frontend/shell/screen_room.h"
#include "network/discovery/server_endpoint.h"
#include "platform/steam/steam_networking.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"

namespace quarrion::frontend {

class FrontendNavigationModel;
class FrontendText;
class InputRoom;
class LiveMatchRoom;
class SocialRoom;
class SteamRoom;
struct LiveMatchState;

// What the join screens draw from and the other rooms and the tests read:
// the room's state, read-only, valid while the room is.
struct BrowserRoomView {
    const JoinMatchMenuModel& join_match;
    const DirectConnectMenuModel& direct_connect;
    const QuickPlayMenuModel& quick_play;
    const ServerBrowserModel& server_browser;
    const CustomMatchMenuModel& custom_match;
    // The server browser's status line: a key or the found servers' count.
    const std::string& browser_status;
    // What the server browser's last click could not do (a star or a region
    // the file did not take); emptied when the player leaves the browser.
    const std::string& browser_notice;
    // Why quick play's START GAME could not start or its chosen server not
    // be joined; emptied when the player leaves quick play.
    const std::string& quick_play_notice;
    const FavoriteServerSet& favourites;
    // Why the last favourite change was not kept; empty when it was.
    const std::string& favourite_notice;
    const std::optional<std::uint8_t>& server_region;  // from server_region.txt
    // The servers whose match world began loading in this run: HISTORY.
    const std::set<std::string, std::less<>>& joined_servers;
    // The running server-list refresh and quick-play search.
    const std::future<BrowserRefreshOutcome>& browser_refresh;
    const std::future<BrowserRefreshOutcome>& quick_play_refresh;
};

// Where the room finds servers and keeps its files, given at its making.
struct BrowserPlaces {
    std::string server_list_url;
    std::string ca_file;  // the CA file the list's HTTPS fetch trusts; empty: the system's
    std::vector<std::uint16_t> lan_ports;
    bool lan_broadcast = true;
    std::filesystem::path folder;  // beside the settings: the favourites and the region
};

// What the room uses of the frontend, valid while the room is.
struct BrowserServices {
    FrontendNavigationModel& navigation;
    const FrontendText& text;
    const std::function<std::chrono::steady_clock::time_point()>& clock;
    const LiveMatchState& live_match;  // the running match's request and server
    InputRoom& input;
    LiveMatchRoom& live;
    SteamRoom& steam;
    SocialRoom& social;
};

class BrowserRoom final : public ScreenRoom {
public:
    // The server list's refreshes and quick play's searches start through
    // `start_browser_refresh` on the list and the ports of `places`.
    BrowserRoom(BrowserServices services, BrowserPlaces places,
                BrowserRefreshStarter start_browser_refresh);
    BrowserRoom(const BrowserRoom&) = delete;
    BrowserRoom& operator=(const BrowserRoom&) = delete;
    ~BrowserRoom();

    BrowserRoomView view() const;

    // The join screens: join match, the server browser, connect by address,
    // quick play and the custom-match list. Back steps to the screen below.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_text(FrontendScreen screen, std::string_view text) override;

    // A server-list refresh's job and answer (browser_refresh.h).
    using BrowserRefreshJob = frontend::BrowserRefreshJob;
    using BrowserRefreshOutcome = frontend::BrowserRefreshOutcome;
    using BrowserRefreshStarter = frontend::BrowserRefreshStarter;

    // The server list's refreshes.
    static std::future<BrowserRefreshOutcome> start_browser_refresh_thread(BrowserRefreshJob job);
    static BrowserRefreshOutcome run_browser_refresh(const BrowserRefreshJob& job);
    void pump_server_browser_refresh();
    // Asks the running refresh to stop and forgets the queued one.
    void stop_browser_refresh();
    // The region read from server_region.txt at start, shown by the browser.
    void restore_server_region(std::uint8_t region);
    // Mode titles in the active language.
    void set_mode_title_lookup(ServerBrowserModel::ModeTitleLookup lookup);
    // A server whose match world began loading: the browser lists it in
    // HISTORY for the rest of the run.
    void remember_joined_server(std::string identifier);

    // The join-match screen and the server browser's pointer and wheel.
    void open_join_route(JoinMatchRoute route);
    // A release on the server browser screen, at a point in whole design
    // units; clicks is 1 or 2.
    void handle_server_browser_click(ui::Point point, std::uint32_t clicks);
    // Lets go of every join screen's pointer: a press, a hover.
    void cancel_pointers();

    // Connect by address.
    void focus_direct_connect_input();
    bool direct_connect_input_focused() const;
    void paste_direct_connect_text(std::string_view text);
    void erase_direct_connect_character();
    void submit_direct_connect();
    // A join from the screen failed: its error line says why.
    void show_direct_connect_error(std::string text);

    // Favourites: the current server as a favourite, over the live match
    // state, and the browser's.
    struct LiveFavourite {
        std::string identifier;
        std::string label;
    };
    std::optional<LiveFavourite> live_favourite() const;
    bool is_favorite_server(std::string_view identifier) const;
    std::string live_server_name() const;
    void set_live_favourite(bool favorite);
    // The favourites file beside the settings, read once.
    void load_favourite_servers();

    // The custom-match list: no lobby search stands behind it, so a refresh
    // ends at once with nothing found.

    // Quick play.
    void pump_quick_play_refresh();
    // Asks the running search to stop; its answer is dropped.
    void stop_quick_play_refresh();

private:
    // The screens' draw lists; the browser's from its pointer, status and the
    // selected server's map picture, the browser's and quick play's with
    // their notices.
    ui::DrawList join_match_draw_list(ui::PixelExtent extent);
    ui::DrawList direct_connect_draw_list(ui::PixelExtent extent);
    ui::DrawList server_browser_draw_list(ui::PixelExtent extent);
    ui::DrawList quick_play_draw_list(ui::PixelExtent extent);
    ui::DrawList custom_match_draw_list(ui::PixelExtent extent);
    // Left and Right step the region tab while the tabs show.
    void handle_server_browser_input(ui::InputEvent event);
    void type_direct_connect_text(std::string_view text);
    // Quick play's answer to a click or a key: a search, a start, or leaving.
    void dispatch_quick_play_intent(std::optional<QuickPlayIntent> intent);
    void begin_quick_play_refresh(const QuickPlaySearchIntent& intent);
    void consume_quick_play_intent(const QuickPlayDirectStartIntent& intent);
    // A playlist start searches its playlist's matches.
    void search_quick_play_playlist();
    // Leaving the screen: the search stops, none waits, and the screen no
    // longer offers the network.
    void leave_quick_play();
    // Whether a release at the point hits a START GAME that quick play cannot
    // start.
    bool quick_play_start_refused_at(std::optional<ui::Point> point) const;
    // A click on a START GAME that quick play cannot start: why not.
    void explain_quick_play_start();
    void begin_server_browser_refresh();
    void launch_browser_refresh(ServerBrowserRefreshRequest request);
    void accept_browser_outcome(const BrowserRefreshOutcome& outcome);
    void save_server_region();
    // A region tab taken: saved beside the settings, and the list refreshed.
    void server_region_taken();
    void toggle_browser_favourite();
    FavoriteServerStore& ensure_favorite_servers();
    // Adds or removes one favourite and saves the set; what the file did not
    // take stays out of memory too, and its reason is favourite_notice.
    FavoriteChange change_favourite_server(std::string_view identifier, bool favourite);
    // The connect-by-address screen's answer: a join, a favourite or back.
    void consume_direct_connect(std::optional<DirectConnectAction> action);
    void consume_custom_match_intent(std::optional<CustomMatchIntent> intent);
    void launch_quick_play_refresh();
    // A refresh of the request over the places' list and ports.
    BrowserRefreshJob refresh_job(ServerBrowserRefreshRequest request, std::stop_token stop) const;
    // The notice of the browser or of quick play, said in the log too.
    void show_notice(std::string& notice, std::string text);

    BrowserServices services_;
    const BrowserPlaces places;

    JoinMatchMenuModel join_match_menu;
    DirectConnectMenuModel direct_connect_menu;
    QuickPlayMenuModel quick_play_menu{quick_play_seed};
    ServerBrowserModel server_browser;
    CustomMatchMenuModel custom_match_menu;
    std::string browser_status;
    std::string browser_notice;
    std::string quick_play_notice;
    std::future<BrowserRefreshOutcome> browser_refresh;
    std::unique_ptr<FavoriteServerStore> favorite_servers;
    FavoriteServerSet favorite_server_ids;
    // Why the last favourite change was not kept; empty when it was. The
    // address screen shows it as its error.
    std::string favourite_notice;
    std::optional<std::uint8_t> server_region;  // from server_region.txt, for the server browser
    std::optional<ui::Point> server_browser_pointer;  // canvas pixels
    bool server_browser_pressed = false;
    BrowserRefreshStarter start_browser_refresh;
    ServerBrowserRefreshRequest browser_refresh_request;                // the running refresh's
    std::stop_source browser_refresh_stop;                              // the running refresh's
    std::optional<ServerBrowserRefreshRequest> queued_browser_refresh;  // the newest asked for
    bool browser_shown = false;  // the browser was the active screen at the last pump
    // The Steam friends' joinable matches taken for the last Friends refresh.
    std::vector<platform::SteamFriendMatch> steam_friend_matches;
    // The servers whose match world began loading in this run: HISTORY.
    std::set<std::string, std::less<>> joined_servers;
    // The quick-play search asked for and the one running.
    std::optional<QuickPlaySearchIntent> quick_play_search;
    QuickPlaySearchIntent quick_play_refresh_for;
    std::future<BrowserRefreshOutcome> quick_play_refresh;
    std::stop_source quick_play_refresh_stop;  // the running search's
};

}  // namespace quarrion::frontend
