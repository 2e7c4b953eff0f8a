// The kick vote: a player asks to kick another for a reason; everyone else
// but the accused votes yes or no in the generic vote overlay, the asker's
// own vote counted yes. A majority of those who may vote ends it at once;
// otherwise it fails when its time is up. The texts go out as the retail
// literals the clients' overlay decodes.
#include <algorithm>

#include "apps/stand_in_server/host_status.h"
#include "apps/stand_in_server/server_state.h"
#include "network/protocol168/reader.h"

namespace quarrion::stand_in {

namespace {

constexpr double vote_seconds = 30.0;
constexpr double seconds_between_votes = 60.0;
constexpr std::size_t fewest_players = 3;
constexpr const char* yes_choice = "('KICK_YES', ())";
constexpr const char* no_choice = "('KICK_NO', ())";
constexpr const char* reasons[] = {"Griefing", "Hacking", "Abuse"};

// A name inside a literal's quotes: its quote and escape bytes left out.
std::string literal_text(const std::string& name) {
    std::string out = "'";
    for (const char c : name)
        if (c != '\'' && c != '\\') out += c;
    return out + "'";
}

}  // namespace

std::size_t StandInServer::State::kick_voters(const KickVote& vote) const {
    std::size_t voters = 0;
    for (const Player& player : players)
        voters +=
            player.used && !player.bot && player.spawned && player_id(*this, player) != vote.target;
    return voters;
}

std::optional<std::string> StandInServer::State::initiate_kick(
    Player& asker, std::span<const std::uint8_t> packet) {
    if (packet.size() != 4 || packet[3] > 2) return "a malformed InitiateKickMessage(48)";
    const std::uint8_t self = player_id(*this, asker);
    const std::uint8_t target = packet[2];
    const auto humans =
        static_cast<std::size_t>(std::count_if(players.begin(), players.end(), [](const Player& p) {
            return p.used && !p.bot && p.spawned;
        }));
    const bool too_soon = last_kick_vote && clock - *last_kick_vote < seconds_between_votes;
    if (!asker.spawned || asker.team == spectator_team || humans < fewest_players || kick_vote ||
        too_soon || target >= players.size() || target == self || !players[target].used ||
        players[target].bot || !players[target].spawned)
        return std::nullopt;  // the asker's client shows why itself
    KickVote vote;
    vote.id = ++vote_serial;
    vote.target = target;
    vote.target_admission = players[target].admission;
    vote.ends_at = clock + vote_seconds;
    vote.ballots[self] = true;
    kick_vote = vote;
    last_kick_vote = clock;
    log_line("player " + std::to_string(self) + " asks to kick player " + std::to_string(target) +
             " for " + reasons[packet[3]]);
    const std::string title = "('VOTE_TO_KICK_TITLE', ())";
    const std::string description =
        "('VOTE_TO_KICK_DESCRIPTION', (" + literal_text(players[target].name) + ", " +
        literal_text(reasons[packet[3]]) + ", " + literal_text(asker.name) + "))";
    for (Player& player : players) {
        if (!player.used || player.bot || !player.spawned) continue;
        // Allowed to change the choice, hidden after it, and a vote for all
        // but the accused.
        const std::uint8_t flags = player_id(*this, player) == target ? 0x03 : 0x07;
        send(player, wire::generic_vote(vote.id, 0, kick_counts(), title, description, flags));
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::int32_t>> StandInServer::State::kick_counts() const {
    std::int32_t yes = 0;
    std::int32_t no = 0;
    if (kick_vote)
        for (const auto& [voter, ballot] : kick_vote->ballots)
            (ballot ? yes : no) += 1;
    return {{yes_choice, yes}, {no_choice, no}};
}

std::optional<std::string> StandInServer::State::cast_vote(Player& voter,
                                                           std::span<const std::uint8_t> packet) {
    // The cast: the vote id, kind 1 and one candidate, its value 0.
    network::protocol168::Reader reader(packet);
    const auto id = reader.u8();
    const auto kind = reader.u8();
    const auto count = reader.u16();
    const auto choice = reader.string(128);
    const auto value = reader.i32();
    const auto first = reader.string(256);
    const auto second = reader.string(256);
    const auto flags = reader.u8();
    if (!id || kind != 1 || count != 1 || !choice || !value || !first || !second || !flags ||
        !reader.at_end())
        return "a malformed GenericVoteMessage(47)";
    const std::uint8_t self = player_id(*this, voter);
    if (!kick_vote || *id != kick_vote->id || self == kick_vote->target || !voter.spawned)
        return std::nullopt;
    if (*choice != yes_choice && *choice != no_choice) return std::nullopt;
    kick_vote->ballots[self] = *choice == yes_choice;
    broadcast(wire::generic_vote(kick_vote->id, 2, kick_counts(), "", "", 0));
    step_kick_vote();
    return std::nullopt;
}

void StandInServer::State::step_kick_vote() {
    if (!kick_vote) return;
    const KickVote vote = *kick_vote;
    Player& target = players[vote.target];
    const bool target_here = target.used && target.admission == vote.target_admission;
    const std::size_t voters = kick_voters(vote);
    const auto counts = kick_counts();
    const auto yes = static_cast<std::size_t>(counts[0].second);
    const auto no = static_cast<std::size_t>(counts[1].second);
    const bool kicked = target_here && yes * 2 > voters;
    const bool failed = !target_here || no * 2 >= voters || clock >= vote.ends_at;
    if (!kicked && !failed) return;
    kick_vote.reset();
    const std::string name = target_here ? target.name : std::string("The player");
    broadcast(wire::generic_vote(vote.id, 3, counts,
                                 kicked ? name + " was kicked" : name + " stays", "", 0));
    if (kicked) drop(target, "kicked by a vote");
}

}  // namespace quarrion::stand_in
