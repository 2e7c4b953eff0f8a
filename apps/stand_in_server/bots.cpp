// The bots: players of the server's own on the other team. Each walks the
// map's surface towards the nearest enemy (or a wandering point), jumps when
// it is stuck or now and then, turns to face its target and fires when it
// sees it within its weapon's reach.
#include <algorithm>
#include <cmath>

#include "apps/stand_in_server/host_status.h"
#include "apps/stand_in_server/server_state.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/map/voxel_ray.h"

namespace quarrion::stand_in {

namespace {

constexpr std::uint8_t bot_class = 0;  // soldier
constexpr double shot_interval = 0.9;
constexpr double sight_range = 90.0;
// A player who has just spawned gets this long to look around before the
// bots open fire.
constexpr double spawn_grace = 3.0;
constexpr const char* bot_names[] = {"Bot Ash", "Bot Birch", "Bot Cedar", "Bot Elm",
                                     "Bot Fir", "Bot Hazel", "Bot Larch", "Bot Maple",
                                     "Bot Oak", "Bot Pine",  "Bot Rowan", "Bot Spruce",
                                     "Bot Yew", "Bot Alder", "Bot Aspen", "Bot Beech"};

// The team with fewer human players; Green when they are even.
std::uint8_t bot_team(const StandInServer::State& s) {
    int blue = 0;
    int green = 0;
    for (const Player& p : s.players) {
        if (!p.used || p.bot) continue;
        blue += p.team == blue_team;
        green += p.team == green_team;
    }
    return blue < green ? blue_team : green_team;
}

}  // namespace

void StandInServer::State::add_bots() {
    std::size_t made = 0;
    for (std::size_t i = player_capacity(); i-- > 0 && made < config.bots;) {
        Player& bot = players[i];
        if (bot.used) continue;
        bot = Player{};
        bot.used = true;
        bot.bot = true;
        bot.phase = Phase::playing;
        bot.name = bot_names[made % std::size(bot_names)];
        bot.team = config.busy.any() && made % 2 == 1 ? blue_team : green_team;
        bot.class_id = bot_class;
        bot.color = 0x508050;
        bot.brain.next_shot = 1.0 + 0.3 * static_cast<double>(made);
        spawn(bot);
        ++made;
    }
}

bool StandInServer::State::stand_for_practice(Player& bot) {
    const Player* human = nullptr;
    for (const Player& p : players)
        if (p.used && !p.bot && p.spawned && p.team != spectator_team) {
            human = &p;
            break;
        }
    if (!human) return false;
    // The bots play against the human: one on its team joins the other side.
    if (bot.team == human->team) {
        bot.team = human->team == blue_team ? green_team : blue_team;
        spawn(bot);
    }
    // The bots' rank among the living ones: the first stands straight ahead,
    // the others side by side to its left.
    int rank = 0;
    for (const Player& p : players) {
        if (&p == &bot) break;
        rank += p.used && p.bot && p.alive;
    }
    constexpr double ahead = 6.0;
    constexpr double apart = 3.0;
    const world::Vec3 f = human->spawn_facing;
    const world::Vec3 at{human->spawn_point.x + f.x * ahead - f.y * apart * rank,
                         human->spawn_point.y + f.y * ahead + f.x * apart * rank,
                         human->spawn_point.z};
    bot.body = world::PlayerMovementState{};
    bot.body.position = at;
    bot.body.orientation = {-f.x, -f.y, 0.0};
    bot.movement_flags = 0;
    bot.action_flags = 0x10;
    return true;
}

void StandInServer::State::step_bot(Player& bot) {
    if (!bot.alive) {
        // Respawning bots follow the humans' team choice (a busy match's keep
        // their own).
        if (bot.respawn_at > 0.0 && !config.busy.any()) bot.team = bot_team(*this);
        return;
    }
    if (config.target_practice) {
        (void)stand_for_practice(bot);
        return;
    }
    BotBrain& brain = bot.brain;
    // The nearest living enemy.
    Player* target = nullptr;
    double best = 1e9;
    for (Player& other : players) {
        if (!other.used || !other.alive || other.team == bot.team || &other == &bot ||
            other.team == spectator_team)
            continue;
        const double dx = other.body.position.x - bot.body.position.x;
        const double dy = other.body.position.y - bot.body.position.y;
        const double dz = other.body.position.z - bot.body.position.z;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d < best) {
            best = d;
            target = &other;
        }
    }
    world::Vec3 goal = brain.wander;
    if (target) goal = target->body.position;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    if (!target && std::hypot(goal.x - bot.body.position.x, goal.y - bot.body.position.y) < 4.0)
        brain.wander = {64.0 + 384.0 * unit(random), 64.0 + 384.0 * unit(random), 0.0};
    world::Vec3 look{goal.x - bot.body.position.x, goal.y - bot.body.position.y,
                     target ? goal.z - bot.body.position.z : 0.0};
    const double norm = std::sqrt(look.x * look.x + look.y * look.y + look.z * look.z);
    if (norm > 1e-6) bot.body.orientation = {look.x / norm, look.y / norm, look.z / norm};

    world::PlayerInputState input;
    const bool close = target && best < 12.0;
    input.forward = close ? 0 : 1;
    input.left = close && (loop / 90) % 2 == 0;
    input.right = close && (loop / 90) % 2 == 1;
    const double moved =
        std::hypot(bot.body.position.x - brain.last_x, bot.body.position.y - brain.last_y);
    brain.stuck_ticks = moved < 0.01 && input.forward ? brain.stuck_ticks + 1 : 0;
    brain.last_x = bot.body.position.x;
    brain.last_y = bot.body.position.y;
    if (brain.stuck_ticks > 6 || clock >= brain.next_jump) {
        input.jump = 1;
        brain.next_jump = clock + 2.0 + 4.0 * unit(random);
        if (brain.stuck_ticks > 120)
            brain.wander = {64.0 + 384.0 * unit(random), 64.0 + 384.0 * unit(random), 0.0};
    }
    input.look = bot.body.orientation;
    const std::vector<world::PlayerCollisionBody> bodies = bodies_except(bot);
    world::step_player(bot.body, input, map.get(), dt(), bot.movement, bodies, 1.0, nullptr);
    bot.movement_flags = static_cast<std::uint8_t>(input.forward | (input.left << 2) |
                                                   (input.right << 3) | (input.jump << 4));
    bot.action_flags = 0x10;
    // A bot that fell off the map comes back.
    if (bot.body.position.z > 245.0 || !std::isfinite(bot.body.position.z)) {
        spawn(bot);
        return;
    }

    if (!target || best > sight_range || clock < brain.next_shot || match_ended_at) return;
    if (!target->bot && clock < target->spawned_at + spawn_grace) return;
    const world::Vec3 eye{bot.body.position.x, bot.body.position.y, bot.body.position.z};
    const world::Vec3 aim{target->body.position.x - eye.x, target->body.position.y - eye.y,
                          target->body.position.z + 0.9 - eye.z};
    const double reach = std::sqrt(aim.x * aim.x + aim.y * aim.y + aim.z * aim.z);
    if (reach < 1e-6) return;
    const std::optional<world::VoxelRayHit> wall = world::trace_first_solid(
        *map, {static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z)},
        {static_cast<float>(aim.x), static_cast<float>(aim.y), static_cast<float>(aim.z)},
        static_cast<float>(reach));
    if (wall) return;
    brain.next_shot = clock + shot_interval * (0.8 + 0.4 * unit(random));
    // Bots miss now and then: a little spread on the aim.
    std::normal_distribution<double> spread(0.0, 0.02 * reach);
    const world::Vec3 shot{aim.x + spread(random), aim.y + spread(random), aim.z + spread(random)};
    bot.action_flags = 0x11;
    std::uint8_t weapon = bot.tool;
    if (!world::find_weapon_definition(weapon) || world::find_weapon_definition(weapon)->range < 50)
        for (const std::uint8_t tool : bot.loadout)
            if (const auto* d = world::find_weapon_definition(tool); d && d->range >= 50) {
                weapon = tool;
                break;
            }
    bot.tool = weapon;
    shoot(bot, eye, shot, weapon, static_cast<std::uint8_t>(random()), loop);
}

}  // namespace quarrion::stand_in
