/*
 * One constant table drives the lab's keyboard: each row ties a key's usage id to its name, its
 * help words and an operation. The panel walks the whole table in order through
 * gameplay_debug_keys, while gameplay_debug_operation searches it for one pressed key. Both read
 * the same rows, so a row added here is drawn and answered without further wiring, provided the
 * array's written size of 30 grows with it.
 */
#include "frontend/screens/debug_lab/gameplay_debug_keys.h"

#include <algorithm>
#include <array>

namespace quarrion::frontend {

namespace {

using LabOp = GameplayDebugOperation;

// USB usage ids, as the window reports keys.
constexpr std::array<GameplayDebugKey, 30> lab_keys{{
    {80, "LEFT", "CLASS", LabOp::previous_class},
    {79, "RIGHT", "CLASS", LabOp::next_class},
    {82, "UP", "TOOL", LabOp::previous_tool},
    {81, "DOWN", "TOOL", LabOp::next_tool},
    {40, "ENTER", "EQUIP TOOL", LabOp::equip_tool},
    {19, "P", "ZOMBIE HAND PRESET", LabOp::zombie_preset},
    {14, "K", "UI SKIN", LabOp::next_skin},
    {23, "T", "TEAM COLOUR", LabOp::toggle_team},
    {6, "C", "RGB CHANNEL", LabOp::next_channel},
    {45, "-", "CHANNEL VALUE", LabOp::lower_channel},
    {46, "=", "CHANNEL VALUE", LabOp::raise_channel},
    {20, "Q", "ROTATE", LabOp::rotate_left},
    {8, "E", "ROTATE", LabOp::rotate_right},
    {29, "Z", "ZOOM", LabOp::zoom_in},
    {27, "X", "ZOOM", LabOp::zoom_out},
    {21, "R", "RELOAD", LabOp::reload},
    {4, "A", "RESTOCK AMMUNITION", LabOp::restock_ammunition},
    {5, "B", "RESTOCK BLOCKS", LabOp::restock_blocks},
    {17, "N", "SPEND A BLOCK", LabOp::spend_block},
    {30, "1", "SPAWN CLASS MODEL", LabOp::spawn_class},
    {31, "2", "SPAWN ALL CLASSES", LabOp::spawn_all_classes},
    {32, "3", "CLEAR MODELS", LabOp::clear_models},
    {16, "M", "INSPECTION MODE", LabOp::next_mode},
    {25, "V", "NEXT EFFECT", LabOp::next_effect},
    {44, "SPACE", "REPLAY EFFECT", LabOp::replay_effect},
    {34, "5", "PLAYER DEATH", LabOp::corpse_effect},
    {35, "6", "GRAVE DISPLAY", LabOp::grave_effect},
    {36, "7", "GRENADE IMPACT", LabOp::grenade_effect},
    {37, "8", "ROCKET IMPACT", LabOp::rocket_effect},
    {41, "ESC", "CLOSE THE LAB", LabOp::close},
}};

}  // namespace

// The row order matters to the reader: append_lab_keys joins neighbouring rows with equal help
// words, so LEFT and RIGHT must stay side by side to share the CLASS line.
std::span<const GameplayDebugKey> gameplay_debug_keys() {
    return lab_keys;
}

std::optional<GameplayDebugOperation> gameplay_debug_operation(std::uint32_t scancode) {
    // The first row with the scancode wins, so a second row with the same id would be drawn but
    // never run. Scancode 79, for instance, stops at the second row and gives next_class.
    const auto found =
        std::find_if(lab_keys.begin(), lab_keys.end(),
                     [&](const GameplayDebugKey& key) { return key.scancode == scancode; });
    if (found == lab_keys.end()) return std::nullopt;
    return found->operation;
}

}  // namespace quarrion::frontend
