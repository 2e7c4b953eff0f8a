// The lobby side of the create-match menu: its players, name, authority and
// join state, the member actions and the chat.
#include <algorithm>
#include <utility>

#include "frontend/screens/create_match/create_match_menu_model.h"

namespace quarrion::frontend {

namespace {

// In UTF-8 every byte after the first one of a multi-byte character has 10 as its top two bits:
// for "é" (C3 A9) this is false for C3 and true for A9.
bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The cast keeps bytes of 0x80 and above from comparing as negative where char is signed; without
// it, accented letters would count as control bytes. Tab is let through.
bool holds_control_byte(std::string_view text) {
    return std::ranges::any_of(
        text, [](char byte) { return static_cast<unsigned char>(byte) < 0x20 && byte != '\t'; });
}

}  // namespace

void CreateMatchMenuModel::set_players(std::vector<CreateMatchPlayer> players) {
    if (players.size() > max_players) players.resize(max_players);
    lobby_players = std::move(players);
    // Keeps first_player on the start of a page that exists. With pages of 10, a list cut to 11
    // players allows at most (11 - 1) / 10 * 10 = 10, while a lower page stays where it was.
    if (lobby_players.empty())
        first_player = 0;
    else
        first_player = std::min<std::uint64_t>(
            first_player, (lobby_players.size() - 1) / players_per_page * players_per_page);
    // The owner's name replaces just this literal default, so a name already set or derived stays
    // when the players change.
    if (name != "Private Match") return;
    const auto owner = std::ranges::find_if(lobby_players, &CreateMatchPlayer::owner);
    if (owner != lobby_players.end() && !owner->name.empty()) name = owner->name + "'s Lobby";
}

bool CreateMatchMenuModel::set_lobby_name(std::string next) {
    if (!valid_utf8_with_code_point_limit(next, lobby_name_limit) || next == name) return false;
    name = std::move(next);
    return true;
}

void CreateMatchMenuModel::set_match_join_available(bool available, bool busy) {
    join_available = available;
    // Busy is dropped when there is nothing to join; otherwise it would also disable a host's
    // start button.
    join_busy = available && busy;
}

bool CreateMatchMenuModel::request_member_action(std::uint64_t member_id, bool kick) {
    // Id 0 stands for a member the lobby cannot address: no action reaches it.
    if (!host || !member_management || member_id == 0) return false;
    const auto player = std::ranges::find(lobby_players, member_id, &CreateMatchPlayer::id);
    // The owner can change team but not be kicked, and a player who is in a game can do neither.
    if (player == lobby_players.end() || player->in_game || (kick && player->owner)) return false;
    const std::uint8_t team = player->team == "TEAM1_COLOR"   ? 3
                              : player->team == "TEAM2_COLOR" ? 0
                                                              : 2;
    // The list itself is not changed here; the request is queued as an effect, and a kick carries
    // a team number too.
    effects.emplace_back(CreateMatchMemberEffect{member_id, kick, team});
    return true;
}

bool CreateMatchMenuModel::append_chat_text(std::string_view text) {
    if (!chat_focus || text.empty()) return false;
    // The joined text is tested as a whole, so input is taken in full or refused with chat_text
    // unchanged.
    std::string candidate = chat_text + std::string(text);
    if (!valid_utf8_with_code_point_limit(candidate, chat_limit) || holds_control_byte(candidate))
        return false;
    chat_text = std::move(candidate);
    return true;
}

bool CreateMatchMenuModel::erase_chat_code_point() {
    if (!chat_focus || chat_text.empty()) return false;
    std::size_t cut = chat_text.size() - 1;
    // Steps back to the first byte of the last character: "aé" is 61 C3 A9, so cut goes from 2 to
    // 1 and "a" remains.
    while (cut > 0 && is_continuation(chat_text[cut]))
        --cut;
    chat_text.resize(cut);
    return true;
}

bool CreateMatchMenuModel::submit_chat() {
    if (!chat_focus) return false;
    const std::size_t first = chat_text.find_first_not_of(" \t");
    // Blank input is neither sent nor cleared.
    if (first == std::string::npos) return false;
    const std::size_t last = chat_text.find_last_not_of(" \t");
    std::string trimmed = chat_text.substr(first, last - first + 1);
    if (!valid_utf8_with_code_point_limit(trimmed, chat_limit)) return false;
    effects.emplace_back(CreateMatchChatEffect{std::move(trimmed)});
    chat_text.clear();
    return true;
}

void CreateMatchMenuModel::cancel_chat() {
    chat_focus = false;
    chat_text.clear();
}

void CreateMatchMenuModel::set_chat_lines(std::vector<CreateMatchChatLine> lines) {
    std::vector<CreateMatchChatLine> kept;
    for (CreateMatchChatLine& line : lines) {
        // Filled in before the checks, so a line without an author is kept.
        if (line.author.empty()) line.author = "Player";
        if (!valid_utf8_with_code_point_limit(line.author, chat_author_limit) ||
            !valid_utf8_with_code_point_limit(line.text, chat_limit))
            continue;
        kept.push_back(std::move(line));
    }
    // Runs after the bad lines are gone, so they take no place among the last chat_line_limit
    // entries.
    if (kept.size() > chat_line_limit)
        kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(chat_line_limit));
    chat = std::move(kept);
}

}  // namespace quarrion::frontend
