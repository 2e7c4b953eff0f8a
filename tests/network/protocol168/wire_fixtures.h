#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/stand_in_server/wire.h"

// Wire bytes for the tests and the test server: the server's packet layouts
// of the stand-in server's wire library, filled with fixed test values.
// Nothing here calls the client's encoders, so that a fault on one side
// cannot hide a fault on the other.
namespace quarrion::testing::wire {

using namespace quarrion::stand_in::wire;

// InitialInfo with the tests' fixed values.
struct InitialInfoFixture : InitialInfoFields {
    InitialInfoFixture();
};
Bytes initial_info(const InitialInfoFixture& fixture);

// The match StateData sets beside its environment: the mode fields and each
// team's name, colour, value, rule bits (bit k is rule flag k) and classes.
// By default the rule bits lock the first team's side and the second
// team's score.
struct MatchStateFixture {
    std::array<std::uint8_t, 3> mode_fields{1, 2, 3};
    std::array<TeamFields, 2> teams{TeamFields{"Blue", {0, 0, 0xFF}, 12, 0x81, {0, 1}},
                                    TeamFields{"Green", {0, 0xFF, 0}, -3, 0x02, {3}}};
};
// StateData with a fixed environment, the match state and the given prefab
// names; `map_ended` says the map's match is over already.
Bytes state_data(std::uint8_t player_id, const std::vector<std::string>& prefab_names = {"bunker"},
                 bool map_ended = false, const MatchStateFixture& match = {});
// CreatePlayer(28) facing +x, at (128, 129, 230) unless a position is given.
Bytes create_player(std::uint8_t player_id, std::uint8_t team, std::uint8_t class_id,
                    const std::string& name, const Bytes& loadout,
                    std::array<float, 3> position = {128.0f, 129.0f, 230.0f});
// CreateEntity(21) of a kind, team 2, owner 3, at cell 256 on every axis and
// standing still.
Bytes create_entity(std::uint16_t id, std::uint8_t kind);
// UGCObjectives(68): the editing mode, then each row's objective key and
// count.
Bytes ugc_objectives(std::uint8_t mode,
                     const std::vector<std::pair<std::string, std::uint32_t>>& rows);
// One player row of WorldUpdate(2): a living player (health 100) standing
// still and holding the tool.
struct WorldRowFixture {
    std::uint8_t player_id = 0;
    std::array<float, 3> position{};
    std::array<float, 3> orientation{1.0f, 0.0f, 0.0f};
    std::uint8_t tool = 255;
    std::uint8_t state_flags = 0;
    std::uint8_t action_flags = 0;  // 0x40: zoomed in
};
// WorldUpdate(2) at a server loop with these rows and no entities or turrets.
Bytes world_update(std::uint32_t loop, const std::vector<WorldRowFixture>& rows);

// A 512 x 512 VXL: one coloured top span per column at a height that varies
// gently, and one column reaching the bottom row so that the deepest span
// byte is 239. `seed` changes the colours.
Bytes generated_vxl(std::uint32_t seed = 0);
// The same column of generated_vxl as a record: x, y and its bytes.
Bytes column_record(std::uint32_t x, std::uint32_t y, std::uint8_t top, std::uint32_t color);
// Full ordered MapSync records of a whole VXL; throws for bytes that are not
// one.
Bytes full_records(const Bytes& vxl);

// A costly function of bytes with its last input and result kept: the
// handshakes of a process mostly ask again for those of the same map.
template <typename Result = Bytes>
class LastBytesMemo {
public:
    template <typename Make>
    Result operator()(const Bytes& input, Make&& make) {
        {
            const std::lock_guard lock(mutex_);
            if (result_ && input_ == input) return *result_;
        }
        Result result = make(input);
        const std::lock_guard lock(mutex_);
        input_ = input;
        result_ = result;
        return result;
    }

private:
    std::mutex mutex_;
    Bytes input_;
    std::optional<Result> result_;
};

}  // namespace quarrion::testing::wire

namespace quarrion::network {

// Byte strings joined, for the packet tests that build packets piecewise.
inline std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                           const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace quarrion::network
