#pragma once
// The keys of the gameplay debug lab's screen: which key runs which of the
// lab's operations, and the words the screen's key panel shows for it. The
// screen's routing and its drawing read the same table.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quarrion::frontend {

enum class GameplayDebugOperation : std::uint8_t {
    previous_class,
    next_class,
    previous_tool,
    next_tool,
    equip_tool,
    zombie_preset,
    next_skin,
    toggle_team,
    next_channel,
    raise_channel,
    lower_channel,
    rotate_left,
    rotate_right,
    zoom_in,
    zoom_out,
    reload,
    restock_ammunition,
    restock_blocks,
    spend_block,
    spawn_class,
    spawn_all_classes,
    clear_models,
    next_mode,
    next_effect,
    replay_effect,
    corpse_effect,
    grave_effect,
    grenade_effect,
    rocket_effect,
    close,
};

struct GameplayDebugKey {
    std::uint32_t scancode = 0;
    std::string_view key;   // the key as the panel names it
    std::string_view help;  // what it does, as the panel says it
    GameplayDebugOperation operation = GameplayDebugOperation::close;
};

// In the panel's order; several keys may share a line's words.
std::span<const GameplayDebugKey> gameplay_debug_keys();

// The operation of a key, none for a key the lab does not use.
std::optional<GameplayDebugOperation> gameplay_debug_operation(std::uint32_t scancode);

}  // namespace quarrion::frontend
