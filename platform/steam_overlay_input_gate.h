#pragma once
// Whether the Steam overlay is shown over the game: while it is, the overlay
// has the keyboard, the text and the pointer, and the game routes none of
// them. The Steam integration opens and closes it; without a Steam runtime it
// stays closed.
namespace quarrion::platform {

class SteamOverlayInputGate {
public:
    bool open() const { return shown; }
    void set_overlay_shown(bool overlay_shown) { shown = overlay_shown; }

private:
    bool shown = false;
};

}  // namespace quarrion::platform
