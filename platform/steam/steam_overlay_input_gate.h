#pragma once
// Whether the Steam overlay is shown over the game: while it is, the overlay
// has the keyboard, the text and the pointer, and the game routes none of
// them. The frontend feeds it the runtime's overlay values every frame, and
// resets it while there is no ready runtime.
#include <cstdint>

namespace quarrion::platform {

enum class SteamOverlayInputEvent : std::uint8_t {
    none = 0,
    opened = 1,
    closed = 2,
    activated = 3,  // opened and closed again between two observations
};

class SteamOverlayInputGate {
public:
    bool open() const { return shown; }

    SteamOverlayInputEvent observe(bool overlay_active, std::uint64_t activations) {
        const std::uint64_t previous = seen_activations;
        seen_activations = activations;
        if (overlay_active) {
            if (shown) return SteamOverlayInputEvent::none;
            shown = true;
            return SteamOverlayInputEvent::opened;
        }
        if (shown) {
            shown = false;
            return SteamOverlayInputEvent::closed;
        }
        return previous < activations ? SteamOverlayInputEvent::activated
                                      : SteamOverlayInputEvent::none;
    }

    SteamOverlayInputEvent reset() {
        seen_activations = 0;
        if (!shown) return SteamOverlayInputEvent::none;
        shown = false;
        return SteamOverlayInputEvent::closed;
    }

private:
    std::uint64_t seen_activations = 0;
    bool shown = false;
};

}  // namespace quarrion::platform
