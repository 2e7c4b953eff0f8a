// The join screens as the shell meets them: each one's draw list, pointer,
// wheel, menu input and typed text.
#include <array>
#include <memory>
#include <utility>

#include "frontend/input/key_chords.h"
#include "frontend/shell/browser/browser_room_impl.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/shell_types.h"

namespace quarrion::frontend {

namespace {

// The switches below name the first four screens and treat the custom-match list as their default.
// A screen added here without its own case would be drawn and handled as the custom-match list.
constexpr std::array browser_screens{FrontendScreen::JoinMatch, FrontendScreen::ServerBrowser,
                                     FrontendScreen::DirectConnect, FrontendScreen::PublicMatch,
                                     FrontendScreen::CustomMatch};

// Only the press counts; a Back event in another phase goes on to the screen's own handling.
bool back_press(ui::InputEvent event) {
    return event.kind == ui::InputEventKind::Back && event.phase == ui::InputPhase::Press;
}

}  // namespace

std::unique_ptr<BrowserRoom> BrowserRoom::make(BrowserServices services, BrowserPlaces places,
                                               BrowserRefreshStarter start_browser_refresh) {
    return std::make_unique<BrowserRoomImpl>(std::move(services), std::move(places),
                                             std::move(start_browser_refresh));
}

// The services are a struct of references, so the copy still points at the shell's objects, which
// must outlive the room. In the initialisers the name outside the parentheses is the member, the
// one inside the parameter.
BrowserRoomImpl::BrowserRoomImpl(BrowserServices services, BrowserPlaces places,
                                 BrowserRefreshStarter start_browser_refresh)
    : services_(services),
      places(std::move(places)),
      start_browser_refresh(std::move(start_browser_refresh)) {}
BrowserRoomImpl::~BrowserRoomImpl() = default;

// The span points at a constant with static storage, so it stays valid however long the caller
// keeps it.
std::span<const FrontendScreen> BrowserRoomImpl::owned_screens() const {
    return browser_screens;
}

ui::DrawList BrowserRoomImpl::screen_draw_list(FrontendScreen screen,
                                               ui::PixelExtent extent) const {
    switch (screen) {
        case FrontendScreen::JoinMatch:
            return join_match_draw_list(extent);
        case FrontendScreen::ServerBrowser:
            return server_browser_draw_list(extent);
        case FrontendScreen::DirectConnect:
            return direct_connect_draw_list(extent);
        case FrontendScreen::PublicMatch:
            return quick_play_draw_list(extent);
        default:
            return custom_match_draw_list(extent);
    }
}

void BrowserRoomImpl::screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) {
    switch (screen) {
        case FrontendScreen::JoinMatch:
            join_match_menu.pointer_press(pointer.point);
            return;
        case FrontendScreen::ServerBrowser:
            // The browser keeps its pointer here in canvas pixels, while the other screens hand
            // the point to their menu model. The press only marks the state; the click is acted on
            // at the release.
            server_browser_pointer = pointer.pixels;
            // A press without a pixel position does not count as pressed.
            server_browser_pressed = pointer.pixels.has_value();
            return;
        case FrontendScreen::DirectConnect:
            direct_connect_menu.pointer_press(pointer.point);
            return;
        case FrontendScreen::PublicMatch:
            quick_play_menu.pointer_press(pointer.point);
            return;
        default:
            custom_match_menu.pointer_press(pointer.point);
            return;
    }
}

void BrowserRoomImpl::screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) {
    switch (screen) {
        case FrontendScreen::JoinMatch:
            join_match_menu.pointer_move(pointer.point);
            return;
        case FrontendScreen::ServerBrowser:
            // May become empty when the pointer has no pixel position; the pressed mark is left as
            // it was until the release or a new press.
            server_browser_pointer = pointer.pixels;
            return;
        case FrontendScreen::DirectConnect:
            direct_connect_menu.pointer_move(pointer.point);
            return;
        case FrontendScreen::PublicMatch:
            quick_play_menu.pointer_move(pointer.point);
            return;
        default:
            custom_match_menu.pointer_move(pointer.point);
            return;
    }
}

void BrowserRoomImpl::screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                             std::uint8_t clicks) {
    switch (screen) {
        case FrontendScreen::JoinMatch:
            if (const std::optional<JoinMatchRoute> route =
                    join_match_menu.pointer_release(pointer.point))
                open_join_route(*route);
            return;
        case FrontendScreen::ServerBrowser:
            // A release without a position clicks nothing, yet the pressed mark is cleared either
            // way, so it cannot outlast the press.
            if (pointer.pixels) handle_server_browser_click(*pointer.pixels, clicks);
            server_browser_pressed = false;
            return;
        case FrontendScreen::DirectConnect:
            consume_direct_connect(direct_connect_menu.pointer_release(pointer.point));
            return;
        case FrontendScreen::PublicMatch: {
            // Asked before the release reaches the menu, since handling it may change what the
            // button shows. The reason is given after the dispatch, so it tells the search state
            // as the click left it.
            const bool start_refused = quick_play_start_refused_at(pointer.point);
            dispatch_quick_play_intent(quick_play_menu.pointer_release(pointer.point));
            if (start_refused) explain_quick_play_start();
            return;
        }
        default:
            consume_custom_match_intent(custom_match_menu.pointer_release(pointer.point));
            return;
    }
}

// The wheel's sign is turned round for the lists: 2 steps scroll the rows by -2. The pointer's
// position plays no part, and screens without a list return before the sound.
void BrowserRoomImpl::screen_wheel(FrontendScreen screen, ui::Point, std::int32_t steps) {
    if (screen == FrontendScreen::ServerBrowser)
        server_browser.scroll_rows(-steps);
    else if (screen == FrontendScreen::CustomMatch)
        custom_match_menu.scroll_rows(-steps);
    else
        return;
    services_.input.play_menu_sound(menu_sound::scroll);
}

// False leaves the event to the caller, which is how Back gets past this room. Every other event
// is reported as taken, even when the screen made nothing of it.
bool BrowserRoomImpl::screen_input(FrontendScreen screen, ui::InputEvent event) {
    // Back steps to the screen below on every join screen.
    if (back_press(event)) return false;
    switch (screen) {
        case FrontendScreen::JoinMatch:
            if (const std::optional<JoinMatchRoute> route = join_match_menu.handle(event))
                open_join_route(*route);
            return true;
        case FrontendScreen::ServerBrowser:
            handle_server_browser_input(event);
            return true;
        case FrontendScreen::DirectConnect:
            // Activate is the only menu input this screen acts on, in any phase but the release,
            // so that one press and its release do not submit twice.
            if (event.phase != ui::InputPhase::Release &&
                event.kind == ui::InputEventKind::Activate)
                submit_direct_connect();
            return true;
        case FrontendScreen::PublicMatch:
            dispatch_quick_play_intent(quick_play_menu.handle(event));
            return true;
        default:
            consume_custom_match_intent(custom_match_menu.handle(event));
            return true;
    }
}

// Typed text reaches the address screen alone; on the other join screens it is ignored.
void BrowserRoomImpl::screen_text(FrontendScreen screen, std::string_view text) {
    if (screen == FrontendScreen::DirectConnect) type_direct_connect_text(text);
}

// The common end of quick play's clicks and menu inputs, which both give an optional intent; an
// empty one means there is nothing to do. The last branch takes whatever the earlier ones did not,
// so a new kind of intent needs its own branch before it or it would leave the screen.
void BrowserRoomImpl::dispatch_quick_play_intent(std::optional<QuickPlayIntent> intent) {
    if (!intent) return;
    if (const auto* search = std::get_if<QuickPlaySearchIntent>(&*intent)) {
        begin_quick_play_refresh(*search);
        // Of the three intents that stay on the screen or start a match, only the direct search
        // plays a sound here.
        services_.input.play_menu_sound(menu_sound::confirm);
    } else if (const auto* start = std::get_if<QuickPlayDirectStartIntent>(&*intent)) {
        consume_quick_play_intent(*start);
    } else if (std::holds_alternative<QuickPlayPlaylistStartIntent>(*intent)) {
        search_quick_play_playlist();
    } else {
        // Leaving stops a search still running; its answer is dropped.
        leave_quick_play();
        // The sound follows the pop, so it is heard only if a screen was really left.
        if (services_.navigation.pop()) services_.input.play_menu_sound(menu_sound::back);
    }
}

// The address field has every key but Escape: Backspace erases, Enter
// connects, Ctrl+V pastes into the focused field.
bool BrowserRoomImpl::screen_key_down_late(FrontendScreen screen,
                                           const platform::WindowEvent& event) {
    const std::uint32_t code = event.scancode;
    // False lets Escape go on to other handling, so the player can still leave while the field
    // takes the keys.
    if (screen != FrontendScreen::DirectConnect || code == scancode::escape) return false;
    // Tells a new press from a key held down: a held Backspace goes on erasing, while Enter and
    // paste act once for each press.
    const bool first = !event.repeat;
    if (code == scancode::backspace) {
        erase_direct_connect_character();
    } else if (first && key_chord::enter(code)) {
        submit_direct_connect();
    } else if (first && code == scancode::v && key_chord::held(event.modifiers, key_chord::ctrl) &&
               !key_chord::held(event.modifiers, key_chord::alt) &&
               direct_connect_input_focused()) {
        // Reached only with Ctrl and without Alt, because AltGr is reported as Ctrl+Alt on some
        // keyboard layouts and should type a character, not paste. The clipboard is read only once
        // the field is known to have the focus.
        paste_direct_connect_text(services_.window.clipboard_text());
    }
    // Keys that did nothing above are taken too, so a letter typed into the address cannot also
    // act as a shortcut.
    return true;
}

// The time is not needed, as letting go of the pointers does not depend on when it happens.
void BrowserRoomImpl::screen_pointer_cancel(std::chrono::steady_clock::time_point) {
    cancel_pointers();
}

// Goes together with screen_types_on_entry, which names the same screen: the field has the focus
// as soon as typing begins. A second screen with a text field would need both.
void BrowserRoomImpl::screen_entered(FrontendScreen screen) {
    if (screen == FrontendScreen::DirectConnect) focus_direct_connect_input();
}

bool BrowserRoomImpl::screen_types_on_entry(FrontendScreen screen) const {
    return screen == FrontendScreen::DirectConnect;
}

}  // namespace quarrion::frontend
