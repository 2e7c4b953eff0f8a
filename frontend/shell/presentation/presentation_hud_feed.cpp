// What the in-match HUD is told each tick about the local session: the
// toolbar (a window of ten slots in the weapon sandbox), health, score,
// blocks and the held tool's ammunition.
#include <string>

#include <algorithm>

#include "frontend/hud/retail_hud_rules.h"
#include "frontend/hud/retail_template.h"
#include "frontend/presentation/view_model/hud_toolbar_window.h"
#include "frontend/presentation/view_model/placement_queries.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/settings/settings_room.h"
#include "network/protocol168/packets/roster.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/motion/block_placement.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

constexpr double tool_icon_size = 330.0;
constexpr const char* block_icon = "png/ui/weapons/block.png";

// A HUD string written over with `text`: its storage is taken out and handed
// back, so that an unchanged name asks nothing of the heap.
std::string written_over(std::string& held, std::string_view text) {
    std::string out = std::move(held);
    out.assign(text);
    return out;
}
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

LiveHudFlags live_hud_flags(const network::Protocol168InitialInfo& info) {
    LiveHudFlags flags;
    flags.palette = EditorRoom::live_palette_permitted(info);
    flags.map_editing = info.ugc_role != 0;
    flags.health_display = info.numeric_health_visible;
    flags.score_display = info.player_score_visible;
    return flags;
}

}  // namespace

void PresentationRoom::feed_hud_inventory() {
    if (!shell.world) {
        shell.hud.set_inventory_state({}, std::nullopt, false);
        return;
    }
    const world::RetailInventory& inventory = shell.world->inventory();
    const std::span<const world::InventorySlot> slots = inventory.slots();
    const std::optional<std::uint8_t> local = presented_local_player();
    const network::RemotePlayerReplica* own =
        local ? shell.live_match.roster.player(*local) : nullptr;
    const bool first_team = !(own && own->team == 3);
    // Written over the slots the HUD showed last, so that their strings keep
    // their storage.
    std::vector<GameHudInventorySlot> shown = std::move(shell.hud.inventory_slots);
    std::size_t count = 0;
    const auto slot_of = [&](std::size_t i, std::string_view label) {
        if (count == shown.size()) shown.emplace_back();
        GameHudInventorySlot& slot = shown[count++];
        slot.key_label.assign(label);
        slot.blueprint = false;
        slot.icon_scale = tool_icon_size;
        slot.icon.clear();
        const world::InventorySlot& source = slots[i];
        if (source.kind == world::inventory_slot_kind::tool)
            if (const world::WeaponDefinition* definition =
                    world::find_weapon_definition(source.tool_id))
                shell.inventory_room->assign_cosmetic_weapon_icon(slot.icon, source.tool_id,
                                                                  definition->hud_icon, first_team);
    };
    if (!shell.world->weapon_sandbox_enabled()) {
        for (std::size_t i = 0; i < slots.size(); ++i)
            slot_of(i, std::to_string(i + 1));
        shown.resize(count);
        shell.hud.set_inventory_state(std::move(shown), inventory.selected_index(),
                                      inventory.toolbar_visible());
        return;
    }
    const HudToolbarWindow window_slots =
        hud_toolbar_window(slots.size(), inventory.selected_index());
    for (std::size_t i = window_slots.first; i < window_slots.first + window_slots.count; ++i)
        slot_of(i, hud_toolbar_label(i));
    shown.resize(count);
    shell.hud.set_inventory_state(std::move(shown), window_slots.selected,
                                  inventory.toolbar_visible());
}

void PresentationRoom::feed_hud_crosshair() {
    const std::optional<std::uint8_t> tool =
        shell.world ? shell.world->selected_tool_id() : std::nullopt;
    const world::WeaponDefinition* definition =
        tool ? world::find_weapon_definition(*tool) : nullptr;
    if (!definition) {
        shell.hud.set_crosshair_visible(false);
        shell.hud.set_crosshair_geometry(0.0, false);
        return;
    }
    bool usable = true;
    const world::WeaponAmmo* ammo = shell.world->selected_ammo();
    if (definition->category == world::weapon_category::block_sucker)
        usable = true;
    else if (*tool == 29 || *tool == 48)
        usable = shell.world->unlimited_blocks || shell.world->blocks_remaining() > 0;
    else
        usable = !ammo ||
                 (definition->clip_size == 0 && !definition->has_alternative_clip &&
                  !definition->uses_ammunition) ||
                 ammo->clip != 0;
    const std::optional<int> sight = definition->has_sight_crosshair
                                         ? std::optional<int>(definition->sight_crosshair_kind)
                                         : std::nullopt;
    bool visible = retail_crosshair_visible(sight, shell.world->zoomed(), usable);
    // A skin draws its own sight: no crosshair through it or while zoomed.
    if (scripted_skin.weapon)
        visible = visible && !shell.world->zoomed() && !scripted_skin.images.has_screen_image();
    shell.hud.set_crosshair_visible(visible);
    shell.hud.set_crosshair_geometry(
        shell.world->weapon_crosshair_radius_pixels(shell.window_extent.height),
        definition->dynamic_crosshair);
}

void PresentationRoom::feed_hud_state() {
    if (!shell.world) {
        shell.hud.set_ammo_state("", 0, std::nullopt, false);
        shell.hud.set_player_score(0, false);
        shell.hud.set_numeric_health_visible(false);
        shell.hud.set_jetpack_fuel(0.0, false);
        shell.hud.ability_hint.clear();
        shell.hud.set_disguise_active(false);
        shell.hud.set_parachute_active(false);
        shell.hud.set_team_scores({}, {}, false);
        shell.hud.set_match_clock(0.0, false, hud_layout::TimerPlacement::centre, false);
        shell.hud.set_palette_state({}, shell_limits::palette_columns, std::nullopt, false, false);
        return;
    }
    const bool live = live_match_presented();
    const LiveHudFlags flags = live_hud_flags(shell.live_match.live_initial_info);
    const std::optional<std::uint8_t> local = presented_local_player();
    const network::RemotePlayerReplica* own =
        local ? shell.live_match.roster.player(*local) : nullptr;
    const std::uint8_t class_id = first_person_class();

    const std::optional<std::uint8_t> held = shell.world->selected_tool_id();
    const world::WeaponDefinition* held_definition =
        held ? world::find_weapon_definition(*held) : nullptr;
    const auto held_category =
        held_definition ? held_definition->category : world::weapon_category::none;
    bool palette_shown = held_category == world::weapon_category::block ||
                         held_category == world::weapon_category::flare_block ||
                         held_category == world::weapon_category::paintbrush ||
                         held_category == world::weapon_category::disguise ||
                         (held && (*held == 29 || *held == 48));
    if (live) palette_shown = palette_shown && flags.palette;
    const std::span<const ui::ColorRgba8> palette = retail_block_palette();
    // The HUD's own colours and portrait name are written over, keeping their storage.
    std::vector<ui::ColorRgba8> colors = std::move(shell.hud.palette_colors);
    colors.assign(palette.begin(), palette.end());
    shell.hud.set_palette_state(std::move(colors), shell_limits::palette_columns, std::nullopt,
                                palette_shown, live && flags.map_editing);

    shell.hud.set_numeric_health_visible(live ? flags.health_display : true);
    if (live)
        shell.hud.set_player_score(shell.hud.player_score,
                                   flags.score_display && class_id != map_builder_class);
    else
        shell.hud.set_player_score(
            static_cast<std::int32_t>(100 * shell.world->targets_destroyed()), false);

    const bool second_team = own && own->team == 3;
    shell.hud.set_team(second_team ? hud_layout::Team::green : hud_layout::Team::blue);
    if (live) {
        const world::VxlColor team = local_team_color();
        shell.hud.set_team_color({team.r, team.g, team.b, team.a});
    }
    const world::ClassDefinition* class_definition = world::find_class_definition(class_id);
    if (class_definition) {
        shell.hud.set_health_damage_multiplier(class_definition->health_damage_multiplier);
        std::string portrait = std::move(shell.hud.portrait_texture);
        portrait.assign(class_definition->card_icons[second_team ? 1 : 0]);
        shell.hud.set_class_portrait(std::move(portrait), own && own->role_code != 0);
    } else {
        shell.hud.set_health_damage_multiplier(1.0);
        shell.hud.set_class_portrait("", false);
    }

    shell.world->suppress_intel_selection = live && flags.intel_rule;
    if (own) {
        shell.hud.set_intel_carrier(
            own->team, live && flags.intel_rule && own->pickup == world::entity_kind::intel_pickup);
        // The server's unlimited blocks are per team; spectators have none.
        const auto& unlimited =
            shell.live_match.state_info.team_flags[team_rule_flag::infinite_blocks];
        shell.world->unlimited_blocks =
            (own->team == 2 || own->team == 3) && unlimited[own->team - 2];
    } else {
        shell.hud.set_intel_carrier(0, false);
    }

    const world::PlayerMovementState& player = shell.world->player();
    bool jetpack = player.jetpack_kind != 0;
    if (!jetpack && own)
        jetpack = std::any_of(own->items.begin(), own->items.end(),
                              [](std::uint8_t item) { return item >= 66 && item <= 69; });
    shell.hud.set_jetpack_fuel(retail_jetpack_fuel_fraction(shell.world->jetpack().fuel), jetpack);

    shell.hud.ability_hint.clear();
    if (shell.applied_settings.main.ability_hints && shell.world->alive()) {
        const auto filled = [&](std::string_view key, settings::ControlAction action) {
            const std::string arguments[] = {shell.settings_room->retail_key_name_for(action)};
            return format_retail_template(shell.localized_text(key), arguments);
        };
        if (player.parachute_equipped) {
            if (player.parachute_deployed)
                shell.hud.ability_hint = shell.localized_text("ABILITY_HINT_PARACHUTE_DEPLOYED");
            else if (player.parachute_open)
                shell.hud.ability_hint = shell.localized_text("ABILITY_HINT_PARACHUTE_PENDING");
            else
                shell.hud.ability_hint =
                    filled("ABILITY_HINT_PARACHUTE_DEPLOY", settings::ControlAction::hover);
        } else if (jetpack) {
            if (player.jetpack_kind == 4)
                shell.hud.ability_hint =
                    filled("ABILITY_HINT_JETPACK", settings::ControlAction::hover);
            else
                shell.hud.ability_hint =
                    filled(live && flags.jetpack_recharge ? "ABILITY_HINT_JETPACK_RECHARGE"
                                                          : "ABILITY_HINT_JETPACK",
                           settings::ControlAction::jump);
        }
    }

    // The VIP's own death: the death camera's instruction, while it lasts.
    // Looked up only when it can be shown or hidden: a tick without a big
    // message allocates nothing for it.
    if (live && !shell.world->alive() && shell.hud.hud_visible && shell.hud.portrait_vip)
        shell.hud.set_background_big_message(shell.localized_text("VIP_DEAD_CAM_INSTRUCTION"),
                                             vip_instruction_seconds);
    else if (!shell.hud.big_message.empty())
        shell.hud.hide_big_message_if(shell.localized_text("VIP_DEAD_CAM_INSTRUCTION"));

    if (own) {
        shell.hud.set_disguise_active((own->state_flags & 0x02) != 0);
        shell.hud.set_parachute_active((own->state_flags & 0x01) != 0);
    } else {
        shell.hud.set_disguise_active(false);
        shell.hud.set_parachute_active(player.parachute_open != 0);
    }

    if (live) {
        const network::Protocol168StateInfo& state = shell.live_match.state_info;
        const auto team_score = [&](std::size_t i) {
            GameHudTeamScore score;
            score.team = i == 0 ? hud_layout::Team::blue : hud_layout::Team::green;
            // The teams' scores as SetScore keeps them, as the scoreboard
            // shows them; the state's team values are the head counts'.
            score.score = shell.live_match.team_scores[i];
            score.color = ui::ColorRgba8{state.team_colors[i][0], state.team_colors[i][1],
                                         state.team_colors[i][2], 255};
            return score;
        };
        shell.hud.set_team_scores(team_score(0), team_score(1), true);
    } else {
        shell.hud.set_team_scores({}, {}, false);
        shell.hud.set_match_clock(0.0, false, hud_layout::TimerPlacement::centre, false);
    }
    const std::int32_t capacity =
        class_definition ? static_cast<std::int32_t>(class_definition->block_capacity) : 0;
    shell.hud.set_block_state(written_over(shell.hud.block_icon, block_icon),
                              static_cast<std::int32_t>(shell.world->blocks_remaining()), capacity,
                              true);

    const std::optional<std::uint8_t> tool = shell.world->selected_tool_id();
    const world::WeaponDefinition* definition =
        tool ? world::find_weapon_definition(*tool) : nullptr;
    if (!definition || definition->hud_icon.empty()) {
        shell.hud.set_ammo_state("", 0, std::nullopt, false);
        return;
    }
    // The tutorial's block tool counts the blocks left, as its lessons say.
    if (shell.world->weapon_sandbox_enabled() && feed_held_building_tool(*tool, *definition))
        return;
    const world::WeaponAmmo* ammo = shell.world->selected_ammo();
    if (!shell.world->weapon_sandbox_enabled()) {
        if (*tool == 17)
            shell.hud.set_ammo_state(written_over(shell.hud.counter.icon, definition->hud_icon),
                                     shell.world->pistol_clip(), shell.world->pistol_stock(), true);
        else if (*tool == 2 || *tool == 5)
            shell.hud.set_ammo_state(written_over(shell.hud.counter.icon, block_icon),
                                     static_cast<std::int32_t>(shell.world->blocks_remaining()),
                                     std::nullopt, true);
        else
            shell.hud.set_ammo_state("", 0, std::nullopt, false);
        return;
    }
    const bool shown =
        ammo && (definition->clip_size != 0 || ammo->clip != 0 || ammo->reserve != 0);
    // The icon is written into the counter's own string, which keeps its storage.
    std::string icon = std::move(shell.hud.counter.icon);
    shell.inventory_room->assign_cosmetic_weapon_icon(icon, *tool, definition->hud_icon,
                                                      !second_team);
    shell.hud.set_ammo_state(std::move(icon), ammo ? ammo->clip : 0,
                             ammo && definition->shows_reserve
                                 ? std::optional<std::int32_t>(ammo->reserve)
                                 : std::nullopt,
                             shown);
}

bool PresentationRoom::feed_held_building_tool(std::uint8_t tool,
                                               const world::WeaponDefinition& definition) {
    const std::uint8_t category = definition.category;
    const bool prefab = category == world::weapon_category::prefab ||
                        category == world::weapon_category::ugc_prefab;
    if (!prefab && category != world::weapon_category::flare_block &&
        category != world::weapon_category::block)
        return false;
    world::TutorialWorldSession& session = *shell.world;
    const bool alive = session.alive();
    const bool ghost_allowed =
        alive && (session.unlimited_blocks || session.blocks_remaining() > 0);
    const auto show_hint = [&](world::BlockPlaceHint hint) {
        const std::string_view key = world::block_place_hint_key(hint);
        if (!key.empty())
            shell.hud.set_background_big_message(shell.localized_text(key), placement_hint_seconds);
    };
    if (alive && !shell.editor_room->ugc_space_to_add_blocks() &&
        (tool == 48 || category == world::weapon_category::ugc_prefab))
        shell.hud.set_background_big_message(shell.localized_text("BLOCK_PLACE_UGC_CAPACITY"),
                                             placement_hint_seconds);
    // The counter's icon in the colour a block would take.
    const world::VxlColor own_color = session.block_color();
    const std::uint32_t picked = shell.live_match.picked_block_color.value_or(
        std::uint32_t{own_color.r} << 16 | std::uint32_t{own_color.g} << 8 | own_color.b);
    const ui::ColorRgba8 tint{static_cast<std::uint8_t>(picked >> 16),
                              static_cast<std::uint8_t>(picked >> 8),
                              static_cast<std::uint8_t>(picked), 255};

    if (prefab) {
        const EditorRoom::PrefabCost cost = shell.editor_room->held_prefab_cost();
        if (ghost_allowed && cost.ready && !cost.placeable)
            show_hint(static_cast<world::BlockPlaceHint>(2));
        shell.hud.set_prefab_cost_state(
            cost.preview_asset, static_cast<std::int32_t>(cost.blocks),
            session.unlimited_blocks || session.blocks_remaining() >= cost.blocks, tint,
            cost.ready);
        return true;
    }
    const PlacementContext context = shell.live_room->live_placement_context();
    const world::BlockTarget target =
        context.map ? current_block_target(context) : world::BlockTarget{};
    if (category == world::weapon_category::flare_block) {
        if (ghost_allowed) {
            const world::BlockLineGhost ghost =
                target.has_cell ? current_flare_ghost(context, target) : world::BlockLineGhost{};
            show_hint(target.has_cell ? ghost.hint : target.hint);
        }
        shell.hud.set_flare_cost_state(std::string(definition.hud_icon),
                                       static_cast<std::int32_t>(flare_block_cost), tint, true);
        return true;
    }
    if (!target.has_cell) {
        if (ghost_allowed) show_hint(target.hint);
        shell.hud.set_block_cost_state(1, false, tint, true);
        return true;
    }
    const world::BlockLineGhost ghost = current_block_ghost(context, target);
    if (ghost_allowed) show_hint(ghost.hint);
    shell.hud.set_block_cost_state(static_cast<std::int32_t>(ghost.cells.size()),
                                   ghost.placeable && ghost.affordable, tint, true);
    return true;
}

}  // namespace quarrion::frontend
