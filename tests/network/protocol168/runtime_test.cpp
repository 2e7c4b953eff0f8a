/*
 * Pins down the exact bytes of the runtime packets in both directions. One large table feeds raw
 * packets to decode_runtime_packet and compares the error text, and the tests after it decode
 * selected packets again to check the values in each record. The encoder tests then compare the
 * bytes written, decode several of them back and check that input beyond the limits gives an empty
 * result. The last test covers the rule for file names sent by a server.
 */
#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/asset_names.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/network/protocol168/wire_fixtures.h"

namespace quarrion::network {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace wire = testing::wire;

// Appends the text and a closing zero byte. The head is taken by value, so calls can be nested:
// the innermost string comes first in the packet.
Bytes with(Bytes head, const std::string& text) {
    head.insert(head.end(), text.begin(), text.end());
    head.push_back(0);
    return head;
}

// Writes the high byte first, as the HelpMessage rows need: 120.0f has the bits 0x42F00000 and
// becomes 42 F0 00 00.
Bytes be_f32(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

// The low-byte-first counterpart, used for the DisplayCountdown rows.
Bytes le_f32(float value) {
    Bytes out;
    wire::f32(out, value);
    return out;
}

Bytes le_u32(std::uint32_t value) {
    Bytes out;
    wire::u32(out, value);
    return out;
}

// Returns a reference into the result it was given. Callers pass a temporary, so they must copy
// the record, or use it within the same expression, before that temporary is destroyed.
template <typename Record>
const Record& decoded_as(const RuntimeDecodeResult& result) {
    // A wrong record type is reported as a failure, and this empty record lets the test carry on
    // instead of throwing from std::get.
    static const Record empty{};
    if (!result.packet || !std::holds_alternative<Record>(*result.packet)) {
        ADD_FAILURE() << "not the expected record: " << result.error;
        return empty;
    }
    return std::get<Record>(*result.packet);
}

// Every runtime packet family: the bytes as the server sends them and the
// decoder's answer ("" for accepted). Rows are written from the wire layouts.
TEST(RuntimeDecoding, AcceptsAndRefusesExactBytes) {
    // An empty error string means the packet must be accepted. Otherwise the text must match
    // exactly, which also tells apart the stage at which decoding stopped.
    struct Case {
        Bytes bytes;
        const char* error;
    };
    // Read low byte first this is 0x0040, or 64. Fixed-point values count in sixty-fourths, so it
    // stands for 1.0.
    const Bytes fixed1{0x40, 0x00};
    // Many families have an accepted row, one cut short and one with a byte too many. Others sit
    // on both sides of a limit: a chat text of 1024 bytes passes and 1025 fails, a rank score of
    // 9223372036854775807 passes and one more fails. Choices made by a byte inside the packet get
    // rows of their own, since ChangeEntity reads a different tail for each action from 0 to 7.
    const Case cases[] = {
        {{}, "empty runtime packet"},
        {{3}, "packet is not a supported runtime packet"},
        {{28, 0}, "packet is not a supported runtime packet"},
        {{99, 5, 1}, "packet is not a supported runtime packet"},
        {{119}, "packet is not a supported runtime packet"},
        {{240, 1}, "packet is not a supported runtime packet"},
        // ClockSync(0)
        {{0, 0xD2, 0x04, 0, 0, 9, 0, 0, 0}, ""},
        {{0, 0xD2, 0x04, 0, 0, 9, 0, 0}, "malformed ClockSync(0)"},
        {{0, 0xD2, 0x04, 0, 0, 9, 0, 0, 0, 0}, "ClockSync(0) has trailing bytes"},
        // SetHP(5)
        {{5, 80, 2, 0x40, 0, 0x80, 0, 0, 0x80}, ""},
        {{5, 80, 2, 0x40, 0, 0x80, 0, 0}, "malformed SetHP(5)"},
        {{5, 80, 2, 0x40, 0, 0x80, 0, 0, 0x80, 1}, "SetHP(5) has trailing bytes"},
        // ChangeEntity(16)
        {{16, 1, 0, 0, 9}, ""},
        {{16, 1, 0, 1, 0x40, 0, 0x40, 0, 0x40, 0}, ""},
        {{16, 1, 0, 1, 0x40, 0, 0x40, 0, 0x40}, "truncated ChangeEntity(16) position"},
        {{16, 1, 0, 2, 0x40, 0}, "truncated ChangeEntity(16) velocity"},
        {{16, 1, 0, 0}, "truncated ChangeEntity(16) state"},
        {{16, 1, 0, 3}, "truncated ChangeEntity(16) player"},
        {{16, 1, 0, 4, 0x40}, "truncated ChangeEntity(16) forward vector"},
        {{16, 1, 0, 5}, "truncated ChangeEntity(16) target"},
        {{16, 1, 0, 6, 0x40}, "truncated ChangeEntity(16) fuse"},
        {{16, 1, 0, 7, 0x40}, "truncated ChangeEntity(16) ammo"},
        {{16, 1, 0, 6, 0x40, 0}, ""},
        {{16, 1, 0, 8, 0}, "malformed ChangeEntity(16) header"},
        {{16, 1, 0}, "malformed ChangeEntity(16) header"},
        {{16, 1, 0, 0, 9, 9}, "ChangeEntity(16) has trailing bytes"},
        // ChangePlayer(17)
        {{17, 4, 0, 3}, ""},
        {{17, 4, 0, 8, 1}, ""},
        {{17, 4, 0, 8}, "malformed ChangePlayer(17) boolean"},
        {{17, 4, 0, 9, 2}, "malformed ChangePlayer(17) boolean"},
        {{17, 4, 0, 10}, "malformed ChangePlayer(17) header"},
        {{17, 4, 0, 3, 0}, "ChangePlayer(17) has trailing bytes"},
        // POIFocus(18), DestroyEntity(19), HitEntity(20)
        {{18, 0x40, 0, 0x40, 0, 0x40, 0}, ""},
        {{18, 0x40, 0, 0x40, 0, 0x40}, "malformed POIFocus(18) target"},
        {{19, 7, 0}, ""},
        {{19, 7}, "malformed DestroyEntity(19)"},
        {{20, 7, 0, 0, 0, 0, 0, 0, 0, 2}, ""},
        {{20, 7, 0, 0, 0, 0, 0, 0, 0}, "malformed HitEntity(20)"},
        // PrefabComplete(29)
        {{29}, ""},
        {{29, 0}, "PrefabComplete(29) has trailing bytes"},
        // ExplodeCorpse(36)
        {{36, 3, 1}, ""},
        {{36, 3, 2}, "malformed ExplodeCorpse(36)"},
        // KillAction(46)
        {{46, 1, 2, 8, 5, 0, 1, 1}, ""},
        {{46, 1, 2, 8, 5, 0, 2, 1}, "malformed KillAction(46)"},
        {{46, 1, 2, 8, 5, 0, 1, 2}, "malformed KillAction(46)"},
        {{46, 1, 2, 8, 5, 0, 1}, "malformed KillAction(46)"},
        {{46, 1, 2, 8, 5, 0, 1, 1, 0}, "KillAction(46) has trailing bytes"},
        // PlayerLeft(64), PickPickup(70)
        {{64, 3}, ""},
        {{64}, "malformed PlayerLeft(64)"},
        {{70, 3, 14, 1}, ""},
        {{70, 3, 14, 3}, "malformed PickPickup(70)"},
        // Sounds and music
        {with({22}, "wind.ogg") + Bytes{9, 0}, ""},
        {with({22}, "wind.ogg") + Bytes{9, 65}, "malformed CreateAmbientSound(22)"},
        {with({22}, "wind.ogg") + Bytes{9, 1, 1, 0, 2, 0, 3},
         "truncated CreateAmbientSound(22) points"},
        {with({22}, "../wind.ogg") + Bytes{9, 0}, "unsafe CreateAmbientSound(22) sound name"},
        {with({22}, "a/b.ogg") + Bytes{9, 0}, "unsafe CreateAmbientSound(22) sound name"},
        {{22, 'a', 'b'}, "malformed CreateAmbientSound(22)"},
        {{23, 4, 0, 0x40, 0, 0x40, 0}, ""},
        {{23, 4, 0xFC, 0x40, 0, 0x40, 0}, ""},
        {{23, 4, 1, 0x40, 0, 0x40, 0}, "malformed PlaySound(23)"},
        {{23, 4, 1, 0x40, 0, 0x40, 0, 6}, ""},
        {{23, 4, 2, 0x40, 0, 0x40, 0, 1, 0, 2, 0, 3, 0}, "malformed PlaySound(23)"},
        {{23, 4, 3, 0x40, 0, 0x40, 0, 6, 1, 0, 2, 0, 3, 0, 4, 0}, ""},
        {{23, 4, 0, 0x40, 0, 0x40, 0, 0}, "PlaySound(23) has trailing bytes"},
        {with({24}, "birds") + Bytes{0, 0x40, 0, 0x40, 0}, ""},
        {with({24}, "birds") + Bytes{0, 0x40, 0}, "malformed PlayAmbientSound(24)"},
        {with({24}, "..") + Bytes{0, 0x40, 0, 0x40, 0}, "unsafe PlayAmbientSound(24) sound name"},
        {{25, 6}, ""},
        {{25}, "malformed StopSound(25)"},
        {with({26}, "Theme 2.ogg") + fixed1, ""},
        {with({26}, "Theme 2.ogg"), "malformed PlayMusic(26)"},
        {with({26}, "music\\x.ogg") + fixed1, "unsafe PlayMusic(26) music name"},
        {{27}, ""},
        {{27, 1}, "StopMusic(27) has trailing bytes"},
        {{74, 0, 10, 20, 30}, ""},
        {{74, 1, 10, 20, 30}, "malformed FogColor(74)"},
        {{74, 0, 10, 20}, "malformed FogColor(74)"},
        {{74, 0, 10, 20, 30, 40}, "FogColor(74) has trailing bytes"},
        {with({51}, "Night Sky-2_b.txt"), ""},
        {with({51}, ".txt"), ""},
        {with({51}, "Night.TXT"), "malformed or unsafe SkyboxData(51) definition name"},
        {with({51}, "sky/night.txt"), "malformed or unsafe SkyboxData(51) definition name"},
        {with({51}, std::string(60, 'a') + ".txt"),
         "malformed or unsafe SkyboxData(51) definition name"},
        {with({51}, "night.txt") + Bytes{1}, "SkyboxData(51) has trailing bytes"},
        {{118, 0}, ""},
        {{118, 2, 1, 2, 3, 4, 5, 6, 7, 8}, ""},
        {{118, 2, 1, 2, 3, 4, 5, 6, 7}, "truncated SetGroundColors(118) palette"},
        {{118}, "malformed SetGroundColors(118) count"},
        // Minimap and zones
        {with({41, 1, 0, 5, 0x10, 0x20, 0x30, 0, 0, 0, 0, 0, 0}, "Base") + Bytes{1}, ""},
        {with({41, 1, 0, 5, 0x10, 0x20, 0x30, 0, 0, 0, 0, 0, 0}, "Base") + Bytes{2},
         "malformed MinimapBillboard(41)"},
        {with({41, 1, 0, 5, 0x10, 0x20, 0x30, 0, 0, 0, 0, 0, 0}, std::string(97, 'x')) + Bytes{1},
         "malformed MinimapBillboard(41)"},
        {{42, 1, 0}, ""},
        {{42, 1}, "malformed MinimapBillboardClear(42)"},
        {{43, 1, 1, 2, 3, 9, 0, 9, 0, 9, 0, 1, 0, 1, 0, 1, 0, 0x40, 0, 7, 1}, ""},
        {{43, 1, 1, 2}, "malformed MinimapZone(43) header"},
        {{43, 1, 1, 2, 3, 9, 0, 9}, "truncated MinimapZone(43) minimum"},
        {{43, 1, 1, 2, 3, 9, 0, 9, 0, 9, 0, 1, 0}, "truncated MinimapZone(43) maximum"},
        {{43, 1, 1, 2, 3, 9, 0, 9, 0, 9, 0, 1, 0, 1, 0, 1, 0, 0x40, 0, 7, 3},
         "malformed MinimapZone(43) tail"},
        {{44, 1, 0, 1, 0, 1, 0, 2, 0, 2, 0, 2, 0}, ""},
        {{44, 1, 0, 1, 0}, "truncated MinimapZoneClear(44) minimum"},
        {{44, 1, 0, 1, 0, 1, 0, 2, 0}, "truncated MinimapZoneClear(44) maximum"},
        {{108, 5, 0, 5, 0, 5, 0, 5, 0, 6, 0, 7, 0}, ""},
        {{108, 5, 0, 5, 0, 5, 0, 5, 0, 4, 0, 7, 0}, "malformed LockToZone(108) bounds"},
        {{108, 0xFD, 0xFF, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}, ""},  // -3 to 2 is ordered (signed)
        {{108, 5, 0, 5, 0}, "truncated LockToZone(108) minimum"},
        {{108, 5, 0, 5, 0, 5, 0, 5, 0, 6, 0}, "truncated LockToZone(108) maximum"},
        // Team rules
        {{79, 0, 1}, ""},
        {{79, 2, 0}, ""},
        {{79, 1, 1}, "malformed LockTeam(79)"},
        {{79, 3, 2}, "malformed LockTeam(79)"},
        {{80, 2, 1}, ""},
        {{80, 0, 1}, "malformed TeamLockClass(80)"},
        {{81, 3, 0}, ""},
        {{81, 3, 5}, "malformed TeamLockScore(81)"},
        {{82, 4, 0}, "malformed TeamInfiniteBlocks(82)"},
        {{83, 2}, "malformed TeamMapVisibility(83)"},
        {{83, 2, 1, 0}, "TeamMapVisibility(83) has trailing bytes"},
        {{106, 1, 4}, ""},
        {{106, 1, 5, 2, 1, 0x20, 0}, ""},
        {{106, 1, 5, 4, 0, 0x20, 0}, "malformed TerritoryBaseState(106)"},
        {{106, 1, 5, 2, 1}, "malformed TerritoryBaseState(106)"},
        {{106, 1, 8}, "malformed TerritoryBaseState(106)"},
        {{106, 1, 4, 0}, "TerritoryBaseState(106) has trailing bytes"},
        {{117, 2, 8, 0x40, 0, 3}, ""},
        {{117, 2, 0, 1, 0, 0, 0, 4, 0, 0, 0, 3}, ""},
        {{117, 2, 16}, "malformed TeamProgress(117) header"},
        {{117, 2, 8, 0x40}, "malformed TeamProgress(117) percent"},
        {{117, 2, 0, 1, 0, 0, 0, 4, 0, 0}, "malformed TeamProgress(117) fraction"},
        {{117, 2, 8, 0x40, 0}, "malformed TeamProgress(117) icon"},
        // Messages
        {with({49, 3, 0}, "hello"), ""},
        {with({49, 3, 9}, std::string(1024, 'x')), ""},
        {with({49, 3, 0}, std::string(1025, 'x')), "malformed ChatMessage(49)"},
        {{49, 3, 0, 'h', 'i'}, "malformed ChatMessage(49)"},
        {with(with({50, 1, 1}, "key.name") + Bytes{1}, "p1") + Bytes{0}, ""},
        {with({50, 1, 2}, "key.name") + Bytes{0, 0}, "malformed LocalisedMessage(50) header"},
        {with({50, 1, 1}, "key.name") + Bytes{17}, "malformed LocalisedMessage(50) header"},
        {with({50, 1, 1}, "key.name") + Bytes{2, 'p', 0},
         "truncated LocalisedMessage(50) parameters"},
        {with({50, 1, 1}, "key.name") + Bytes{0, 2},
         "malformed LocalisedMessage(50) override flag"},
        {{109, 0x42, 0xF0, 0x00, 0x00, 0}, ""},
        {{109, 0x42, 0xF0, 0x00, 0x01, 0}, "malformed HelpMessage(109) header"},
        {{109, 0x00, 0x00, 0xF0, 0x42, 0}, ""},
        {Bytes{109} + be_f32(-1.0f) + Bytes{0}, "malformed HelpMessage(109) header"},
        {Bytes{109} + be_f32(std::numeric_limits<float>::quiet_NaN()) + Bytes{0},
         "malformed HelpMessage(109) header"},
        {Bytes{109} + be_f32(5.0f) + Bytes{33}, "malformed HelpMessage(109) header"},
        {Bytes{109} + be_f32(5.0f) + Bytes{2, 'a', 0}, "truncated HelpMessage(109) strings"},
        {{109, 0x42, 0xF0, 0x00}, "malformed HelpMessage(109) header"},
        {{73, 8, 0x40, 0}, ""},
        {{73, 9, 0x40, 0}, "malformed ShowTextMessage(73)"},
        {{73, 8, 0x40}, "malformed ShowTextMessage(73)"},
        // Votes
        {with(with(with({47, 1, 2, 1, 0}, "yes") + le_u32(3), "first"), "second") + Bytes{7}, ""},
        {{47, 1, 4, 0, 0}, "malformed GenericVoteMessage(47) header"},
        {{47, 1, 1, 4, 0}, "malformed GenericVoteMessage(47) header"},
        {with({47, 1, 1, 1, 0}, "yes") + Bytes{0, 0},
         "truncated GenericVoteMessage(47) candidates"},
        {{47, 1, 1, 0, 0, 0, 0, 8}, "malformed GenericVoteMessage(47) tail"},
        {{47, 1, 1, 0, 0, 0, 0}, "malformed GenericVoteMessage(47) tail"},
        // Clock, scores and results
        {Bytes{84} + le_f32(-12.5f), ""},
        {Bytes{84} + le_f32(std::numeric_limits<float>::infinity()),
         "malformed DisplayCountdown(84)"},
        {Bytes{84} + le_f32(std::numeric_limits<float>::quiet_NaN()),
         "malformed DisplayCountdown(84)"},
        {{84, 0, 0, 0}, "malformed DisplayCountdown(84)"},
        {{85, 1, 3, 7, 0xFF, 0xFF, 0xFF, 0xFF}, ""},
        {{85, 2, 3, 7, 0, 0, 0, 0}, "malformed SetScore(85)"},
        {{85, 1, 3, 7, 0, 0, 0}, "malformed SetScore(85)"},
        {{72, 1}, ""},
        {{72, 2}, "malformed ForceShowScores(72) flag"},
        {{72}, "malformed ForceShowScores(72) flag"},
        {with(with(Bytes{66} + le_u32(1) + le_u32(250), "10"), "12"), ""},
        {with(with(Bytes{66} + le_u32(1) + le_u32(4), "-0"), "0"), ""},
        {with(with(Bytes{66} + le_u32(1) + le_u32(4), "12"), "10"), "malformed RankUps(66) score"},
        {with(with(Bytes{66} + le_u32(1) + le_u32(4), "+1"), "2"), "malformed RankUps(66) score"},
        {with(with(Bytes{66} + le_u32(1) + le_u32(4), " 1"), "2"), "malformed RankUps(66) score"},
        {with(with(Bytes{66} + le_u32(1) + le_u32(4), "1"), "2x"), "malformed RankUps(66) score"},
        {with(with(Bytes{66} + le_u32(1) + le_u32(4), ""), "2"), "malformed RankUps(66) score"},
        {with(with(Bytes{66} + le_u32(1) + le_u32(4), "-1"), "2"), "malformed RankUps(66) score"},
        {with(with(Bytes{66} + le_u32(1) + le_u32(4), "1"), "9223372036854775808"),
         "malformed RankUps(66) score"},
        {with(with(Bytes{66} + le_u32(1) + le_u32(4), "1"), "9223372036854775807"), ""},
        {with(Bytes{66} + le_u32(1) + le_u32(4), std::string(33, '1')),
         "malformed RankUps(66) entry"},
        {Bytes{66} + le_u32(1) + le_u32(251), "malformed RankUps(66) reason"},
        {Bytes{66} + le_u32(252), "malformed RankUps(66) count"},
        {Bytes{66} + le_u32(0xFFFFFFFF), "malformed RankUps(66) count"},
        {Bytes{67} + le_u32(0) + le_u32(3), ""},
        {Bytes{67} + le_u32(1) + le_u32(3) + le_u32(127) + le_u32(29), ""},
        {Bytes{67} + le_u32(129) + le_u32(3), "malformed GameStats(67) header"},
        {Bytes{67} + le_u32(0) + le_u32(4), "malformed GameStats(67) header"},
        {Bytes{67} + le_u32(1) + le_u32(3) + le_u32(128) + le_u32(29),
         "malformed GameStats(67) entry"},
        {Bytes{67} + le_u32(1) + le_u32(3) + le_u32(0xFFFFFFFF) + le_u32(29),
         "malformed GameStats(67) entry"},
        {Bytes{67} + le_u32(1) + le_u32(3) + le_u32(1), "malformed GameStats(67) entry"},
        {{52}, ""},
        {{52, 0}, "MapEnded(52) has trailing bytes"},
        {{53}, ""},
        // UGC runtime
        {Bytes{68, 2} + le_u32(0), ""},
        {with(Bytes{68, 2} + le_u32(1), "Hold the hill") + le_u32(5), ""},
        {Bytes{68, 2} + le_u32(129), "malformed UGCObjectives(68) header"},
        {with(Bytes{68, 2} + le_u32(1), "Hold"), "truncated UGCObjectives(68) rows"},
        {Bytes{98} + le_u32(1) + Bytes{1, 1, 0, 2, 0, 3, 0, 9}, ""},
        {Bytes{98} + le_u32(2) + Bytes{1, 1, 0, 2, 0, 3, 0, 9, 1, 1, 0, 2, 0, 3, 0},
         "truncated InitialUGCBatch(98) item"},
        {Bytes{98} + le_u32(2) + Bytes{1, 1, 0, 2, 0, 3, 0, 9, 1, 1, 0},
         "truncated InitialUGCBatch(98) position"},
        {Bytes{98} + le_u32(2) + Bytes{1, 1, 0, 2, 0, 3, 0, 9},
         "truncated InitialUGCBatch(98) mode"},
        {Bytes{98} + le_u32(65537), "malformed InitialUGCBatch(98) count"},
        {Bytes{98} + le_u32(65536), "truncated InitialUGCBatch(98) mode"},
        {Bytes{102} + le_u32(0), ""},
        {Bytes{102} + le_u32(8) + Bytes{0x89, 0x50, 0x4E, 0x47, 0, 0, 0, 0}, ""},
        {Bytes{102} + le_u32(7) + Bytes{0x89, 0x50, 0x4E, 0x47, 0, 0, 0},
         "UGCMapInfo(102) is not a PNG"},
        {Bytes{102} + le_u32(8) + Bytes{0x89, 0x50, 0x4E, 0x48, 0, 0, 0, 0},
         "UGCMapInfo(102) is not a PNG"},
        {Bytes{102} + le_u32(10) + Bytes{0x89, 0x50, 0x4E, 0x47, 0, 0, 0, 0, 0},
         "malformed UGCMapInfo(102) length"},
        {Bytes{102} + le_u32(0x80000008) + Bytes{0x89, 0x50, 0x4E, 0x47, 0, 0, 0, 0},
         "malformed UGCMapInfo(102) length"},
        {{102, 0, 0}, "malformed UGCMapInfo(102) length"},
        // UGC control through the same entry point
        {{12, 7}, ""},
        {{12}, "SetUGCEditMode(12) must contain exactly one mode byte"},
        {{100, 4}, ""},
        {{100, 5}, "UGCMessage(100) has an unknown lifecycle command"},
        {{101, 100}, ""},
        {{101, 101}, "UGCMapLoadingFromHost(101) percent exceeds 100"},
    };
    for (const Case& c : cases) {
        const RuntimeDecodeResult result = decode_runtime_packet(c.bytes);
        // An empty row has no id to print, so -1 stands in. The conditional also turns the byte
        // into an int, which prints as a number and not as a character.
        EXPECT_EQ(result.error, c.error) << "packet id " << (c.bytes.empty() ? -1 : c.bytes[0])
                                         << ", " << c.bytes.size() << " bytes";
        // A result must hold either a packet or an error, so both halves are checked against the
        // same row.
        EXPECT_EQ(result.packet.has_value(), std::string(c.error).empty())
            << "packet id " << (c.bytes.empty() ? -1 : c.bytes[0]);
    }
}

TEST(RuntimeDecoding, EntityAndPlayerRecords) {
    const auto target =
        decoded_as<ChangeEntityPacket>(decode_runtime_packet(Bytes{16, 2, 1, 5, 0xFF}));
    // The id bytes 2 and 1 are read low byte first, giving 0x0102.
    EXPECT_EQ(target.entity_id, 0x0102);
    // The byte 0xFF is read as signed and gives -1, while 5 below stays 5.
    EXPECT_EQ(target.target, -1);
    // Action 5 carries a target alone, so fields belonging to other actions keep their defaults.
    EXPECT_EQ(target.state, 0);
    EXPECT_EQ(target.fuse, 0.0f);
    EXPECT_EQ(decoded_as<ChangeEntityPacket>(decode_runtime_packet(Bytes{16, 2, 1, 5, 5})).target,
              5);
    const auto moved = decoded_as<ChangeEntityPacket>(
        decode_runtime_packet(Bytes{16, 2, 1, 1, 0x40, 0, 0x40, 0x80, 0xFF, 0x7F}));
    // The top bit is a sign and the other 15 bits are the size in sixty-fourths. 0x8040 is
    // therefore -64/64 = -1.0, and 0x7FFF is 32767/64 = 511.984375.
    EXPECT_EQ(moved.position, (Vec3f{1.0f, -1.0f, 511.984375f}));
    EXPECT_EQ(moved.target, -1);  // untouched slots keep their initial values

    const auto visibility =
        decoded_as<ChangePlayerPacket>(decode_runtime_packet(Bytes{17, 4, 0, 9, 1}));
    // Action 9 sets the second visibility flag and must leave the first one alone.
    EXPECT_FALSE(visibility.mode_visibility_first);
    EXPECT_TRUE(visibility.mode_visibility_second);

    // Offsets 1-30 the fixed part, 31 and 32 the counts, 33 the extra byte.
    Bytes entity{21};
    // Builds the fixed part field by field: 1 id byte, 2 for the entity id, 3 single bytes, 12 for
    // position and velocity, 10 for yaw, colour and the extra value, 1 for the face and 2 for the
    // timer make 31.
    wire::u16(entity, 0x1234);
    entity.insert(entity.end(), {39, 2, 7});
    for (int i = 0; i < 6; ++i)
        wire::u16(entity, 0x0040);  // position and velocity 1.0
    // Multiplying by 64 turns a whole number into the fixed-point form, so 90 is sent as 5760.
    wire::u16(entity, 90 * 64);     // yaw
    wire::u16(entity, 255 * 64);    // red
    wire::u16(entity, 0);           // green
    wire::u16(entity, 64);          // blue
    wire::u16(entity, 32);          // extra value 0.5
    wire::u8(entity, 5);            // face
    wire::u16(entity, 8 * 64);      // timer
    // The shortened packets below are cut at this length, so a mistake in the layout should stop
    // the test here.
    ASSERT_EQ(entity.size(), 31u);
    // Two integer properties, one float property, and 9 as the extra byte.
    entity.insert(entity.end(), {2, 1, 9});
    // Integer properties are signed 32-bit values, so 0xFFFFFFFE comes back as -2.
    wire::u32(entity, 0xFFFFFFFE);
    wire::u32(entity, 7);
    // The sign bit plus 0x60, which is 96, gives -96/64 = -1.5.
    wire::u16(entity, 0x8060);  // -1.5
    const auto created = decoded_as<CreateEntityPacket>(decode_runtime_packet(entity));
    EXPECT_EQ(created.entity_id, 0x1234);
    EXPECT_EQ(created.kind, 39);
    EXPECT_EQ(created.team, 2);
    EXPECT_EQ(created.owner_id, 7);
    EXPECT_EQ(created.yaw, 90.0f);
    EXPECT_EQ(created.color, (Vec3f{255.0f, 0.0f, 1.0f}));
    EXPECT_EQ(created.extra_value, 0.5f);
    EXPECT_EQ(created.face, 5);
    EXPECT_EQ(created.timer, 8.0f);
    EXPECT_EQ(created.extra_byte, 9);
    EXPECT_EQ(created.int_properties, (std::vector<std::int32_t>{-2, 7}));
    EXPECT_EQ(created.float_properties, (std::vector<float>{-1.5f}));

    // Counts are bounded before anything is read.
    Bytes too_many(entity.begin(), entity.begin() + 31);
    // No property bytes follow, yet the error is about the counts and not about truncation, which
    // shows that 65 is refused before any property is read.
    too_many.insert(too_many.end(), {65, 0, 0});
    EXPECT_EQ(decode_runtime_packet(too_many).error, "malformed CreateEntity(21) properties");
    Bytes short_ints(entity.begin(), entity.begin() + 31);
    // Two integers need eight bytes and only seven follow.
    short_ints.insert(short_ints.end(), {2, 0, 0, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(decode_runtime_packet(short_ints).error,
              "truncated CreateEntity(21) integer properties");
    Bytes short_floats(entity.begin(), entity.begin() + 31);
    // One float property needs two bytes and one follows.
    short_floats.insert(short_floats.end(), {0, 1, 0, 1});
    EXPECT_EQ(decode_runtime_packet(short_floats).error,
              "truncated CreateEntity(21) float properties");
    // One byte less than the fixed part, so the timer is incomplete.
    EXPECT_EQ(decode_runtime_packet(Bytes(entity.begin(), entity.begin() + 30)).error,
              "malformed CreateEntity(21) prefix");

    const auto kill =
        decoded_as<KillActionPacket>(decode_runtime_packet(Bytes{46, 1, 2, 8, 255, 9, 1, 0}));
    // The victim comes before the killer on the wire.
    EXPECT_EQ(kill.victim_id, 1);
    EXPECT_EQ(kill.killer_id, 2);
    EXPECT_EQ(kill.kill_kind, 8);
    // 255 must stay 255 and not turn into -1, so this byte is unsigned.
    EXPECT_EQ(kill.respawn_time, 255);
    EXPECT_EQ(kill.fifth_value, 9);
    EXPECT_TRUE(kill.first_relationship);
    EXPECT_FALSE(kill.second_relationship);
}

TEST(RuntimeDecoding, SoundAndAtmosphereRecords) {
    const auto both = decoded_as<PlaySoundPacket>(
        decode_runtime_packet(Bytes{23, 4, 3, 0x40, 0, 0x80, 0, 6, 1, 0, 2, 0, 3, 0x80, 0x20, 0}));
    // Flags 3 sets both low bits. Bit 0 adds the loop id 6, and bit 1 adds the position and
    // value_c, in that order after the two fixed values.
    EXPECT_EQ(both.sound_id, 4);
    EXPECT_TRUE(both.looping);
    EXPECT_TRUE(both.positional);
    EXPECT_EQ(both.value_a, 1.0f);
    EXPECT_EQ(both.value_b, 2.0f);
    EXPECT_EQ(both.loop_id, 6);
    EXPECT_EQ(both.position[0], 1.0f / 64.0f);
    // The bytes 3 and 0x80 make 0x8003, the sign bit with size 3, hence -3/64.
    EXPECT_EQ(both.position[2], -3.0f / 64.0f);
    EXPECT_EQ(both.value_c, 0.5f);
    const auto ignored =
        decoded_as<PlaySoundPacket>(decode_runtime_packet(Bytes{23, 4, 0xFC, 0, 0, 0, 0}));
    // 0xFC has both low bits clear, so the six higher bits neither set a flag nor ask for more
    // bytes.
    EXPECT_FALSE(ignored.looping);
    EXPECT_FALSE(ignored.positional);

    Bytes ambient = with({22}, "wind loop.ogg");
    // 64 is the largest point count accepted; the table above refuses 65.
    ambient.insert(ambient.end(), {3, 64});
    for (int i = 0; i < 64; ++i)
        ambient.insert(ambient.end(), {0xFF, 0xFF, 2, 0, 3, 0});
    const auto emitter = decoded_as<CreateAmbientSoundPacket>(decode_runtime_packet(ambient));
    EXPECT_EQ(emitter.name, "wind loop.ogg");
    EXPECT_EQ(emitter.emitter, 3);
    ASSERT_EQ(emitter.points.size(), 64u);
    // These coordinates are plain signed 16-bit numbers: 0xFFFF is -1. In the sign-and-size form
    // of the fixed-point fields the same bits would mean something else.
    EXPECT_EQ(emitter.points[63], (Corner16{-1, 2, 3}));

    // The colour is sent blue first: the bytes 10, 20, 30 become red 30, green 20, blue 10.
    EXPECT_EQ(decoded_as<FogColorPacket>(decode_runtime_packet(Bytes{74, 0, 10, 20, 30})).color,
              (Rgb8{30, 20, 10}));
    const auto ground = decoded_as<SetGroundColorsPacket>(
        decode_runtime_packet(Bytes{118, 2, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(ground.entries.size(), 2u);
    // Ground colours, by contrast, keep their four bytes in the order they were sent.
    EXPECT_EQ(ground.entries[1], (std::array<std::uint8_t, 4>{5, 6, 7, 8}));
    // The value 0x8040 is negative 64 sixty-fourths, so the result is -1.0.
    EXPECT_EQ(decoded_as<PlayMusicPacket>(
                  decode_runtime_packet(with({26}, "Theme.ogg") + Bytes{0x40, 0x80}))
                  .value,
              -1.0f);
}

TEST(RuntimeDecoding, MinimapTeamAndMessageRecords) {
    const auto billboard = decoded_as<MinimapBillboardPacket>(decode_runtime_packet(
        with({41, 1, 2, 5, 0x10, 0x20, 0x30, 0x40, 0, 0, 0, 0, 0}, "Base") + Bytes{1}));
    // The low byte 1 comes first and the high byte 2 second.
    EXPECT_EQ(billboard.billboard_id, 0x0201);
    // Blue comes first here too, so the three bytes are reversed in the record.
    EXPECT_EQ(billboard.color, (Rgb8{0x30, 0x20, 0x10}));
    EXPECT_EQ(billboard.label, "Base");
    EXPECT_TRUE(billboard.flag);

    const auto zone = decoded_as<MinimapZonePacket>(decode_runtime_packet(
        Bytes{43, 1, 1, 2, 3, 9, 0, 9, 0, 9, 0, 1, 0, 1, 0, 1, 0, 0x40, 0, 7, 1}));
    // LockToZone refuses bounds in the wrong order, but a minimap zone passes them on, so users of
    // this record cannot rely on minimum being below maximum.
    EXPECT_EQ(zone.minimum, (Corner16{9, 9, 9}));  // above its maximum, kept as it came
    EXPECT_EQ(zone.maximum, (Corner16{1, 1, 1}));
    EXPECT_EQ(zone.zone_byte_b, 7);

    const auto base = decoded_as<TerritoryBaseStatePacket>(decode_runtime_packet(Bytes{106, 3, 4}));
    // State 4 has no further bytes, so the half progress comes from the state itself and the teams
    // stay 0.
    EXPECT_EQ(base.progress, 0.5f);
    EXPECT_EQ(base.first_team, 0);
    const auto contested = decoded_as<TerritoryBaseStatePacket>(
        decode_runtime_packet(Bytes{106, 3, 5, 2, 1, 0x20, 0}));
    // State 5 is followed by two team bytes and a fixed-point progress: 0x0020 is 32/64 = 0.5.
    EXPECT_EQ(contested.first_team, 2);
    EXPECT_EQ(contested.second_team, 1);
    EXPECT_EQ(contested.progress, 0.5f);

    const auto fraction = decoded_as<TeamProgressPacket>(
        decode_runtime_packet(Bytes{117, 2, 5, 1, 0, 0, 0, 4, 0, 0, 0, 3}));
    // Flags 5 is binary 0101: display bits 0 and 2 are set. Bit 3 is clear, which selects two
    // 32-bit numbers in place of a percentage, here 1 of 4.
    EXPECT_TRUE(fraction.display_flag_0);
    EXPECT_FALSE(fraction.display_flag_1);
    EXPECT_TRUE(fraction.display_flag_2);
    EXPECT_FALSE(fraction.percentage_form);
    EXPECT_EQ(fraction.numerator, 1);
    EXPECT_EQ(fraction.denominator, 4);
    EXPECT_EQ(fraction.icon, 3);

    const auto help = decoded_as<HelpMessagePacket>(
        decode_runtime_packet(Bytes{109, 0x42, 0xF0, 0, 0, 3, 0, 'a', 0, 0}));
    // This float is sent high byte first, unlike the one in DisplayCountdown: 42 F0 00 00 is
    // 120.0.
    EXPECT_EQ(help.display_time, 120.0f);
    // The packet counts three strings, an empty one, "a" and another empty one. The empty ones are
    // dropped, so the list can be shorter than the count.
    EXPECT_EQ(help.texts, (std::vector<std::string>{"a"}));

    const auto vote = decoded_as<GenericVoteMessagePacket>(decode_runtime_packet(
        with(with(with({47, 1, 2, 1, 0}, "yes") + le_u32(0xFFFFFFFD), "first"), "second") +
        Bytes{5}));
    ASSERT_EQ(vote.candidates.size(), 1u);
    // The vote count is signed: 0xFFFFFFFD is -3.
    EXPECT_EQ(vote.candidates[0], (VoteCandidate{"yes", -3}));
    EXPECT_EQ(vote.first_text, "first");
    EXPECT_EQ(vote.second_text, "second");
    // The last byte is 5, so bits 0 and 2 are set and bit 1 is not.
    EXPECT_TRUE(vote.flag_0);
    EXPECT_FALSE(vote.flag_1);
    EXPECT_TRUE(vote.flag_2);

    // Sixteen parameters is the upper limit; the table above refuses a count of 17.
    Bytes sixteen = with({50, 1, 1}, "key");
    sixteen.push_back(16);
    for (int i = 0; i < 16; ++i)
        sixteen = with(sixteen, std::string("p").append(std::to_string(i)));
    // The override flag follows the last parameter, so it reads correctly only if exactly sixteen
    // strings were consumed.
    sixteen.push_back(1);
    const auto localised = decoded_as<LocalisedMessagePacket>(decode_runtime_packet(sixteen));
    EXPECT_EQ(localised.parameters.size(), 16u);
    EXPECT_EQ(localised.parameters[15], "p15");
    EXPECT_TRUE(localised.override_flag);

    const auto ranks = decoded_as<RankUpsPacket>(
        decode_runtime_packet(with(with(Bytes{66} + le_u32(1) + le_u32(4), "-0"), "12")));
    ASSERT_EQ(ranks.entries.size(), 1u);
    // Scores travel as decimal text. "-0" is accepted and becomes 0, whereas the table refuses
    // "-1", a plus sign and a leading space.
    EXPECT_EQ(ranks.entries[0], (RankUpEntry{4, 0, 12}));

    const auto stats = decoded_as<GameStatsPacket>(
        decode_runtime_packet(Bytes{67} + le_u32(1) + le_u32(2) + le_u32(127) + le_u32(29)));
    // The entry count comes before the result code, so the 2 here is the second number of the
    // header.
    EXPECT_EQ(stats.result_code, 2);
    // 127 is the highest first value an entry may have; the table refuses 128.
    EXPECT_EQ(stats.entries, (std::vector<GameStatEntry>{{127, 29}}));

    const auto score = decoded_as<SetScorePacket>(
        decode_runtime_packet(Bytes{85, 1, 3, 7, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Four 0xFF bytes are a signed -1, so scores can be negative.
    EXPECT_EQ(score.score, -1);
    EXPECT_EQ(score.target, 7);
}

TEST(RuntimeDecoding, UgcRuntimeRecords) {
    const auto batch = decoded_as<InitialUgcBatchPacket>(
        decode_runtime_packet(Bytes{98} + le_u32(1) + Bytes{4, 0xFE, 0xFF, 2, 0, 3, 0, 9}));
    // The position is signed: FE FF is -2. The mode byte stands before it and the item id after
    // it.
    EXPECT_EQ(batch.items, (std::vector<InitialUgcItem>{{4, {-2, 2, 3}, 9}}));
    // A hostile count reserves nothing that the bytes could not hold.
    const auto hostile =
        decode_runtime_packet(Bytes{98} + le_u32(65536) + Bytes{1, 1, 0, 2, 0, 3, 0, 9});
    // 65536 is itself an allowed count, so decoding begins. It stops at the mode byte of the
    // second item, because the bytes hold just one.
    EXPECT_EQ(hostile.error, "truncated InitialUGCBatch(98) mode");

    const auto info = decoded_as<UgcMapInfoPacket>(
        decode_runtime_packet(Bytes{102} + le_u32(8) + Bytes{0x89, 0x50, 0x4E, 0x47, 1, 2, 3, 4}));
    // The first four bytes are what the decoder compares; the 1, 2, 3, 4 after them are not the
    // rest of a PNG signature and still pass.
    EXPECT_EQ(info.image, (Bytes{0x89, 0x50, 0x4E, 0x47, 1, 2, 3, 4}));
    // A zero length is valid when received and means no image. The encoder does not produce this
    // form.
    EXPECT_TRUE(
        decoded_as<UgcMapInfoPacket>(decode_runtime_packet(Bytes{102, 0, 0, 0, 0})).image.empty());

    const auto objectives = decoded_as<UgcObjectivesPacket>(
        decode_runtime_packet(with(Bytes{68, 2} + le_u32(1), "Hold") + le_u32(5)));
    EXPECT_EQ(objectives.ugc_mode, 2);
    // Each row is a zero-terminated text followed by a 32-bit number.
    EXPECT_EQ(objectives.objectives, (std::vector<UgcObjective>{{"Hold", 5}}));

    // These three control packets go through the same decoder as the rest, so callers need no
    // separate path for them.
    EXPECT_EQ(decoded_as<SetUgcEditModePacket>(decode_runtime_packet(Bytes{12, 7})).mode, 7);
    EXPECT_EQ(decoded_as<UgcMessagePacket>(decode_runtime_packet(Bytes{100, 4})).command, 4);
    EXPECT_EQ(
        decoded_as<UgcMapLoadingFromHostPacket>(decode_runtime_packet(Bytes{101, 55})).percent, 55);
}

TEST(RuntimeClientPackets, EncodeExactBytesAndRefuseOutsideTheLimits) {
    // 1234 is 0x04D2, written low byte first as D2 04 00 00.
    EXPECT_EQ(encode_packet(ClockSyncPacket{1234, 0}), (Bytes{0, 0xD2, 0x04, 0, 0, 0, 0, 0, 0}));

    struct ChatCase {
        std::uint8_t type;
        std::string text;
        std::size_t size;  // 0: refused
    };
    // Sending is stricter than receiving: 200 bytes is the limit here, against 1024 in the
    // decoder. Type 4 is refused although the decoder takes type 9. A zero byte inside the text
    // would end it early for the reader, so that is refused as well.
    const ChatCase chats[] = {
        {0, std::string(200, 'x'), 204},  // id, player, type, 200 bytes and the zero byte
        {3, "gg", 6},
        {0, std::string(201, 'x'), 0},
        {0, "", 0},
        {4, "hi", 0},
        {0, std::string("a\0b", 3), 0},
    };
    for (const ChatCase& c : chats) {
        const Bytes bytes = encode_packet(ChatMessagePacket{9, c.type, c.text});
        EXPECT_EQ(bytes.size(), c.size) << c.text.size();
        // A refused packet is an empty vector, so the index checks below must be skipped.
        if (c.size == 0) continue;
        EXPECT_EQ(bytes[0], 49);
        EXPECT_EQ(bytes[1], 9);
        // Decoding the bytes again shows that the writer and the reader agree on the layout.
        const auto back = decoded_as<ChatMessagePacket>(decode_runtime_packet(bytes));
        EXPECT_EQ(back.text, c.text);
        EXPECT_EQ(back.chat_type, c.type);
    }

    const Bytes vote = encode_generic_vote_cast(6, "y");
    // After the zero that ends "y" come four bytes of vote count, two empty strings and the flags
    // byte, eight zeros altogether.
    EXPECT_EQ(vote, (Bytes{47, 6, 1, 1, 0, 'y', 0, 0, 0, 0, 0, 0, 0, 0}));
    const auto cast = decoded_as<GenericVoteMessagePacket>(decode_runtime_packet(vote));
    EXPECT_EQ(cast.vote_id, 6);
    EXPECT_EQ(cast.vote_kind, 1);
    EXPECT_EQ(cast.candidates, (std::vector<VoteCandidate>{{"y", 0}}));
    EXPECT_TRUE(cast.first_text.empty());
    EXPECT_FALSE(cast.flag_0 || cast.flag_1 || cast.flag_2);
    // 5 header bytes, 128 for the name and its closing zero, 4 for the count, 2 empty strings and
    // 1 flags byte make 141. One more character in the name is refused.
    EXPECT_EQ(encode_generic_vote_cast(6, std::string(128, 'v')).size(), 141u);
    EXPECT_TRUE(encode_generic_vote_cast(6, std::string(129, 'v')).empty());
    EXPECT_TRUE(encode_generic_vote_cast(6, "").empty());
    // The explicit length 2 keeps the zero byte inside the string, where it must be refused.
    EXPECT_TRUE(encode_generic_vote_cast(6, std::string("a\0", 2)).empty());

    SetGroundColorsPacket ground;
    // An empty palette is a valid packet, so this is not the empty result that signals a refusal.
    EXPECT_EQ(encode_packet(ground), (Bytes{118, 0}));
    ground.entries.assign(255, {1, 2, 3, 4});
    const Bytes full = encode_packet(ground);
    // The id and the count take 2 bytes and 255 entries take 4 each: 2 + 1020 = 1022.
    EXPECT_EQ(full.size(), 1022u);
    EXPECT_EQ(decoded_as<SetGroundColorsPacket>(decode_runtime_packet(full)).entries,
              ground.entries);
    // The count is a single byte, so 256 entries would be written as 0. The encoder refuses them
    // instead.
    ground.entries.push_back({1, 2, 3, 4});
    EXPECT_TRUE(encode_packet(ground).empty());

    const Bytes png{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_EQ(encode_packet(UgcMapInfoPacket{png}),
              (Bytes{102, 8, 0, 0, 0, 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));
    // Seven bytes cannot hold the full eight-byte PNG signature.
    EXPECT_TRUE(encode_packet(UgcMapInfoPacket{Bytes(png.begin(), png.begin() + 7)}).empty());
    // An empty image is refused here although the decoder accepts a zero length.
    EXPECT_TRUE(encode_packet(UgcMapInfoPacket{Bytes{}}).empty());
    EXPECT_TRUE(encode_packet(UgcMapInfoPacket{Bytes{1, 2, 3, 4, 5, 6, 7, 8}}).empty());
    // One byte over 8 MiB. The signature is copied in so that the size is the sole reason for the
    // refusal.
    Bytes huge(8 * 1024 * 1024 + 1, 0);
    std::copy(png.begin(), png.end(), huge.begin());
    EXPECT_TRUE(encode_packet(UgcMapInfoPacket{huge}).empty());
    // Exactly 8 MiB is allowed. The output adds 5 bytes, the id and the 32-bit length.
    huge.pop_back();
    EXPECT_EQ(encode_packet(UgcMapInfoPacket{huge}).size(), huge.size() + 5);

    EXPECT_EQ(encode_packet(SkyboxDataPacket{"Day.txt"}), with({51}, "Day.txt"));
    // The encoder applies the name rule as well as the .txt ending, and each of these two lines
    // breaks one of them.
    EXPECT_TRUE(encode_packet(SkyboxDataPacket{"../Day.txt"}).empty());
    EXPECT_TRUE(encode_packet(SkyboxDataPacket{"Day.png"}).empty());
}

TEST(ServerAssetNames, OnlyNamesThatStayInTheirFolder) {
    struct Case {
        // A string_view with an explicit length lets a row contain a zero byte, which a plain C
        // string would cut off.
        std::string_view name;
        bool safe;
    };
    // Letters, digits, spaces, dashes, underscores and single dots between them pass. Two dots in
    // a row fail even inside a name, as in "a..b", and so do slashes, backslashes, colons, control
    // characters and bytes beyond ASCII. An empty name passes, so a caller that needs a name must
    // check for that itself.
    const Case cases[] = {
        {"", true},
        {"Wind Loop-2_b.ogg", true},
        {"music.v2.ogg", true},
        {"..", false},
        {".", false},
        {"a..b", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"c:x", false},
        {std::string_view("a\0b", 3), false},
        {"caf\xc3\xa9", false},
        {"tab\tname", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safe_server_asset_name(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace quarrion::network
