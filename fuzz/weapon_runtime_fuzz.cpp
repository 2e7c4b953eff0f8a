// Drives a player inventory and its weapon runtime with arbitrary input
// sequences and checks the invariants callers rely on: action kinds the
// runtime may make, seeds in 1..255, ammunition within its capacities and a
// reload that never runs negative.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "world/gameplay/player_inventory.h"
#include "world/gameplay/weapon_catalog.h"

namespace {

// Calls abort itself instead of using assert, so the checks still run in builds that define
// NDEBUG.
void require(bool condition) {
    if (!condition) std::abort();
}

// Runs after each operation, on the actions that operation left behind and on the inventory as it
// then stands.
void check(const quarrion::world::PlayerInventory& inventory,
           std::span<const quarrion::world::WeaponAction> actions) {
    using quarrion::world::WeaponActionKind;
    for (const auto& action : actions) {
        // The comparison relies on enumerator order: placement_rejected and every kind declared
        // after it fail, so a new kind's position decides whether it is accepted here.
        require(static_cast<std::uint8_t>(action.kind) <
                static_cast<std::uint8_t>(WeaponActionKind::placement_rejected));
        require(action.seed >= 1);
        require(quarrion::world::find_weapon_definition(action.tool) != nullptr);
    }
    for (std::uint8_t tool : inventory.tools()) {
        // A tool for which ammo returns null has no counts to compare and is passed over.
        if (const auto* ammo = inventory.ammo(tool)) {
            require(ammo->clip <= ammo->clip_size);
            require(ammo->reserve <= ammo->reserve_capacity);
        }
    }
    require(inventory.runtime().reload_remaining() >= 0.0);
    require(inventory.blocks() <= inventory.block_capacity());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrion::world;
    // Four bytes set up the inventory. An input of exactly four bytes builds and spawns it but
    // runs no operation and no check.
    if (size < 4) return 0;
    // The first two bytes form one big-endian number: 0x12 and 0x34 give 0x1234.
    PlayerInventory inventory(static_cast<std::uint32_t>(data[0]) << 8 | data[1]);
    inventory.spawn_as(data[2] % 20, static_cast<PlayerLoadoutScope>(data[3] % 3));
    // Each operation takes two bytes, and an odd byte at the end is ignored: size 7 runs the pair
    // at 4 and 5 and leaves byte 6 unused.
    for (std::size_t i = 4; i + 1 < size; i += 2) {
        const std::uint8_t op = data[i];
        const std::uint8_t arg = data[i + 1];
        WeaponRuntime& runtime = inventory.runtime();
        switch (op % 12) {
            case 0:
                runtime.set_primary(arg & 1);
                break;
            case 1:
                runtime.set_secondary(arg & 1);
                break;
            case 2:
                runtime.set_custom(arg & 1);
                break;
            case 3:
                // The low four bits become four separate 0 or 1 values, lowest first: 0x0A gives
                // 0, 1, 0, 1.
                runtime.set_context({static_cast<std::uint8_t>(arg & 1),
                                     static_cast<std::uint8_t>(arg >> 1 & 1),
                                     static_cast<std::uint8_t>(arg >> 2 & 1),
                                     static_cast<std::uint8_t>(arg >> 3 & 1)});
                break;
            case 4:
                // The tool number is passed unreduced, so numbers outside the loadout are tried
                // too.
                inventory.select_tool(arg, static_cast<InventorySelectionOrigin>(arg % 4));
                break;
            case 5:
                // Shifts the byte to -128..127, so cycling goes both ways and includes a step of
                // zero.
                inventory.cycle(static_cast<int>(arg) - 128);
                break;
            case 6:
                runtime.request_reload();
                break;
            case 7:
                // Steps run from 0 to 4.25, so a zero-length tick is covered as well as long ones.
                inventory.tick(arg / 60.0);
                break;
            case 8:
                inventory.set_carried_pickup(arg % 20, arg & 0x80);
                break;
            case 9:
                if (arg & 1)
                    inventory.restock_ammunition();
                else
                    inventory.restock_from_ammo_crate();
                break;
            case 10:
                if (arg & 1)
                    runtime.cancel_interaction();
                else
                    runtime.on_unset();
                break;
            case 11:
                if (arg & 1)
                    inventory.spend_blocks(arg);
                else
                    inventory.add_blocks(arg);
                // Runs for odd and even arg alike, because the else above covers only add_blocks.
                inventory.cycle_selected_ugc_item_variant();
                break;
        }
        // Taking the actions after every operation ties a broken invariant to the step that caused
        // it.
        const auto actions = runtime.take_actions();
        check(inventory, actions);
    }
    return 0;
}
