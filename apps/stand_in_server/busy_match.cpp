// The busy match of a benchmark: terrain edits, slab collapses and chat lines
// that the server makes itself on its timers, each in a living bot's name.
// An edit builds a block beside a bot; the next one blows a crater where it
// stands. A collapse builds a slab of 32 x 32 x 3 blocks on one pillar above
// a bot, and half a period later cuts the pillar, so that every client's
// collapse search lets the slab fall. The server's own map follows each
// change closely enough for its bots to walk it.
#include <algorithm>
#include <string>

#include "apps/stand_in_server/server_state.h"

namespace quarrion::stand_in {

namespace {

constexpr std::uint8_t crater_kind = 10;  // a sphere of radius 3
// The crater loop compares squared distances with a strict less-than, so a cell exactly three away
// stays solid.
constexpr std::int32_t crater_radius = 3;
constexpr std::uint8_t single_cell_kind = 0;
constexpr std::uint8_t full_damage = 255;  // quarters
constexpr std::int16_t slab_side = 32;
constexpr std::int16_t slab_layers = 3;
constexpr std::int16_t slab_clearance = 6;  // cells between the highest ground and the slab
// z grows downwards, so this is the deepest cell that inside() accepts; anything below it is left
// alone.
constexpr std::int16_t top_buildable_z = 237;
constexpr const char* chat_lines[] = {"push left", "need a medic",    "on me",
                                      "grenade!",  "hold the bridge", "nice shot"};

std::array<float, 3> centre_of(std::array<std::int16_t, 3> cell) {
    return {static_cast<float>(cell[0]), static_cast<float>(cell[1]), static_cast<float>(cell[2])};
}

// Callers cast coordinates to unsigned for the map, so a negative one must be turned away here
// before it wraps to a huge index.
bool inside(std::int32_t x, std::int32_t y, std::int32_t z) {
    return x >= 0 && x < 512 && y >= 0 && y < 512 && z >= 0 && z <= top_buildable_z;
}

}  // namespace

// Three independent timers share one list of living bots. Edits and collapses each alternate
// between two states, kept in busy.built and busy.pillar: empty means build next, set means
// destroy what was built.
void StandInServer::State::step_busy() {
    const BusyMatch& plan = config.busy;
    // The bot whose name the next change carries: the living ones in turn.
    std::vector<Player*> living;
    for (Player& player : players)
        if (player.used && player.bot && player.alive) living.push_back(&player);
    // No timer has moved yet, so a change that is due waits for the first call with a living bot.
    // The modulo in pick also needs a list that is not empty.
    if (living.empty() || match_ended_at) return;
    const auto pick = [&](std::uint32_t turn) -> Player& { return *living[turn % living.size()]; };

    if (plan.edit_seconds > 0.0 && clock >= busy.next_edit) {
        // Counted from now and not from the missed due time, so a late call does not set off a
        // burst of catch-up edits.
        busy.next_edit = clock + plan.edit_seconds;
        // Halving gives a block and its crater the same turn: edits 0 and 1 take living[0], 2 and
        // 3 take living[1], as long as the list stays the same and each build finds a valid cell.
        Player& bot = pick(busy.edits / 2);
        const std::uint8_t id = player_id(*this, bot);
        if (!busy.built) {
            const auto x =
                static_cast<std::int16_t>(std::clamp(bot.body.position.x + 2.0, 0.0, 511.0));
            const auto y = static_cast<std::int16_t>(std::clamp(bot.body.position.y, 0.0, 511.0));
            const auto top = static_cast<std::int16_t>(
                map->surface_z(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)));
            // One less in z is one cell higher: a surface at 200 puts the block at 199.
            const std::array<std::int16_t, 3> cell{x, y, static_cast<std::int16_t>(top - 1)};
            // When the cell is refused, busy.built stays empty and the next edit tries to build
            // again, though this one still counts.
            if (inside(cell[0], cell[1], cell[2])) {
                build_cells(bot, loop, cell, cell);
                busy.built = cell;
            }
        } else {
            const std::array<std::int16_t, 3> at = *busy.built;
            busy.built.reset();
            // The count of edits serves as the seed, cut to its low eight bits, so it repeats
            // after 256 edits.
            broadcast(wire::damage(id, crater_kind, full_damage, 5, true,
                                   static_cast<std::uint8_t>(busy.edits), centre_of(at)));
            const std::int32_t r = crater_radius;
            // Clears the same place in the server's map. With r = 3 the sum of squares must stay
            // below 9: offset (2, 2, 0) gives 8 and is cleared, (2, 2, 1) gives 9 and stays.
            for (std::int32_t dz = -r; dz <= r; ++dz)
                for (std::int32_t dy = -r; dy <= r; ++dy)
                    for (std::int32_t dx = -r; dx <= r; ++dx)
                        if (dx * dx + dy * dy + dz * dz < r * r &&
                            inside(at[0] + dx, at[1] + dy, at[2] + dz))
                            (void)map->clear_voxel(static_cast<std::uint32_t>(at[0] + dx),
                                                   static_cast<std::uint32_t>(at[1] + dy),
                                                   static_cast<std::uint32_t>(at[2] + dz));
        }
        ++busy.edits;
    }

    if (plan.collapse_seconds > 0.0 && clock >= busy.next_collapse) {
        Player& bot = pick(busy.edits + 1);
        const std::uint8_t id = player_id(*this, bot);
        if (!busy.pillar) {
            // Set before the early return below, so a spot without enough height is tried again
            // half a period later and not on every call.
            busy.next_collapse = clock + plan.collapse_seconds / 2.0;
            // Centres the slab on the bot: at x = 100 it covers 84 to 115. The clamp ends at 479,
            // which keeps the last column at 510.
            const auto x0 = static_cast<std::int16_t>(
                std::clamp(bot.body.position.x - slab_side / 2.0, 0.0, 511.0 - slab_side));
            const auto y0 = static_cast<std::int16_t>(
                std::clamp(bot.body.position.y - slab_side / 2.0, 0.0, 511.0 - slab_side));
            // The highest ground has the smallest z, hence the minimum over all columns under the
            // slab.
            std::int16_t highest = top_buildable_z;
            for (std::int16_t x = x0; x < x0 + slab_side; ++x)
                for (std::int16_t y = y0; y < y0 + slab_side; ++y)
                    highest = std::min<std::int16_t>(
                        highest,
                        static_cast<std::int16_t>(map->surface_z(static_cast<std::uint32_t>(x),
                                                                 static_cast<std::uint32_t>(y))));
            // With the highest ground at 200 the bottom layer lies at 194 and the top one at 192.
            const auto bottom = static_cast<std::int16_t>(highest - slab_clearance);
            // Nothing has been sent or built yet, so leaving here is harmless to the slab's state;
            // it also puts off a due chat line to the next call.
            if (bottom - slab_layers < 1) return;
            const world::VxlColor color{0x70, 0x60, 0x50, 255};
            const auto add = [&](std::int16_t x, std::int16_t y, std::int16_t z) {
                (void)map->add_user_block(
                    static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                    static_cast<std::uint32_t>(z), color, map->standard_health(), false);
            };
            // These are the same three bytes as in color and bot.color; change them together, or
            // the server's blocks and the announced colour differ.
            broadcast(wire::set_color(id, color.r, color.g, color.b));
            bot.color = 0x706050;
            for (std::int16_t z = static_cast<std::int16_t>(bottom - slab_layers + 1); z <= bottom;
                 ++z)
                for (std::int16_t y = y0; y < y0 + slab_side; ++y) {
                    for (std::int16_t x = x0; x < x0 + slab_side; ++x)
                        add(x, y, z);
                    // One line covers a whole row, both ends included, so the slab takes 3 x 32 =
                    // 96 packets and not 3072.
                    broadcast(
                        wire::block_line(loop, id, {x0, y, z},
                                         {static_cast<std::int16_t>(x0 + slab_side - 1), y, z}));
                }
            const auto px = static_cast<std::int16_t>(x0 + slab_side / 2);
            const auto py = static_cast<std::int16_t>(y0 + slab_side / 2);
            const auto ground = static_cast<std::int16_t>(
                map->surface_z(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py)));
            for (std::int16_t z = static_cast<std::int16_t>(bottom + 1); z < ground; ++z)
                add(px, py, z);
            broadcast(wire::block_line(loop, id, {px, py, static_cast<std::int16_t>(bottom + 1)},
                                       {px, py, static_cast<std::int16_t>(ground - 1)}));
            busy.pillar =
                std::array<std::int16_t, 3>{px, py, static_cast<std::int16_t>(bottom + 1)};
            // Holds the lowest x and y but the largest z, as the removal loop counts its layers
            // upwards from the bottom one.
            busy.slab_corner = {x0, y0, bottom};
        } else {
            busy.next_collapse = clock + plan.collapse_seconds / 2.0;
            // Copied out before the reset, which makes the next due collapse build a new slab.
            const std::array<std::int16_t, 3> cut = *busy.pillar;
            busy.pillar.reset();
            broadcast(wire::damage(id, single_cell_kind, full_damage, 4, true, 0, centre_of(cut)));
            (void)map->clear_voxel(static_cast<std::uint32_t>(cut[0]),
                                   static_cast<std::uint32_t>(cut[1]),
                                   static_cast<std::uint32_t>(cut[2]));
            // The slab falls on every client; here it is gone at once.
            const auto [x0, y0, bottom] = busy.slab_corner;
            // These bounds must match the building loop above, or parts of the slab stay in the
            // server's map. They come from the saved corner, since the bot may have moved or
            // another may have been picked.
            for (std::int16_t z = static_cast<std::int16_t>(bottom - slab_layers + 1); z <= bottom;
                 ++z)
                for (std::int16_t y = y0; y < y0 + slab_side; ++y)
                    for (std::int16_t x = x0; x < x0 + slab_side; ++x)
                        (void)map->clear_voxel(static_cast<std::uint32_t>(x),
                                               static_cast<std::uint32_t>(y),
                                               static_cast<std::uint32_t>(z));
        }
    }

    if (plan.chat_seconds > 0.0 && clock >= busy.next_chat) {
        busy.next_chat = clock + plan.chat_seconds;
        // Steps of seven spread the lines over the bots: with five alive, the first three come
        // from indexes 3, 0 and 2.
        Player& bot = pick(busy.lines * 7 + 3);
        broadcast(wire::chat_message(player_id(*this, bot), 0,
                                     chat_lines[busy.lines % std::size(chat_lines)]));
        ++busy.lines;
    }
}

}  // namespace quarrion::stand_in
