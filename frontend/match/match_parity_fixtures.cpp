/*
 * Fills the chat, vote and results models with fixed sample data, so that their overlays can be
 * previewed without a server. The vote and the results are fed with packets through the models'
 * own apply calls. The end-of-match data comes in two steps: one function fills the results and
 * the roster and returns the remaining match state, and another turns that state into the team
 * state the overlay reads. Player ids, teams and award lists have to agree with each other across
 * these steps.
 */
#include "frontend/match/match_parity_fixtures.h"

#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/packets/roster.h"

namespace quarrion::frontend {

void fill_parity_chat_fixture(GameChatModel& chat) {
    chat = GameChatModel{};
    chat.add_player_message(std::string(parity_player_handles[2]), {44, 117, 179, 255},
                            "Bridge is ready!", true, 0);
    chat.add_player_message(std::string(parity_player_handles[4]), {137, 179, 44, 255},
                            "Incoming on the east side", false, 0);
    chat.add("The enemy intelligence has been dropped.", {255, 100, 100, 255});
    chat.begin(ChatChannel::global);
    chat.append_text("Meet at the bridge");
}

void fill_parity_vote_fixture(GenericVotingModel& voting) {
    voting.clear();
    network::GenericVoteMessagePacket packet;
    packet.vote_id = 0;
    packet.vote_kind = 0;
    packet.first_text = "('VOTE_MAP_TITLE', ())";
    packet.second_text = "('VOTE_MAP_DESCRIPTION', ())";
    // The server form of a text is kept here, a quoted key followed by its arguments, so that the
    // model's decoding is exercised too. The number is the vote count drawn in brackets.
    packet.candidates = {
        {"('City of Chicago', ())", 4}, {"('Castle Wars', ())", 2}, {"('Maya Jungle', ())", 1}};
    // With these flags the first cast ends voting and starts the close delay.
    packet.flag_0 = false;  // the choice may not be changed
    packet.flag_1 = true;   // hidden after casting
    packet.flag_2 = true;   // voting allowed
    voting.apply(packet);
}

ParityEndgameFixture fill_parity_endgame_fixture(MatchResultsModel& results,
                                                 network::Protocol168Roster& roster) {
    results.clear();
    roster.clear();
    ParityEndgameFixture fixture;
    fixture.map_name = "City Of Chicago";
    fixture.team_names = {"Blue", "Green"};
    fixture.team_colors = {{{44, 117, 179}, {137, 179, 44}}};
    fixture.team_scores = {200, 184};
    fixture.score_limit = 200;
    fixture.game_mode = 6;
    fixture.camera_positions = {{120, 180, 48}, {240, 260, 62}, {350, 140, 55}, {420, 360, 72}};
    fixture.camera_orientations.assign(4, {0, 0, 0});
    for (std::uint8_t i = 0; i < 8; ++i) {
        network::CreatePlayerPacket player;
        player.player_id = static_cast<std::uint8_t>(i + 1);
        player.name = std::string(parity_player_handles[i]);
        // Odd ids land on team 2 and even ids on team 3, which is what the two award lists below
        // rely on.
        player.team = i % 2 == 0 ? 2 : 3;
        player.class_id = static_cast<std::uint8_t>(i % 7);
        player.position = {128.0f + i, 128.0f, 32.0f};
        player.orientation = {1.0f, 0.0f, 0.0f};
        player.loadout = {17};
        roster.apply(player, nullptr);
        // Scores are indexed by player id, not by seat, and fall by 137 each: player 1 has 2100
        // and player 8 has 1141.
        fixture.player_scores[i + 1] = 2100 - 137 * i;
        fixture.player_score_known[i + 1] = true;
    }
    network::GameStatsPacket first;
    first.result_code = 2;
    first.entries = {{1, 5}, {3, 8}, {5, 11}, {7, 13}};
    results.apply(first);
    network::GameStatsPacket second;
    second.result_code = 3;
    // These ids are the team 3 players, as those of the first list are the team 2 players, so both
    // columns have awards to show.
    second.entries = {{2, 9}, {4, 14}, {6, 18}, {8, 24}};
    results.apply(second);
    network::RankUpsPacket rank_ups;
    rank_ups.entries = {{1, 2440, 2520}};
    results.apply(rank_ups);
    results.apply(network::ShowTextMessagePacket{0, 0.0f});
    results.show(2);
    // Fixed steps, about 5.77 seconds in all, make the preview stop at the same moment on each
    // run.
    results.tick(5.5);
    results.tick(1.0 / 60.0);
    results.tick(0.25);
    return fixture;
}

// Index 0 becomes team1, which the results overlay draws on the left with the awards of team 2.
// The scores then read "200/200" and "184/200".
ChangeTeamServerState parity_endgame_team_state(const ParityEndgameFixture& fixture) {
    ChangeTeamServerState teams;
    teams.team1_name = fixture.team_names[0];
    teams.team2_name = fixture.team_names[1];
    teams.team1_color = fixture.team_colors[0];
    teams.team2_color = fixture.team_colors[1];
    teams.team1_score = fixture.team_scores[0];
    teams.team2_score = fixture.team_scores[1];
    teams.score_limit = fixture.score_limit;
    teams.team1_shows_score = teams.team2_shows_score = true;
    teams.team1_shows_limit = teams.team2_shows_limit = true;
    return teams;
}

}  // namespace quarrion::frontend
