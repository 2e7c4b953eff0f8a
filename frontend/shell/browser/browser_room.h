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
    platform::WindowPort& window;  // the clipboard an address is pasted from
    const FrontendText& text;
    const std::function<std::chrono::steady_clock::time_point()>& clock;
    const LiveMatchState& live_match;  // the running match's request and server
    InputRoom& input;
    LiveMatchRoom& live;
    SteamRoom& steam;
    SocialRoom& social;
};

class BrowserRoom : public ScreenRoom {
public:
    BrowserRoom(const BrowserRoom&) = delete;
    BrowserRoom& operator=(const BrowserRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (browser_room_impl.h, which only its sources include).
    static std::unique_ptr<BrowserRoom> make(BrowserServices services, BrowserPlaces places,
                                             BrowserRefreshStarter start_browser_refresh);
    virtual ~BrowserRoom() = default;

    virtual BrowserRoomView view() const = 0;

    // A server-list refresh's job and answer (browser_refresh.h).
    using BrowserRefreshJob = frontend::BrowserRefreshJob;
    using BrowserRefreshOutcome = frontend::BrowserRefreshOutcome;
    using BrowserRefreshStarter = frontend::BrowserRefreshStarter;

    // The server list's refreshes.
    static std::future<BrowserRefreshOutcome> start_browser_refresh_thread(BrowserRefreshJob job);
    static BrowserRefreshOutcome run_browser_refresh(const BrowserRefreshJob& job);
    virtual void pump_server_browser_refresh() = 0;
    // Logs the source and the chosen server the browser on screen shows,
    // once each a visit, for a log that asks which list or row a click met.
    virtual void note_drawn_choice() = 0;
    // Asks the running refresh to stop and forgets the queued one.
    virtual void stop_browser_refresh() = 0;
    // The region read from server_region.txt at start, shown by the browser.
    virtual void restore_server_region(std::uint8_t region) = 0;
    // Mode titles in the active language.
    virtual void set_mode_title_lookup(ServerBrowserModel::ModeTitleLookup lookup) = 0;
    // A server whose match world began loading: the browser lists it in
    // HISTORY for the rest of the run.
    virtual void remember_joined_server(std::string identifier) = 0;

    // The join-match screen and the server browser's pointer and wheel.
    virtual void open_join_route(JoinMatchRoute route) = 0;
    // A release on the server browser screen, at a point in whole design
    // units; clicks is 1 or 2.
    virtual void handle_server_browser_click(ui::Point point, std::uint32_t clicks) = 0;
    // Lets go of every join screen's pointer: a press, a hover.
    virtual void cancel_pointers() = 0;

    // Connect by address.
    virtual void focus_direct_connect_input() = 0;
    virtual bool direct_connect_input_focused() const = 0;
    virtual void paste_direct_connect_text(std::string_view text) = 0;
    virtual void erase_direct_connect_character() = 0;
    virtual void submit_direct_connect() = 0;
    // A join from the screen failed: its error line says why.
    virtual void show_direct_connect_error(std::string text) = 0;

    // Favourites: the current server as a favourite, over the live match
    // state, and the browser's.
    struct LiveFavourite {
        std::string identifier;
        std::string label;
    };
    virtual std::optional<LiveFavourite> live_favourite() const = 0;
    virtual bool is_favorite_server(std::string_view identifier) const = 0;
    virtual std::string live_server_name() const = 0;
    virtual void set_live_favourite(bool favorite) = 0;
    // The favourites file beside the settings, read once.
    virtual void load_favourite_servers() = 0;

    // The custom-match list: no lobby search stands behind it, so a refresh
    // ends at once with nothing found.

    // Quick play.
    virtual void pump_quick_play_refresh() = 0;
    // Asks the running search to stop; its answer is dropped.
    virtual void stop_quick_play_refresh() = 0;

protected:
    BrowserRoom() = default;
};

}  // namespace quarrion::frontend
