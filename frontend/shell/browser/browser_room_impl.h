#pragma once
// The browser room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through browser_room.h, whose notes tell what each function does.
#include "frontend/shell/browser/browser_room.h"

namespace quarrion::frontend {

class BrowserRoomImpl final : public BrowserRoom {
public:
    BrowserRoomImpl(BrowserServices services, BrowserPlaces places,
                    BrowserRefreshStarter start_browser_refresh);
    BrowserRoomImpl(const BrowserRoomImpl&) = delete;
    BrowserRoomImpl& operator=(const BrowserRoomImpl&) = delete;
    ~BrowserRoomImpl() override;

    BrowserRoomView view() const override;
    // The join screens: join match, the server browser, connect by address,
    // quick play and the custom-match list. Back steps to the screen below.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) const override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_text(FrontendScreen screen, std::string_view text) override;
    bool screen_key_down_late(FrontendScreen screen, const platform::WindowEvent& event) override;
    void screen_pointer_cancel(std::chrono::steady_clock::time_point now) override;
    void screen_entered(FrontendScreen screen) override;
    bool screen_types_on_entry(FrontendScreen screen) const override;
    void pump_server_browser_refresh() override;
    void note_drawn_choice() override;
    void stop_browser_refresh() override;
    void restore_server_region(std::uint8_t region) override;
    void set_mode_title_lookup(ServerBrowserModel::ModeTitleLookup lookup) override;
    void remember_joined_server(std::string identifier) override;
    void open_join_route(JoinMatchRoute route) override;
    void handle_server_browser_click(ui::Point point, std::uint32_t clicks) override;
    void cancel_pointers() override;
    void focus_direct_connect_input() override;
    bool direct_connect_input_focused() const override;
    void paste_direct_connect_text(std::string_view text) override;
    void erase_direct_connect_character() override;
    void submit_direct_connect() override;
    void show_direct_connect_error(std::string text) override;
    std::optional<LiveFavourite> live_favourite() const override;
    bool is_favorite_server(std::string_view identifier) const override;
    std::string live_server_name() const override;
    void set_live_favourite(bool favorite) override;
    void load_favourite_servers() override;
    void pump_quick_play_refresh() override;
    void stop_quick_play_refresh() override;

private:
    // The screens' draw lists; the browser's from its pointer, status and the
    // selected server's map picture, the browser's and quick play's with
    // their notices.
    ui::DrawList join_match_draw_list(ui::PixelExtent extent) const;
    ui::DrawList direct_connect_draw_list(ui::PixelExtent extent) const;
    ui::DrawList server_browser_draw_list(ui::PixelExtent extent) const;
    ui::DrawList quick_play_draw_list(ui::PixelExtent extent) const;
    ui::DrawList custom_match_draw_list(ui::PixelExtent extent) const;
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
    // The source and the chosen server this visit to the server browser has
    // said it draws.
    std::optional<ServerBrowserSource> source_said;
    std::string selection_said;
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
