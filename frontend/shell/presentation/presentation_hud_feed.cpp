// What the in-match HUD is told each tick about the local session: the
// toolbar (a window of ten slots in the weapon sandbox), health, score,
// blocks and the held tool's ammunition.
#include <string>

#include <algorithm>

#include "frontend/hud/retail_hud_rules.h"
#include "frontend/hud/retail_template.h"
#include "frontend/localization/localization_catalog.h"
#include "frontend/presentation/view_model/hud_toolbar_window.h"
#include "frontend/presentation/view_model/placement_queries.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/presentation/presentation_room_impl.h"
#include "frontend/shell/settings/settings_key_names.h"
#include "frontend/ui_text/frontend_text.h"
#include "network/protocol168/packets/roster.h"
#include "platform/window_port.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/motion/block_placement.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// Scale given to a toolbar icon, the same for slots with and without a weapon.
constexpr double tool_icon_size = 330.0;
constexpr const char* block_icon = "png/ui/weapons/block.png";

// Players of this class are not shown a personal score, even when the server switches the score
// display on.
constexpr std::uint8_t map_builder_class = 13;
constexpr double vip_instruction_seconds = 4.0;
// A placement hint is shown for one tick at a time: it stays while it is
// refreshed.
constexpr double placement_hint_seconds = 1.0 / 30.0;

// The server's InitialInfo switches the HUD follows in a live match. The
// intel and jetpack-recharge switches have no decoded byte yet and stay off.
struct LiveHudFlags {
    bool palette = false;
    bool map_editing = false;
    bool health_display = false;
    bool score_display = false;
    bool intel_rule = false;
    bool jetpack_recharge = false;
};

// Copies only the switches the server's packet supplies; the others keep their default of false.
// The result matters in a live match alone, since the feed tests for one before using a flag.
LiveHudFlags live_hud_flags(const network::Protocol168InitialInfo& info) {
    LiveHudFlags flags;
    flags.palette = EditorRoom::live_palette_permitted(info);
    flags.map_editing = info.ugc_role != 0;
    flags.health_display = info.numeric_health_visible;
    flags.score_display = info.player_score_visible;
    return flags;
}

}  // namespace

// Fills the toolbar from the session's inventory. The weapon sandbox shows a window around the
// selected slot, other sessions show the whole inventory, and without a session the toolbar is
// hidden.
void PresentationRoomImpl::feed_hud_inventory() {
    HudRoom& hud = services_.hud;
    if (!services_.world) {
        hud.show_toolbar({}, std::nullopt, false);
        return;
    }
    const world::RetailInventory& inventory = services_.world->inventory();
    const std::span<const world::InventorySlot> slots = inventory.slots();
    const std::optional<std::uint8_t> local = presented_local_player();
    // Can be null: offline there is no local id, and in a match the roster may not hold the player
    // yet.
    const network::RemotePlayerReplica* own =
        local ? services_.live_match.roster.player(*local) : nullptr;
    // Team 3 takes the second team's icons. A missing roster entry or another team number falls
    // back to the first team's.
    const bool first_team = !(own && own->team == 3);
    // Written over the slots built last, so that their strings keep their
    // storage.
    std::vector<GameHudInventorySlot>& shown = hud_slots;
    std::size_t count = 0;
    // Reuses the slot at the running count and grows the vector only past its end. The count has
    // to start at 0 on each feed.
    const auto slot_of = [&](std::size_t i, std::string_view label) {
        if (count == shown.size()) shown.emplace_back();
        GameHudInventorySlot& slot = shown[count++];
        slot.key_label.assign(label);
        // A reused slot still holds the last tick's values, so its fields are set again, and the
        // icon is cleared in case the source has none.
        slot.blueprint = false;
        slot.icon_scale = tool_icon_size;
        slot.icon.clear();
        const world::InventorySlot& source = slots[i];
        // A slot that is not a tool, or a tool without a definition, keeps its place in the bar
        // with an empty icon. Dropping it would shift the slots behind it and break the selected
        // index.
        if (source.kind == world::inventory_slot_kind::tool)
            if (const world::WeaponDefinition* definition =
                    world::find_weapon_definition(source.tool_id))
                services_.inventory->assign_cosmetic_weapon_icon(slot.icon, source.tool_id,
                                                                 definition->hud_icon, first_team);
    };
    if (!services_.world->weapon_sandbox_enabled()) {
        for (std::size_t i = 0; i < slots.size(); ++i)
            slot_of(i, std::to_string(i + 1));
        // Cuts off leftovers: if the last tick filled six slots and this one four, the last two
        // would otherwise still be shown.
        shown.resize(count);
        hud.show_toolbar(shown, inventory.selected_index(), inventory.toolbar_visible());
        return;
    }
    // The window gives the first slot, the count and the selection to show. The selection passed
    // on below is the window's, not the inventory's index.
    const HudToolbarWindow window_slots =
        hud_toolbar_window(slots.size(), inventory.selected_index());
    // The label is made from the slot's index in the whole inventory, so it belongs to the slot
    // and not to its place in the window.
    for (std::size_t i = window_slots.first; i < window_slots.first + window_slots.count; ++i)
        slot_of(i, hud_toolbar_label(i));
    shown.resize(count);
    hud.show_toolbar(shown, window_slots.selected, inventory.toolbar_visible());
}

// Decides whether the crosshair shows and how wide it is. No session, no held tool or an unknown
// tool hides it.
void PresentationRoomImpl::feed_hud_crosshair() {
    const std::optional<std::uint8_t> tool =
        services_.world ? services_.world->selected_tool_id() : std::nullopt;
    const world::WeaponDefinition* definition =
        tool ? world::find_weapon_definition(*tool) : nullptr;
    if (!definition) {
        services_.hud.show_crosshair(false, 0.0, false);
        return;
    }
    // Whether the held tool could act now. The block sucker always can, tools 29 and 48 need
    // blocks or the unlimited rule, and the rest go by their ammunition.
    bool usable = true;
    // Null when the tool has no ammunition record, and the tool then counts as usable. A gun with
    // clips of 30 and an empty clip does not, whereas a tool with no clip, no alternative clip and
    // no use of ammunition does.
    const world::WeaponAmmo* ammo = services_.world->selected_ammo();
    if (definition->category == world::weapon_category::block_sucker)
        usable = true;
    else if (*tool == 29 || *tool == 48)
        usable = services_.world->unlimited_blocks || services_.world->blocks_remaining() > 0;
    else
        usable = !ammo ||
                 (definition->clip_size == 0 && !definition->has_alternative_clip &&
                  !definition->uses_ammunition) ||
                 ammo->clip != 0;
    // Empty for a tool without a sight, which keeps "no sight" apart from a sight of kind 0.
    const std::optional<int> sight = definition->has_sight_crosshair
                                         ? std::optional<int>(definition->sight_crosshair_kind)
                                         : std::nullopt;
    bool visible = retail_crosshair_visible(sight, services_.world->zoomed(), usable);
    // A skin draws its own sight: no crosshair through it or while zoomed.
    if (scripted_skin.weapon)
        visible = visible && !services_.world->zoomed() && !scripted_skin.images.has_screen_image();
    // The radius is in pixels, so it is worked out from the window's current height and follows a
    // resize at the next feed.
    services_.hud.show_crosshair(
        visible, services_.world->weapon_crosshair_radius_pixels(services_.window_extent.height),
        definition->dynamic_crosshair);
}

// Pushes the session's state to the HUD afresh, hiding as well as showing, because the HUD keeps
// what it was last told. A value skipped here would stay on screen. The early returns near the end
// are all in the ammunition part, so whatever must be fed on each call belongs above them.
void PresentationRoomImpl::feed_hud_state() {
    HudRoom& hud = services_.hud;
    if (!services_.world) {
        // Clears what belonged to a session that has ended, so that its last values do not linger.
        hud.show_ammo("", 0, std::nullopt, false);
        hud.show_player_score(0, false);
        hud.show_numeric_health(false);
        hud.show_jetpack_fuel(0.0, false);
        hud.show_ability_hint("");
        hud.show_worn_states(false, false);
        hud.show_team_scores({}, {}, false);
        hud.show_match_clock(0.0, false, hud_layout::TimerPlacement::centre, false);
        hud.show_palette({}, shell_limits::palette_columns, false, false);
        return;
    }
    const bool live = services_.live.live_match_running();
    const LiveHudFlags flags = live_hud_flags(services_.live_match.live_initial_info);
    const std::optional<std::uint8_t> local = presented_local_player();
    const network::RemotePlayerReplica* own =
        local ? services_.live_match.roster.player(*local) : nullptr;
    const std::uint8_t class_id = first_person_class();

    const std::optional<std::uint8_t> held = services_.world->selected_tool_id();
    const world::WeaponDefinition* held_definition =
        held ? world::find_weapon_definition(*held) : nullptr;
    const auto held_category =
        held_definition ? held_definition->category : world::weapon_category::none;
    // The colour palette goes with tools that use a colour: blocks, flare blocks, the paintbrush,
    // the disguise, and tools 29 and 48, which are matched by id.
    bool palette_shown = held_category == world::weapon_category::block ||
                         held_category == world::weapon_category::flare_block ||
                         held_category == world::weapon_category::paintbrush ||
                         held_category == world::weapon_category::disguise ||
                         (held && (*held == 29 || *held == 48));
    // In a match the server can forbid the palette. Offline the held tool alone decides.
    if (live) palette_shown = palette_shown && flags.palette;
    hud.show_palette(retail_block_palette(), shell_limits::palette_columns, palette_shown,
                     live && flags.map_editing);

    hud.show_numeric_health(live ? flags.health_display : true);
    // In a match the score already in the HUD is passed back unchanged, so this call settles only
    // whether it is visible. Offline it is 100 for each target destroyed, so three targets make
    // 300, kept hidden.
    if (live)
        hud.show_player_score(hud.view().player_score,
                              flags.score_display && class_id != map_builder_class);
    else
        hud.show_player_score(static_cast<std::int32_t>(100 * services_.world->targets_destroyed()),
                              false);

    // A player missing from the roster is treated as being on the first team, as in the toolbar
    // feed.
    const bool second_team = own && own->team == 3;
    // Left empty offline, where there is no match team colour to pass on.
    std::optional<ui::ColorRgba8> team_color;
    if (live) {
        const world::VxlColor team = local_team_color();
        team_color = ui::ColorRgba8{team.r, team.g, team.b, team.a};
    }
    hud.show_team(second_team ? hud_layout::Team::green : hud_layout::Team::blue, team_color);
    const world::ClassDefinition* class_definition = world::find_class_definition(class_id);
    // The card icons are indexed by team: 0 for the first, 1 for the second. An unknown class
    // clears the icon and uses a neutral multiplier of 1.0.
    if (class_definition)
        hud.show_class(class_definition->card_icons[second_team ? 1 : 0],
                       own && own->role_code != 0, class_definition->health_damage_multiplier);
    else
        hud.show_class("", false, 1.0);

    services_.world->suppress_intel_selection = live && flags.intel_rule;
    if (own) {
        hud.show_intel_carrier(
            own->team, live && flags.intel_rule && own->pickup == world::entity_kind::intel_pickup);
        // The server's unlimited blocks are per team; spectators have none.
        const auto& unlimited =
            services_.live_match.state_info.team_flags[team_rule_flag::infinite_blocks];
        // Teams are numbered 2 and 3 and the flags 0 and 1, so team 3 reads flag 1. The range test
        // runs first and keeps a spectator's number from indexing outside the array. The crosshair
        // and the building tools read this value back from the session.
        services_.world->unlimited_blocks =
            (own->team == 2 || own->team == 3) && unlimited[own->team - 2];
    } else {
        // Without a roster entry the carrier mark is cleared, while the unlimited blocks rule
        // keeps its value.
        hud.show_intel_carrier(0, false);
    }

    const world::PlayerMovementState& player = services_.world->player();
    // The movement state is asked first. If it names no jetpack, the roster's item list can still
    // prove one through items 66 to 69.
    bool jetpack = player.jetpack_kind != 0;
    if (!jetpack && own)
        jetpack = std::any_of(own->items.begin(), own->items.end(),
                              [](std::uint8_t item) { return item >= 66 && item <= 69; });
    hud.show_jetpack_fuel(retail_jetpack_fuel_fraction(services_.world->jetpack().fuel), jetpack);

    // Stays empty when hints are switched off, the player is dead or there is nothing to explain,
    // and showing the empty text then removes the last hint.
    std::string hint;
    if (services_.applied_settings.main.ability_hints && services_.world->alive()) {
        // Puts the name of the key now bound to the action into the localized template, so a
        // rebound key shows up in the hint at the next feed.
        const auto filled = [&](std::string_view key, settings::ControlAction action) {
            const std::string arguments[] = {retail_key_name_for(
                services_.localization, services_.applied_settings.controls, action)};
            return format_retail_template(services_.text.localized(key), arguments);
        };
        // A parachute comes before a jetpack when the player has both. Its own states go from
        // deployed over opening to merely equipped, and only the last names a key.
        if (player.parachute_equipped) {
            if (player.parachute_deployed)
                hint = services_.text.localized("ABILITY_HINT_PARACHUTE_DEPLOYED");
            else if (player.parachute_open)
                hint = services_.text.localized("ABILITY_HINT_PARACHUTE_PENDING");
            else
                hint = filled("ABILITY_HINT_PARACHUTE_DEPLOY", settings::ControlAction::hover);
        } else if (jetpack) {
            // Jetpack kind 4 is worked with the hover key, the other kinds with jump.
            if (player.jetpack_kind == 4)
                hint = filled("ABILITY_HINT_JETPACK", settings::ControlAction::hover);
            else
                hint = filled(live && flags.jetpack_recharge ? "ABILITY_HINT_JETPACK_RECHARGE"
                                                             : "ABILITY_HINT_JETPACK",
                              settings::ControlAction::jump);
        }
    }
    hud.show_ability_hint(hint);

    // The VIP's own death: the death camera's instruction, while it lasts.
    // Looked up only when it can be shown or hidden: a tick without a big
    // message allocates nothing for it.
    if (live && !services_.world->alive() && hud.view().hud_visible && hud.view().portrait_vip)
        hud.show_background_banner(services_.text.localized("VIP_DEAD_CAM_INSTRUCTION"),
                                   vip_instruction_seconds);
    else if (!hud.view().big_message.empty())
        hud.hide_banner_if(services_.text.localized("VIP_DEAD_CAM_INSTRUCTION"));

    // Bit 0x02 feeds the first worn state and bit 0x01 the second, so flags of 0x03 set both.
    // Without a roster entry only the parachute can be known, from the local movement state.
    if (own)
        hud.show_worn_states((own->state_flags & 0x02) != 0, (own->state_flags & 0x01) != 0);
    else
        hud.show_worn_states(false, player.parachute_open != 0);

    // A match shows both team scores. Its clock is not touched here; offline both the scores and
    // the clock are hidden.
    if (live) {
        const network::Protocol168StateInfo& state = services_.live_match.state_info;
        // Index 0 is the blue side and 1 the green, and the same index picks the score and the
        // colour. The server's colour has no alpha, so it is set to opaque.
        const auto team_score = [&](std::size_t i) {
            GameHudTeamScore score;
            score.team = i == 0 ? hud_layout::Team::blue : hud_layout::Team::green;
            // The teams' scores as SetScore keeps them, as the scoreboard
            // shows them; the state's team values are the head counts'.
            score.score = services_.live_match.team_scores[i];
            score.color = ui::ColorRgba8{state.team_colors[i][0], state.team_colors[i][1],
                                         state.team_colors[i][2], 255};
            return score;
        };
        hud.show_team_scores(team_score(0), team_score(1), true);
    } else {
        hud.show_team_scores({}, {}, false);
        hud.show_match_clock(0.0, false, hud_layout::TimerPlacement::centre, false);
    }
    // An unknown class gives a capacity of 0, while the blocks left are still shown.
    const std::int32_t capacity =
        class_definition ? static_cast<std::int32_t>(class_definition->block_capacity) : 0;
    hud.show_blocks(block_icon, static_cast<std::int32_t>(services_.world->blocks_remaining()),
                    capacity, true);

    const std::optional<std::uint8_t> tool = services_.world->selected_tool_id();
    const world::WeaponDefinition* definition =
        tool ? world::find_weapon_definition(*tool) : nullptr;
    // Covers empty hands, an unknown tool and a tool without an icon: the counter is hidden.
    if (!definition || definition->hud_icon.empty()) {
        hud.show_ammo("", 0, std::nullopt, false);
        return;
    }
    // The tutorial's block tool counts the blocks left, as its lessons say.
    if (services_.world->weapon_sandbox_enabled() && feed_held_building_tool(*tool, *definition))
        return;
    // Null for a tool without an ammunition record, so the reads below test it first.
    const world::WeaponAmmo* ammo = services_.world->selected_ammo();
    // Outside the sandbox only the pistol, tool 17, and the block tools 2 and 5 have a counter.
    // Blocks have no reserve, so theirs is left empty.
    if (!services_.world->weapon_sandbox_enabled()) {
        if (*tool == 17)
            hud.show_ammo(definition->hud_icon, services_.world->pistol_clip(),
                          services_.world->pistol_stock(), true);
        else if (*tool == 2 || *tool == 5)
            hud.show_ammo(block_icon,
                          static_cast<std::int32_t>(services_.world->blocks_remaining()),
                          std::nullopt, true);
        else
            hud.show_ammo("", 0, std::nullopt, false);
        return;
    }
    // Hidden for a tool that has neither a clip size nor a round left. One without a clip size
    // still shows its counter while its clip or reserve holds something.
    const bool shown =
        ammo && (definition->clip_size != 0 || ammo->clip != 0 || ammo->reserve != 0);
    // The icon is written into the feed's own string, which keeps its storage.
    services_.inventory->assign_cosmetic_weapon_icon(hud_icon, *tool, definition->hud_icon,
                                                     !second_team);
    // The reserve is passed only when the definition asks for it; an empty value leaves it out,
    // which is different from a reserve of 0.
    hud.show_ammo(hud_icon, ammo ? ammo->clip : 0,
                  ammo && definition->shows_reserve ? std::optional<std::int32_t>(ammo->reserve)
                                                    : std::nullopt,
                  shown);
}

// Takes over the counter for a held building tool and returns true; false tells feed_hud_state to
// show ordinary ammunition. It reads the session's unlimited blocks rule, which feed_hud_state has
// set earlier in the same call.
bool PresentationRoomImpl::feed_held_building_tool(std::uint8_t tool,
                                                   const world::WeaponDefinition& definition) {
    const std::uint8_t category = definition.category;
    const bool prefab = category == world::weapon_category::prefab ||
                        category == world::weapon_category::ugc_prefab;
    if (!prefab && category != world::weapon_category::flare_block &&
        category != world::weapon_category::block)
        return false;
    world::TutorialWorldSession& session = *services_.world;
    const bool alive = session.alive();
    // Placement hints are given only to a living player who has a block to place or needs none.
    // The costs are shown regardless.
    const bool ghost_allowed =
        alive && (session.unlimited_blocks || session.blocks_remaining() > 0);
    // A hint without a text key shows nothing, so callers can pass on a result that has no
    // complaint.
    const auto show_hint = [&](world::BlockPlaceHint hint) {
        const std::string_view key = world::block_place_hint_key(hint);
        if (!key.empty())
            services_.hud.show_background_banner(services_.text.localized(key),
                                                 placement_hint_seconds);
    };
    // The editor's full-map notice for tool 48 and the editor's prefabs. It does not wait for
    // ghost_allowed, so it appears even with no blocks left.
    if (alive && !services_.editor->ugc_space_to_add_blocks() &&
        (tool == 48 || category == world::weapon_category::ugc_prefab))
        services_.hud.show_background_banner(services_.text.localized("BLOCK_PLACE_UGC_CAPACITY"),
                                             placement_hint_seconds);
    // The counter's icon in the colour a block would take.
    const world::VxlColor own_color = session.block_color();
    // The picked colour wins over the session's own. Both are packed as red, green, blue from the
    // high byte down: {16, 32, 48} becomes 0x102030, and the shifts below take it apart again.
    const std::uint32_t picked = services_.live_match.picked_block_color.value_or(
        std::uint32_t{own_color.r} << 16 | std::uint32_t{own_color.g} << 8 | own_color.b);
    const ui::ColorRgba8 tint{static_cast<std::uint8_t>(picked >> 16),
                              static_cast<std::uint8_t>(picked >> 8),
                              static_cast<std::uint8_t>(picked), 255};

    if (prefab) {
        // The cost may not be ready yet. No hint is given then, and the readiness is passed on as
        // the last argument of show_prefab_cost.
        const EditorRoom::PrefabCost cost = services_.editor->held_prefab_cost();
        if (ghost_allowed && cost.ready && !cost.placeable)
            show_hint(static_cast<world::BlockPlaceHint>(2));
        // Affordable when the stock covers the whole prefab: 40 blocks pay for a cost of 40 but
        // not of 41, unless blocks are unlimited.
        services_.hud.show_prefab_cost(
            cost.preview_asset, static_cast<std::int32_t>(cost.blocks),
            session.unlimited_blocks || session.blocks_remaining() >= cost.blocks, tint,
            cost.ready);
        return true;
    }
    const PlacementContext context = services_.live.live_placement_context();
    // Without a map there is nothing to aim at, and the default target stands in for a search that
    // needs one.
    const world::BlockTarget target =
        context.map ? current_block_target(context) : world::BlockTarget{};
    if (category == world::weapon_category::flare_block) {
        if (ghost_allowed) {
            // The ghost is worked out only for a target with a cell. Its hint then replaces the
            // target's, which explains why no cell was found.
            const world::BlockLineGhost ghost =
                target.has_cell ? current_flare_ghost(context, target) : world::BlockLineGhost{};
            show_hint(target.has_cell ? ghost.hint : target.hint);
        }
        services_.hud.show_flare_cost(definition.hud_icon,
                                      static_cast<std::int32_t>(flare_block_cost), tint, true);
        return true;
    }
    // With nowhere to build, the counter shows a cost of one block marked as not possible.
    if (!target.has_cell) {
        if (ghost_allowed) show_hint(target.hint);
        services_.hud.show_block_cost(1, false, tint, true);
        return true;
    }
    // The block tool can span a line of cells, so the cost is the number of cells in the ghost: a
    // line of five costs 5. It is marked as possible only if it is both placeable and affordable.
    const world::BlockLineGhost ghost = current_block_ghost(context, target);
    if (ghost_allowed) show_hint(ghost.hint);
    services_.hud.show_block_cost(static_cast<std::int32_t>(ghost.cells.size()),
                                  ghost.placeable && ghost.affordable, tint, true);
    return true;
}

}  // namespace quarrion::frontend
