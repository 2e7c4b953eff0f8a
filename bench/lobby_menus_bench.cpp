// The lobby screens' per-frame cost against the 8 ms frame budget:
//  - the create-match lobby page, its record and its draw list, with nine
//    players and 32 chat lines;
//  - the friends-and-lobby screen taking a snapshot of 512 friends while 512
//    search rows are held, then drawn; beside it, only copying that snapshot,
//    which the taking cannot beat (its key scans must stay linear).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/best_of.h"
#include "frontend/screens/create_match/create_match_menu_model.h"
#include "frontend/screens/create_match/create_match_presentation.h"
#include "frontend/screens/friends/friends_lobby_menu_model.h"
#include "frontend/screens/friends/friends_lobby_presentation.h"

namespace {

using namespace quarrion;

// Builds in one timed run. The loops below and the division in report share this constant, so
// changing it keeps the per-frame figures right.
constexpr int frames = 200;
// Only scales the printed percentage. A screen over budget prints more than 100 % and the program
// still ends normally.
constexpr double budget_ms = 8.0;

// `commands` is read after the timed runs have filled it.
void report(const char* what, double seconds_per_run, const std::size_t& commands) {
    // The time covers a whole run of 200 frames: 0.4 s gives 2 ms per frame, printed as 25 % of
    // the budget.
    const double per_frame = seconds_per_run * 1000.0 / frames;
    std::printf("%-58s %8.4f ms/frame  %5.2f %% of 8 ms  (%zu commands)\n", what, per_frame,
                100.0 * per_frame / budget_ms, commands);
}

frontend::FriendsLobbyFriend row(std::string id, std::string status) {
    frontend::FriendsLobbyFriend f;
    f.account_id = std::move(id);
    // Reads the id back from f because the parameter was moved from above. The name runs past 30
    // characters, too long for the usual inline string buffer, so copying a row allocates.
    f.display_name = "Friend with a longer name " + f.account_id;
    f.presence = "online";
    f.friendship_status = std::move(status);
    return f;
}

}  // namespace

int main() {
    frontend::CreateMatchMenuModel lobby;
    std::vector<frontend::CreateMatchPlayer> players;
    // Ids run from 1 to 9 beside the names Player 0 to Player 8, and only the first entry has its
    // first two flags set.
    for (std::uint64_t i = 0; i < 9; ++i)
        players.push_back(
            {i + 1, "Player " + std::to_string(i), "TEAM1_COLOR", i == 0, i == 0, false});
    lobby.set_players(players);
    lobby.set_member_management_enabled(true);
    std::vector<frontend::CreateMatchChatLine> chat;
    for (int i = 0; i < 32; ++i)
        chat.push_back(
            {"Player " + std::to_string(i % 9), "a chat line of the lobby " + std::to_string(i)});
    lobby.set_chat_lines(chat);
    lobby.pointer_move(ui::Point{600, 200});
    const frontend::CreateMatchPresentation create_match;
    // Passed to report by reference. The order in which arguments are evaluated is unspecified, so
    // a copy could be taken while this is still 0.
    std::size_t commands = 0;
    report("create match: presentation + build, 9 players, 32 chat lines",
           bench::best_of(5,
                          [&] {
                              // The presentation record is made anew inside the loop, so its cost
                              // counts with the draw list's. The count is overwritten, not summed:
                              // it is one frame's.
                              for (int i = 0; i < frames; ++i)
                                  commands = create_match
                                                 .build(lobby.presentation(),
                                                        {{1600, 900}, 1000, "status"})
                                                 .size();
                          }),
           commands);

    frontend::FriendsLobbySnapshot snapshot;
    for (int i = 0; i < 512; ++i)
        snapshot.friends.push_back(row("friend-" + std::to_string(i), "accepted"));
    // These invitations travel in the snapshot too, so both the apply and the plain copy below pay
    // for them.
    for (int i = 0; i < 512; ++i)
        snapshot.invitations.push_back({"invite-" + std::to_string(i), "L", "Lobby", "Someone"});
    snapshot.lobby = frontend::FriendsLobby{"L1", "me", "Mine", "waiting", {}, 24, {}};
    std::vector<frontend::FriendsLobbyFriend> found;
    // No "found-" id equals a "friend-" id, so a search for one among the other has no early match
    // to stop at.
    for (int i = 0; i < 512; ++i)
        found.push_back(row("found-" + std::to_string(i), "none"));

    using Clock = std::chrono::steady_clock;
    frontend::FriendsLobbyMenuModel friends;
    friends.set_identity("me");
    friends.set_service_status(true, {});
    friends.enter(Clock::time_point{});
    // The first snapshot goes in before timing, so the timed calls replace an equal one rather
    // than fill an empty model.
    friends.apply_snapshot(snapshot, Clock::time_point{});
    friends.set_search_results(found);
    friends.move_selection(1);
    const frontend::FriendsLobbyPresentation friends_view;
    report("friends: apply_snapshot + build, 512 friends, 512 search rows",
           bench::best_of(5,
                          [&] {
                              for (int i = 0; i < frames; ++i) {
                                  // The same time point goes in every frame, so no time passes for
                                  // the model between snapshots.
                                  friends.apply_snapshot(snapshot, Clock::time_point{});
                                  commands = friends_view.build(friends, {1600, 900, 1000}).size();
                              }
                          }),
           commands);
    // Counts friends, 512 here, though it is printed in the commands column.
    std::size_t copied = 0;
    report("friends: copying the same snapshot only",
           bench::best_of(5,
                          [&] {
                              for (int i = 0; i < frames; ++i) {
                                  // The copy dies at the end of each pass, so freeing it is timed
                                  // as well.
                                  const frontend::FriendsLobbySnapshot copy = snapshot;
                                  copied = copy.friends.size();
                              }
                          }),
           copied);
}
