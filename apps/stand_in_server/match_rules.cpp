// The match itself: the map, the packets that describe it to a joining
// player, spawning, movement from the players' inputs, hits, building,
// chat, scores and the match's end.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "apps/stand_in_server/host_status.h"
#include "apps/stand_in_server/server_state.h"
#include "network/protocol168/reader.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/map/voxel_ray.h"

namespace quarrion::stand_in {

namespace {

// The classes a team of an ordinary match offers: every class of the
// catalogue but the zombies, the classic soldier, the map editor's builder and
// the VIP mode's own gangsters (6 to 11).
constexpr std::uint8_t first_gangster_class = 6;
constexpr std::uint8_t last_gangster_class = 11;

// Works by exclusion, so a class added to the catalogue is offered at once unless it matches one
// of these tests. Both ends of the gangster range are left out.
Bytes offered_classes() {
    Bytes ids;
    for (const world::ClassDefinition& definition : world::class_catalog()) {
        if (world::is_zombie_class(definition.id) ||
            definition.id == world::class_id::classic_soldier ||
            definition.id == world::class_id::ugc_builder ||
            (definition.id >= first_gangster_class && definition.id <= last_gangster_class))
            continue;
        ids.push_back(definition.id);
    }
    return ids;
}

constexpr double respawn_seconds = 5.0;
constexpr double body_radius = 0.6;
constexpr std::uint32_t world_update_every = 2;  // ticks: 30 updates a second at 60 Hz
constexpr std::size_t max_line_cells = 64;
constexpr std::uint8_t ugc_builder_class = 13;

std::array<double, 3> array_of(world::Vec3 v) {
    return {v.x, v.y, v.z};
}

std::array<float, 3> floats(world::Vec3 v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

double length(world::Vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

}  // namespace

// Nullopt means that the file could not be opened or read; an empty file gives empty bytes, which
// the caller must judge for itself.
std::optional<Bytes> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    const std::string bytes = text.str();
    return Bytes(bytes.begin(), bytes.end());
}

// The health damage of a tool's hit on a player, derived from its damage to blocks. Unknown tools
// and tools without range do none.
int hit_damage(std::uint8_t tool) {
    const world::WeaponDefinition* definition = world::find_weapon_definition(tool);
    if (!definition || definition->range <= 0.0) return 0;
    const double block = definition->block_damage_override.value_or(definition->block_damage);
    // A tool with block damage 2 and one pellet takes 25 health, one with 0.5 and eight pellets
    // 50. A pellet count of 0 counts as 1, so it does not wipe out the damage.
    return static_cast<int>(std::lround(12.5 * block * std::max<int>(1, definition->pellets)));
}

// Used for the first start and again by restart_match. On failure the error text holds the reason
// and the caller must not go on with the match.
bool StandInServer::State::load_map(std::string& error) {
    if (config.map_creator) {
        bool loaded = false;
        load_creator_map(error, loaded);
        if (!loaded) return false;
    } else {
        const std::filesystem::path folder =
            config.maps_path.empty() ? std::filesystem::path("maps") : config.maps_path;
        std::filesystem::path file = folder / (config.map + ".vxl");
        // The configured name may come with or without its extension: "arena" and "arena.vxl" lead
        // to the same file.
        if (config.map.ends_with(".vxl")) file = folder / config.map;
        std::optional<Bytes> bytes = read_file(file);
        if (!bytes) {
            // The map's name first: the client shows this line to the
            // player where only its start may fit.
            error = "the map " + config.map + " cannot be read from " +
                    std::filesystem::absolute(file).string();
            return false;
        }
        world::VxlLoadResult result = world::VxlMap::load(*bytes);
        if (!result.map) {
            error = "the map file " + file.string() + " is not a valid map: " + result.error;
            return false;
        }
        map = std::make_unique<world::VxlMap>(std::move(*result.map));
        map_file = std::move(*bytes);
    }
    // Taken over the file's bytes, not the parsed map. initial_info_packet sends it as the
    // identity code of the map.
    map_crc = wire::crc32_of(map_file);
    loaded_revision = map->revision();
    return true;
}

Bytes StandInServer::State::initial_info_packet() const {
    wire::InitialInfoFields info;
    info.mode_strings = {config.mode, "", "", "", ""};
    info.mode_key = protocol_mode_number(config.mode);
    info.server_name = config.name;
    const std::string shown = config.map_creator ? config.creator->title : config.map;
    info.map_name = shown;
    // The identity is the project's name, not the title shown above, because the title can change
    // while the editor runs.
    info.map_identity_text = config.map_creator ? config.creator->project : config.map;
    info.map_identity_code = map_crc;
    info.ugc_role = config.map_creator ? 2 : 0;
    // The map editor's builder picks its block colour from the palette.
    if (config.map_creator) info.header_flags[5] = 1;
    // The spectator team is offered when the rules allow it (the ninth flag).
    if (config.spectators) info.header_flags[8] = 1;
    info.query_port = config.port;
    info.ugc_mode = ugc_mode;
    info.ground_rows = ground_colors;
    return wire::initial_info(info);
}

Bytes StandInServer::State::state_data_packet(std::uint8_t id) const {
    wire::StateDataFields data;
    data.player_id = id;
    data.teams[0] = {"Blue", {40, 90, 230}, team_scores[0], 0, {}};
    data.teams[1] = {"Green", {60, 200, 60}, team_scores[1], 0, {}};
    if (config.map_creator) {
        // Both teams build without running out of blocks.
        data.teams[0].flags = data.teams[1].flags = 0x08;
    } else {
        data.teams[0].class_ids = data.teams[1].class_ids = offered_classes();
    }
    // Tells a player who joins during the end screen that the match is already over.
    data.map_ended = match_ended_at.has_value();
    return wire::state_data(data);
}

// Shared by spawn, which sends it to everyone, and roster_packets, which sends it to a newcomer,
// so both describe a player in the same way.
Bytes StandInServer::State::create_player_packet(const Player& player) const {
    wire::CreatePlayerFields fields;
    fields.player_id = player_id(*this, player);
    fields.class_id = player.class_id;
    fields.team = player.team;
    fields.dead = player.alive ? 0 : 1;
    fields.position = array_of(player.body.position);
    fields.orientation = array_of(player.body.orientation);
    fields.name = player.name;
    fields.loadout = player.loadout;
    fields.prefabs = player.prefabs;
    return wire::create_player(fields);
}

// Brings a joining player up to date: the others who have spawned, then the team scores, then the
// placed items. A player's creation goes first, because the colour and score packets after it
// refer to that player by id.
std::vector<Bytes> StandInServer::State::roster_packets(const Player& joining) const {
    std::vector<Bytes> out;
    for (const Player& other : players) {
        if (!other.used || !other.spawned || &other == &joining) continue;
        out.push_back(create_player_packet(other));
        const std::uint8_t id = player_id(*this, other);
        // The colour is packed as 0xRRGGBB; each cast keeps the low eight bits, so 0x285AE6 is
        // sent as 40, 90, 230.
        out.push_back(wire::set_color(id, static_cast<std::uint8_t>(other.color >> 16),
                                      static_cast<std::uint8_t>(other.color >> 8),
                                      static_cast<std::uint8_t>(other.color)));
        out.push_back(wire::set_score(1, 0, id, other.kills));
    }
    out.push_back(wire::set_score(0, 0, blue_team, team_scores[0]));
    out.push_back(wire::set_score(0, 0, green_team, team_scores[1]));
    for (const UgcItem& item : ugc_items)
        out.push_back(wire::place_ugc(0, item.cell, item.item, true));
    return out;
}

// The bodies a moving player can bump into. Dead players are left out, and spectators with them,
// since spawn never marks a spectator as alive.
std::vector<world::PlayerCollisionBody> StandInServer::State::bodies_except(
    const Player& self) const {
    std::vector<world::PlayerCollisionBody> bodies;
    for (const Player& other : players) {
        if (!other.used || !other.alive || &other == &self) continue;
        bodies.push_back({other.body.position,
                          world::player_body_height(other.body.crouched != 0, false),
                          player_id(*this, other)});
    }
    return bodies;
}

// Serves first spawns, respawns and bots alike. It needs a loaded map, starts from a fresh
// movement state and ends by announcing the player to everyone.
void StandInServer::State::spawn(Player& player) {
    const world::ClassDefinition* definition = world::find_class_definition(player.class_id);
    // The builder class is forced only on the first spawn in the editor; a class chosen later
    // survives a respawn.
    if (config.map_creator && !player.spawned) player.class_id = ugc_builder_class;
    definition = world::find_class_definition(player.class_id);
    // An unknown class id falls back to class 0, which the catalogue must therefore contain.
    if (!definition) {
        player.class_id = 0;
        definition = world::find_class_definition(0);
    }
    // The class's default tools and prefabs are filled in only when the loadout is empty, so a
    // loadout already set is kept from one life to the next. The limits are 65 tools and 16
    // prefabs.
    if (player.loadout.empty()) {
        for (const std::uint16_t item : world::default_class_items(*definition, false, true))
            if (item <= 255 && player.loadout.size() < 65)
                player.loadout.push_back(static_cast<std::uint8_t>(item));
        player.prefabs.clear();
        for (const std::string_view prefab : definition->prefabs)
            if (player.prefabs.size() < 16) player.prefabs.emplace_back(prefab);
    }
    player.tool = world::preferred_spawn_tool(*definition, player.loadout).value_or(255);
    player.body = world::PlayerMovementState{};
    // The first jetpack in the loadout decides the kind, and later ones change nothing. The kind
    // is the tool's id less 65.
    for (const std::uint8_t tool : player.loadout) {
        if (tool >= world::tool_id::first_jetpack && tool <= world::tool_id::last_jetpack &&
            player.body.jetpack_kind == 0)
            player.body.jetpack_kind = static_cast<std::uint8_t>(tool - 65);
        if (tool == 72) player.body.parachute_equipped = 1;
    }
    player.movement = world::movement_config_for_class(player.class_id, 1.0, true);
    // Blue spawns on the west side, Green on the east; both in the middle
    // band of the map, on a column with ground above the water.
    std::uniform_real_distribution<double> along(192.0, 320.0);
    std::uniform_real_distribution<double> across(48.0, 176.0);
    const bool east = player.team == green_team;
    double x = 256.0;
    double y = 256.0;
    for (int attempt = 0; attempt < 32; ++attempt) {
        // Blue gets an x from 48 to 176. Green's is mirrored from the far edge, which gives 336 to
        // 464.
        x = east ? 512.0 - across(random) : across(random);
        y = along(random);
        // In the editor the distance from the centre shrinks to a fifth: an x of 48 becomes 214.4
        // and a y of 320 becomes 268.8, so builders start close together.
        if (config.map_creator) x = 256.0 + (x - 256.0) * 0.2, y = 256.0 + (y - 256.0) * 0.2;
        // Height counts downwards, so a smaller number is higher ground. After 32 columns without
        // a hit the last one tried is used, whatever its surface.
        if (map->surface_z(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) < 238)
            break;
    }
    double surface = map->surface_z(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    // For a column whose surface lies at 240 or below, a height of 230 is taken instead.
    if (surface >= 240.0) surface = 230.0;
    player.body.position = {
        std::floor(x) + 0.5, std::floor(y) + 0.5,
        std::max(1.0, surface - world::player_contact_offset(false, false) - 0.5)};
    player.body.orientation = {east ? -1.0 : 1.0, 0.0, 0.0};
    player.spawn_point = player.body.position;
    player.spawn_facing = player.body.orientation;
    player.health = 100;
    // A spectator is spawned but not alive, which keeps them out of collisions, hits and input;
    // step_match also leaves them out of respawns and world updates.
    player.alive = player.team != spectator_team;
    player.spawned = true;
    player.spawned_at = clock;
    broadcast(create_player_packet(player));
    refresh_lan_answer();
}

// Applies one input packet of a client: the view, the tool and a single movement step. It needs
// all 15 bytes of the body, since the reads are unwrapped without a test: loop count, a skipped
// byte, tool, three look words, a skipped byte, movement and action.
void StandInServer::State::apply_client_data(Player& player, std::span<const std::uint8_t> packet) {
    network::protocol168::Reader reader(packet);
    const std::int32_t loop_count = static_cast<std::int32_t>(*reader.u32());
    reader.skip(1);
    const std::uint8_t tool = *reader.u8();
    // The orientation code: magnitudes below 8192 count in 1/8192, those with
    // bit 14 are 1 + (M - 16384) / 8192; bit 15 is the sign.
    world::Vec3 look{};
    for (double* v : {&look.x, &look.y, &look.z}) {
        // For example 0x1000 is 0.5, 0x4000 is 1, 0x6000 is 2 and 0xE000 is -2.
        const std::uint16_t word = *reader.u16();
        const double magnitude = word & 0x7FFF;
        const double value = (word & 0x4000) ? (magnitude - 8192.0) / 8192.0 : magnitude / 8192.0;
        *v = (word & 0x8000) ? -value : value;
    }
    reader.skip(1);
    const std::uint8_t movement = *reader.u8();
    const std::uint8_t action = *reader.u8();
    // Late and repeated ClientData (they travel unsequenced) change nothing.
    if (player.applied_loop >= 0 && loop_count <= player.applied_loop) return;
    // Noted even for a dead player, so that packets from before a respawn are still recognised as
    // old afterwards. A value below 0 means that none has been applied yet.
    player.applied_loop = loop_count;
    if (!player.alive) return;
    // A tool id that the weapon catalogue does not know leaves the former tool in hand.
    if (world::find_weapon_definition(tool)) player.tool = tool;
    player.movement_flags = movement;
    player.action_flags = action;
    // Kept as a unit vector: the CreatePlayer of a later spawn carries it, and
    // clients refuse one far from unit length (a client's first ClientData
    // looks along (-2, 0, 0)).
    if (const double size = length(look); size > 1e-6)
        player.body.orientation = {look.x / size, look.y / size, look.z / size};
    world::PlayerInputState input;
    input.forward = movement & 1;
    input.backward = (movement >> 1) & 1;
    input.left = (movement >> 2) & 1;
    input.right = (movement >> 3) & 1;
    input.jump = (movement >> 4) & 1;
    input.crouch = (movement >> 5) & 1;
    input.sneak = (movement >> 6) & 1;
    input.sprint = (movement >> 7) & 1;
    input.hover = (action >> 7) & 1;
    input.look = player.body.orientation;
    // Gathered afresh for each packet, because other players may have moved since the last one.
    const std::vector<world::PlayerCollisionBody> bodies = bodies_except(player);
    // Crouching is settled before the step, so the step already works with the new body height.
    // The packet moves the player by one dt(); step_match itself does not move human players.
    world::apply_crouch_request(player.body, input.crouch != 0, map.get(), bodies, false);
    world::step_player(player.body, input, map.get(), dt(), player.movement, bodies, 1.0, nullptr);
}

// Handles one shot from start to end: the rate check, the feedback to the others, the search for
// the nearest player and the nearest block, and the effect on whichever is closer.
void StandInServer::State::shoot(Player& shooter, world::Vec3 origin, world::Vec3 direction,
                                 std::uint8_t tool, std::uint8_t seed, std::uint32_t sequence) {
    const world::WeaponDefinition* definition = world::find_weapon_definition(tool);
    const std::uint8_t id = player_id(*this, shooter);
    // A shot starts at the shooter, not where a client says it does.
    const world::Vec3 from_body{origin.x - shooter.body.position.x,
                                origin.y - shooter.body.position.y,
                                origin.z - shooter.body.position.z};
    // An origin within 4 units of the body is accepted as sent; one further off is replaced by the
    // body's own position.
    if (length(from_body) > 4.0) origin = shooter.body.position;
    if (!shooter.bot) {
        if (clock < shooter.next_shot_at) return;
        // Half the tool's interval is enough between shots, which leaves room for packets that
        // arrive bunched. With an interval of 0.5 seconds, a second shot after 0.25 counts. Bots
        // skip this check.
        if (definition) shooter.next_shot_at = clock + 0.5 * definition->use_interval;
    }
    // Sent before the hit is worked out, so misses and tools without range are seen by the others
    // too; the shooter is left out.
    broadcast(wire::shoot_feedback(sequence, id, tool, ++shot_tag, seed), &shooter);
    if (!definition || definition->range <= 0.0 || length(direction) < 1e-6) return;
    const double norm = length(direction);
    const world::Vec3 d{direction.x / norm, direction.y / norm, direction.z / norm};
    const double range = definition->range;
    // The nearest player body along the ray: a vertical segment from the head
    // down the body's height, hit within the body's radius.
    Player* struck = nullptr;
    // Begins at the tool's range and shrinks with each hit, so a body further away than the best
    // one so far can no longer win.
    double struck_at = range;
    for (Player& other : players) {
        if (!other.used || !other.alive || &other == &shooter) continue;
        // Shots pass through teammates in an ordinary match. In the editor they can be struck, but
        // the shot ends below without harm.
        if (!config.map_creator && other.team == shooter.team) continue;
        const double height = world::player_body_height(other.body.crouched != 0, false);
        const double steps = 24.0;
        for (int i = 0; i <= 24; ++i) {
            const world::Vec3 p{other.body.position.x, other.body.position.y,
                                other.body.position.z + height * i / steps};
            const world::Vec3 w{p.x - origin.x, p.y - origin.y, p.z - origin.z};
            // The distance along the ray to the point nearest this sample. What remains after
            // taking that stretch away is the sideways offset, which is compared with the body
            // radius.
            const double t = w.x * d.x + w.y * d.y + w.z * d.z;
            if (t <= 0.0 || t >= struck_at) continue;
            const world::Vec3 off{w.x - t * d.x, w.y - t * d.y, w.z - t * d.z};
            if (length(off) <= body_radius) {
                struck = &other;
                struck_at = t;
                break;
            }
        }
    }
    const std::optional<world::VoxelRayHit> block =
        world::trace_first_solid(*map, floats(origin), floats(d), static_cast<float>(range));
    // A block in front of the player takes the shot, and the return below keeps it from hurting
    // anyone behind, even when the block itself cannot be damaged.
    if (block && block->distance < struck_at) {
        const float amount = static_cast<float>(
            definition->block_damage_override.value_or(definition->block_damage));
        const auto& c = block->cell;
        // Rows from 238 down are not damaged, and a result of 0 from the map means that there is
        // nothing to announce.
        if (c[2] < 238 && amount > 0.0f) {
            const std::uint8_t result = map->add_damage(c[0], c[1], c[2], amount);
            if (result != 0) {
                std::uint8_t face = 0;
                const auto& n = block->normal;
                face = n[0] < 0 ? 0 : n[0] > 0 ? 1 : n[1] < 0 ? 2 : n[1] > 0 ? 3 : n[2] < 0 ? 4 : 5;
                // Damage travels in quarters, rounded and held to one byte: 1.25 is sent as 5, and
                // anything from 63.75 up as 255.
                const int quarters =
                    std::clamp(static_cast<int>(std::floor(amount * 4 + 0.5)), 0, 255);
                broadcast(wire::damage(id, 0, static_cast<std::uint8_t>(quarters), face, false,
                                       seed,
                                       {static_cast<float>(c[0]), static_cast<float>(c[1]),
                                        static_cast<float>(c[2])}));
            }
        }
        return;
    }
    if (!struck || config.map_creator) return;
    const world::Vec3 at{origin.x + d.x * struck_at, origin.y + d.y * struck_at,
                         origin.z + d.z * struck_at};
    send(shooter, wire::shoot_response(id, 1, true, array_of(at)));
    hurt(*struck, shooter, hit_damage(tool), origin);
}

// Takes health from a player and, at zero, settles the death: respawn time, streaks, kill notice
// and scores. The dead, and anyone after the match's end, are not hurt.
void StandInServer::State::hurt(Player& victim, Player& attacker, int amount, world::Vec3 from) {
    if (!victim.alive || amount <= 0 || match_ended_at) return;
    const world::ClassDefinition* definition = world::find_class_definition(victim.class_id);
    // The victim's class scales the damage: 50 at a multiplier of 0.75 gives 37.5, which is
    // rounded to 38.
    if (definition)
        amount = static_cast<int>(std::lround(amount * definition->health_damage_multiplier));
    // Health stops at 0, so the cast to an unsigned byte below does not wrap.
    victim.health = static_cast<std::int16_t>(std::max(0, victim.health - amount));
    if (!victim.bot)
        send(victim, wire::set_hp(static_cast<std::uint8_t>(victim.health), 0, array_of(from)));
    if (victim.health > 0) return;
    victim.alive = false;
    victim.respawn_at = clock + respawn_seconds;
    ++victim.deaths;
    victim.streak = 0;
    // Killing oneself counts as a death but earns no streak, kill or team point.
    if (&victim != &attacker) ++attacker.streak;
    const std::uint8_t victim_id = player_id(*this, victim);
    const std::uint8_t killer_id = player_id(*this, attacker);
    log_line(&victim == &attacker ? victim.name + " died"
                                  : victim.name + " was killed by " + attacker.name);
    broadcast(wire::kill_action(victim_id, killer_id, 0, static_cast<std::uint8_t>(respawn_seconds),
                                static_cast<std::uint8_t>(std::min(attacker.streak, 255))));
    if (&victim != &attacker) {
        ++attacker.kills;
        broadcast(wire::set_score(1, 0, killer_id, attacker.kills));
        if (attacker.team == blue_team || attacker.team == green_team) {
            std::int32_t& team = team_scores[attacker.team == blue_team ? 0 : 1];
            ++team;
            broadcast(wire::set_score(0, 0, attacker.team, team));
            // The new score is broadcast before the match ends, so clients have the deciding point
            // when the end notice arrives.
            if (team >= config.score_limit) end_match();
        }
    }
}

// Builds a straight line of blocks between two cells, both included. Each block placed is
// announced on its own, so clients learn only of cells that were really filled.
void StandInServer::State::build_cells(Player& builder, std::uint32_t sequence,
                                       std::array<std::int16_t, 3> start,
                                       std::array<std::int16_t, 3> end) {
    // The cells of the line: each step moves along the longest axis and
    // rounds the other two.
    const int dx = end[0] - start[0];
    const int dy = end[1] - start[1];
    const int dz = end[2] - start[2];
    const int steps = std::max({std::abs(dx), std::abs(dy), std::abs(dz)});
    // A line holds at most 64 cells, a difference of 63 along the longest axis. A longer one is
    // refused whole, not cut short.
    if (steps + 1 > static_cast<int>(max_line_cells)) return;
    const std::uint8_t id = player_id(*this, builder);
    const world::VxlColor color{static_cast<std::uint8_t>(builder.color >> 16),
                                static_cast<std::uint8_t>(builder.color >> 8),
                                static_cast<std::uint8_t>(builder.color), 255};
    for (int i = 0; i <= steps; ++i) {
        // A single cell has no steps, so the test avoids dividing by zero. From (0, 0) to (4, 2)
        // the line runs through (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
        const double t = steps == 0 ? 0.0 : static_cast<double>(i) / steps;
        const std::array<std::int16_t, 3> cell{
            static_cast<std::int16_t>(std::lround(start[0] + dx * t)),
            static_cast<std::int16_t>(std::lround(start[1] + dy * t)),
            static_cast<std::int16_t>(std::lround(start[2] + dz * t))};
        // Cells outside the map or below row 237 are passed over, while the rest of the line is
        // still built; the same goes for cells already solid.
        if (cell[0] < 0 || cell[0] > 511 || cell[1] < 0 || cell[1] > 511 || cell[2] < 0 ||
            cell[2] > 237)
            continue;
        const auto x = static_cast<std::uint32_t>(cell[0]);
        const auto y = static_cast<std::uint32_t>(cell[1]);
        const auto z = static_cast<std::uint32_t>(cell[2]);
        if (map->solid(x, y, z)) continue;
        if (!map->add_user_block(x, y, z, color, map->standard_health(), false)) continue;
        broadcast(wire::block_build_colored(sequence, id, cell, builder.color));
    }
}

void StandInServer::State::paint(std::uint32_t sequence, std::array<std::int16_t, 3> cell,
                                 std::uint32_t rgb) {
    // Painting reaches down to row 239, two rows further than building. The change is broadcast
    // only when the map accepted the new colour.
    if (cell[0] < 0 || cell[0] > 511 || cell[1] < 0 || cell[1] > 511 || cell[2] < 0 ||
        cell[2] > 239)
        return;
    const world::VxlColor color{static_cast<std::uint8_t>(rgb >> 16),
                                static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb),
                                255};
    if (!map->recolor_voxel(static_cast<std::uint32_t>(cell[0]),
                            static_cast<std::uint32_t>(cell[1]),
                            static_cast<std::uint32_t>(cell[2]), color))
        return;
    broadcast(wire::paint_block(sequence, cell[0], cell[1], cell[2], color.r, color.g, color.b));
}

// Tries the line as a claim of rights, then as an editor command, and shows it as chat only when
// neither took it. That order keeps secrets and commands out of the others' chat.
void StandInServer::State::chat(Player& sender, std::uint8_t type, const std::string& text) {
    const auto claim = [&](std::string_view prefix, const std::string& secret, bool& right) {
        if (!text.starts_with(prefix)) return false;
        const std::string given = text.substr(prefix.size());
        // An empty secret matches nothing, so a right without a configured secret cannot be
        // claimed. The loop gathers the differences over the full length and does not stop at the
        // first one.
        bool same = !secret.empty() && given.size() == secret.size();
        unsigned char difference = 0;
        for (std::size_t i = 0; same && i < given.size(); ++i)
            difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
        // The line holds a secret: it is answered, never shown or logged.
        // The grant is a system notice (chat from no player), which clients
        // draw in the notice colour; the refusal goes on the warning lane.
        if (same && difference == 0) {
            right = true;
            send(sender, wire::chat_message(255, 0, "Room rights granted."));
        } else {
            send(sender, wire::chat_message(player_id(*this, sender), 2, "Wrong room secret."));
        }
        return true;
    };
    if (claim("/claimhost ", config.creator_token, sender.host)) return;
    if (claim("/admin ", config.admin_password, sender.admin)) return;
    if (config.map_creator && apply_settings_line(sender, text)) return;
    const Bytes line = wire::chat_message(player_id(*this, sender), type, text);
    // A team line stays within the sender's team; the enemy never sees it.
    if (type == team_chat)
        broadcast_to_team(line, sender.team);
    else
        broadcast(line);
}

// Frees a player's slot. The id, the spawned flag and the charges are dealt with first, because
// the reset below wipes the admission that ties charges to this occupant.
void StandInServer::State::remove_player(Player& player) {
    const bool was_spawned = player.spawned;
    const std::uint8_t id = player_id(*this, player);
    // Its C4 is never detonated now; its lit dynamite still blows.
    std::erase_if(charges, [&](const Charge& c) {
        // The admission is compared as well as the id, since a slot's next occupant gets the same
        // id. A charge with a set time is left to go off.
        const bool dud = c.owner == id && c.admission == player.admission && !c.at;
        if (dud) remove_entity(c.entity);
        return dud;
    });
    player = Player{};
    if (was_spawned) broadcast(wire::player_left(id));
    refresh_lan_answer();
}

void StandInServer::State::end_match() {
    // Ending twice changes nothing, so the score limit and the clock can both call this without
    // moving the end time or repeating the packets.
    if (match_ended_at) return;
    match_ended_at = clock;
    log_line("the match ended: Blue " + std::to_string(team_scores[0]) + ", Green " +
             std::to_string(team_scores[1]));
    broadcast(wire::map_ended());
    broadcast(wire::show_game_stats());
}

// Starts the next match in the same process. Scores, charges and entities are cleared and the map
// is read again from its file, which undoes the damage and building of the last match.
void StandInServer::State::restart_match() {
    match_ended_at.reset();
    match_started = clock;
    team_scores = {};
    charges.clear();
    entities.clear();
    std::string error;
    map.reset();
    // The map must be back before the loop below, because spawning a bot looks up the ground on
    // it. Without a map the server is told to stop.
    if (!load_map(error)) {
        log_line("cannot reload the map for the next match: " + error);
        stop = true;
        return;
    }
    for (Player& player : players) {
        if (!player.used) continue;
        player.kills = player.deaths = player.streak = 0;
        if (player.bot) {
            spawn(player);
            continue;
        }
        // Human players are not spawned here: they get the initial info again and count as not
        // spawned, so step_match leaves them alone until they spawn anew. Resetting the applied
        // loop lets a client count from the start again.
        if (player.phase == Phase::joined || player.phase == Phase::playing) {
            player.spawned = false;
            player.alive = false;
            player.applied_loop = -1;
            send_initial_info(player);
        }
    }
}

// Runs once a tick: the match clock first, then respawns and bots, then on every second tick the
// world update, so the rows show what this tick did.
void StandInServer::State::step_match() {
    if (!config.map_creator) {
        if (!match_ended_at && clock - match_started >= config.match_length_minutes * 60.0)
            end_match();
        // The end screen lasts end_screen_seconds from the recorded end, and then the next match
        // begins. The editor has neither a time limit nor a restart.
        if (match_ended_at && clock - *match_ended_at >= config.end_screen_seconds) restart_match();
    }
    for (Player& player : players) {
        if (!player.used || !player.spawned) continue;
        // A respawn time of 0 means that none is due. A player killed at clock 100 comes back on
        // the first tick at 105 or later, unless the match has ended by then.
        if (!player.alive && player.team != spectator_team && !match_ended_at &&
            clock >= player.respawn_at && player.respawn_at > 0.0) {
            player.respawn_at = 0.0;
            spawn(player);
        }
        if (player.bot) step_bot(player);
    }
    if (loop % world_update_every != 0) return;
    std::vector<wire::PlayerRowFields> rows;
    for (const Player& player : players) {
        if (!player.used || !player.spawned || player.team == spectator_team) continue;
        wire::PlayerRowFields row;
        row.player_id = player_id(*this, player);
        row.position = floats(player.body.position);
        row.orientation = floats(player.body.orientation);
        row.velocity = floats(player.body.velocity);
        row.applied_loop = player.applied_loop;
        // A dead player still gets a row until the respawn, with health 0.
        row.health = player.alive ? player.health : 0;
        row.movement_flags = player.movement_flags;
        row.action_flags = player.action_flags;
        row.tool = player.tool;
        rows.push_back(row);
    }
    broadcast(wire::world_update(loop, rows), nullptr, false);
}

}  // namespace quarrion::stand_in
