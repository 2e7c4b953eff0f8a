#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarrion::frontend {

struct ChangeTeamServerState;

// The one-line result of a finished match from the team names and scores, the
// way the match ended (0 end of map, 1 team win, 2 base destroyed, 3 zombies
// win, 4 survivors win, 6 first team wins, 7 second team wins, 8 draw) and the
// decided winning team (2 or 3; anything else names none). The lookup
// translates a key and may be empty; an empty answer or the key itself means
// no translation, and the built-in English text is used. Team names are
// inserted as written: placeholders inside a name are never filled.
std::string retail_match_result_message(const ChangeTeamServerState& state,
                                        std::optional<std::uint8_t> outcome, int winner_team,
                                        const std::function<std::string(std::string_view)>& lookup);

}  // namespace quarrion::frontend
