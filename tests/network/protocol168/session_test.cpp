/*
 * Drives a Protocol168Session from the server's side: packets go in through ingest, and the tests
 * check the phase, the message, the outbound datagrams and the getters after each step. The normal
 * path runs from hello (phase 1) through InitialInfo (3), map sync (5) and StateData (6) to the
 * local CreatePlayer (7), while 8 is the failed phase. Each stage needs the one before it, so the
 * helpers replay the handshake up to a given phase before a test adds its own packet. Byte-exact
 * expectations pin the wire layout, and the limit tests feed the largest accepted input and then
 * one step more.
 */
#include "network/protocol168/connection/session.h"

#include <gtest/gtest.h>

#include "tests/network/protocol168/wire_fixtures.h"
#include "tests/support/temp_dir.h"

namespace quarrion::network {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace wire = testing::wire;

// Doubles as the mask key for client datagrams, so config() and unmask() must use the same bytes.
const Bytes ticket{0xA5, 0x5A, 0x01};

// Baseline that passes the configuration check. Tests copy it and change single fields, so a new
// value here also shifts the expected bytes in the hello, CRC and new-player tests.
Protocol168SessionConfig config() {
    Protocol168SessionConfig c;
    c.player_name = "NativeClient";
    c.team = 2;
    c.class_id = 1;
    c.fallback_map_crc = 0xDEADBEEF;
    c.session_ticket = ticket;
    c.announce_capabilities = true;
    return c;
}

// Adds the server's outer framing, so tests can write a packet as bare id plus payload. Tests of
// the framing itself call ingest directly instead.
Protocol168IngestResult feed(Protocol168Session& session, const Bytes& packet) {
    return session.ingest(wire::server_datagram(packet));
}

// Works only for sessions that carry the shared ticket. The hello must not go through here,
// because it is sent unmasked.
Bytes unmask(const Bytes& datagram) {
    return wire::unmask_client_datagram(datagram, ticket);
}

// Built on first use and kept for the whole run, so the many tests that replay a full map sync pay
// for generating and compressing it once. The returned reference stays valid between tests.
const Bytes& full_map_compressed() {
    static const Bytes compressed = wire::zlib_compress(wire::full_records(wire::generated_vxl()));
    return compressed;
}

// Returns void because the ASSERT macros require it. A failed ASSERT leaves only this helper, not
// the calling test.
void to_validation(Protocol168Session& session) {
    ASSERT_FALSE(session.connected().empty());
    const auto result = feed(session, wire::initial_info({}));
    ASSERT_TRUE(result.progress) << result.message;
    ASSERT_EQ(session.phase(), 3);
}

// The session must be fresh, since to_validation sends the hello and connected() yields it only
// once.
void to_map_ready(Protocol168Session& session) {
    to_validation(session);
    for (const Bytes& packet : wire::map_sync_packets(full_map_compressed())) {
        const auto result = feed(session, packet);
        ASSERT_TRUE(result.progress) << result.message;
    }
    ASSERT_EQ(session.phase(), 5);
}

TEST(Protocol168Session, HelloBytes) {
    Protocol168SessionConfig plain = config();
    plain.session_ticket.clear();
    Protocol168Session a(plain);
    // Layout is the '0' prefix, id 105, a four-byte little-endian ticket length, the ticket, then
    // the capability block. With no ticket the length is 0; with the three-byte ticket below it is
    // 3, 0, 0, 0 and the ticket bytes follow.
    EXPECT_EQ(a.connected(), (Bytes{'0', 105, 0, 0, 0, 0, 'Q', 'V', 'C', 'F', 2}));
    EXPECT_TRUE(a.connected().empty());  // only once
    EXPECT_EQ(a.phase(), 1);
    plain.announce_capabilities = false;
    Protocol168Session b(plain);
    // Without the announcement the hello simply stops after the ticket field; no placeholder takes
    // the place of the five capability bytes.
    EXPECT_EQ(b.connected(), (Bytes{'0', 105, 0, 0, 0, 0}));
    // The hello travels unmasked even with a ticket.
    Protocol168Session c(config());
    EXPECT_EQ(c.connected(),
              (Bytes{'0', 105, 3, 0, 0, 0, 0xA5, 0x5A, 0x01, 'Q', 'V', 'C', 'F', 2}));
}

TEST(Protocol168Session, RefusesInvalidConfigurations) {
    const auto with = [](auto change) {
        Protocol168SessionConfig c = config();
        change(c);
        return c;
    };
    // Each row breaks one field of a valid configuration, by one step where there is an upper
    // limit: 32 name bytes against 31, team 4 against 3, class 18 against 17, 2049 ticket bytes
    // against 2048.
    const Protocol168SessionConfig cases[] = {
        with([](auto& c) { c.player_name.clear(); }),
        with([](auto& c) { c.player_name.assign(32, 'n'); }),
        with([](auto& c) { c.team = 4; }),
        with([](auto& c) { c.class_id = 18; }),
        with([](auto& c) { c.session_ticket.assign(2049, 1); }),
    };
    for (const auto& c : cases) {
        Protocol168Session session(c);
        EXPECT_EQ(session.phase(), 8);
        EXPECT_EQ(session.last_error(), "invalid Protocol 168 session configuration");
        EXPECT_TRUE(session.connected().empty());
        // The failure is sticky: a packet fed later gets the original configuration error back,
        // not one about its own content.
        EXPECT_EQ(feed(session, {112}).message, "invalid Protocol 168 session configuration");
    }
    // Puts the four upper limits in one configuration to show that they are inclusive. Phase 0
    // means the session is idle and still waits for connected().
    Protocol168Session edge(with([](auto& c) {
        c.player_name.assign(31, 'n');
        c.session_ticket.assign(2048, 1);
        c.team = 3;
        c.class_id = 17;
    }));
    EXPECT_EQ(edge.phase(), 0);
}

TEST(Protocol168Session, HandshakePacketEncoders) {
    EXPECT_EQ(encode_password_provided_packet("pw"), (Bytes{113, 'p', 'w', 0}));
    // 64 characters is the longest password accepted; with the leading id and the closing NUL the
    // packet is 66 bytes. An empty result is how the encoder reports a refusal.
    EXPECT_EQ(encode_password_provided_packet(std::string(64, 'p')).size(), 66u);
    EXPECT_TRUE(encode_password_provided_packet(std::string(65, 'p')).empty());
    EXPECT_TRUE(encode_password_provided_packet("").empty());
    // The explicit length keeps the inner NUL in the string; a plain literal would be cut to "a"
    // and be accepted. On the wire such a NUL would end the password early.
    EXPECT_TRUE(encode_password_provided_packet(std::string("a\0b", 3)).empty());
    Protocol168SessionConfig c = config();
    c.new_player_option = 0;
    // Id 15 is followed by team 2, class 1, two zero bytes and the NUL-terminated name.
    EXPECT_EQ(
        encode_protocol168_new_player_connection(c),
        (Bytes{15, 2, 1, 0, 0, 'N', 'a', 't', 'i', 'v', 'e', 'C', 'l', 'i', 'e', 'n', 't', 0}));
}

TEST(Protocol168Session, CompleteHandshake) {
    Protocol168Session session(config());
    ASSERT_FALSE(session.connected().empty());
    auto result = feed(session, wire::initial_info({}));
    ASSERT_EQ(result.outbound.size(), 1u);
    // With no stock map folder configured, the reply carries fallback_map_crc. It is
    // little-endian, so 0xDEADBEEF travels as EF BE AD DE.
    EXPECT_EQ(unmask(result.outbound[0]), (Bytes{60, 0xEF, 0xBE, 0xAD, 0xDE}));
    EXPECT_EQ(session.sent_map_crc(), 0xDEADBEEFu);
    EXPECT_EQ(session.map_generation(), 1u);
    EXPECT_EQ(session.loading_progress().validation_sent, 1);
    ASSERT_NE(session.initial_info(), nullptr);
    // The server's CRC differs from the one sent, and that is not an error. It means that the map
    // must come complete from the sync stream, which is why map_from_local_base is 0 further down.
    EXPECT_TRUE(feed(session, wire::map_data_validation(0x12345678)).progress);
    EXPECT_EQ(session.loading_progress().server_crc_received, 1);
    // Sound arriving during map loading cannot be played yet, so it is queued and handed out by
    // take_deferred_runtime_packets at the end of this test.
    EXPECT_TRUE(feed(session, wire::play_sound(4)).progress);  // deferred
    for (const Bytes& packet : wire::map_sync_packets(full_map_compressed()))
        ASSERT_TRUE(feed(session, packet).progress);
    EXPECT_EQ(session.loading_progress().map_ready, 1);
    EXPECT_EQ(session.loading_progress().map_sync_percent, 100);
    EXPECT_EQ(session.loading_progress().map_from_local_base, 0);
    // Counts the compressed stream only, without the id, percent and length bytes of the chunks.
    EXPECT_EQ(session.compressed_map_bytes(), full_map_compressed().size());
    ASSERT_NE(session.map(), nullptr);

    // StateData assigns the local player id, and the session answers with its new-player packet.
    // The bootstrap is still not ready, because the server has yet to confirm that player with a
    // CreatePlayer.
    result = feed(session, wire::state_data(7));
    ASSERT_TRUE(result.progress) << result.message;
    ASSERT_EQ(result.outbound.size(), 1u);
    EXPECT_EQ(unmask(result.outbound[0])[0], 15);
    EXPECT_EQ(session.local_player_id(), 7);
    EXPECT_FALSE(session.bootstrap_ready());
    EXPECT_TRUE(feed(session, wire::skybox_data("Night Sky.txt")).progress);
    ASSERT_NE(session.skybox_info(), nullptr);
    EXPECT_EQ(*session.skybox_info(), "Night Sky.txt");

    // Id 3 is not the local id 7, so this player joins the roster without a reply and without
    // moving the phase.
    result = feed(session, wire::create_player(3, 3, 2, "Other", {9}));
    EXPECT_TRUE(result.outbound.empty());
    EXPECT_EQ(session.phase(), 6);
    result = feed(session, wire::create_player(7, 2, 1, "Local", {11, 2}));
    ASSERT_EQ(result.outbound.size(), 1u);
    // The first ClientData holds id 4, a four-byte loop count of 0, player id 7 and then 11, the
    // first entry of the loadout just received.
    EXPECT_EQ(unmask(result.outbound[0]),
              (Bytes{4, 0, 0, 0, 0, 7, 11, 0x00, 0xE0, 0, 0, 0, 0, 7, 0, 0x10, 0, 0}));
    EXPECT_EQ(session.phase(), 7);
    EXPECT_TRUE(session.ready());
    EXPECT_EQ(session.next_client_loop_count(), 1u);
    ASSERT_TRUE(session.bootstrap_ready());
    EXPECT_NE(session.roster().player(3), nullptr);
    EXPECT_NE(session.roster().player(7), nullptr);
    const auto deferred = session.take_deferred_runtime_packets();
    ASSERT_EQ(deferred.size(), 1u);
    EXPECT_EQ(deferred[0], wire::play_sound(4));
    EXPECT_TRUE(session.take_deferred_runtime_packets().empty());
    // Taking the map hands its ownership to the caller. The session then has no map and no longer
    // reports a ready bootstrap, so readiness has to be checked before this call.
    auto map = session.take_map();
    ASSERT_TRUE(map);
    EXPECT_EQ(session.map(), nullptr);
    EXPECT_FALSE(session.bootstrap_ready());
    EXPECT_EQ(session.malformed_packets(), 0u);
}

TEST(Protocol168Session, FirstClientDataFollowsTheLoopCountAndLoadout) {
    // Loop count 9 is reached through nine earlier local CreatePlayers.
    Protocol168Session session(config());
    to_map_ready(session);
    ASSERT_TRUE(feed(session, wire::state_data(7)).progress);
    Protocol168IngestResult result;
    // Ten packets are fed and each reply uses up one loop count, starting from 0, so the last
    // reply carries 9. Only that one is kept in result.
    for (int i = 0; i <= 9; ++i)
        result = feed(session, wire::create_player(7, 2, 1, "Local", {}));
    ASSERT_EQ(result.outbound.size(), 1u);
    // With an empty loadout the byte after the player id is 2, where the loadout's first entry
    // stood in the complete handshake.
    EXPECT_EQ(unmask(result.outbound[0]),
              (Bytes{4, 9, 0, 0, 0, 7, 2, 0x00, 0xE0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}));
}

TEST(Protocol168Session, WithoutNewPlayerTheHandshakeEndsAtStateData) {
    Protocol168SessionConfig c = config();
    c.send_new_player = false;
    Protocol168Session session(c);
    to_map_ready(session);
    // With send_new_player off there is no player to wait for, so StateData alone makes the
    // bootstrap ready.
    const auto result = feed(session, wire::state_data(7));
    EXPECT_TRUE(result.outbound.empty());
    EXPECT_TRUE(session.bootstrap_ready());
    // A local CreatePlayer still moves the session to phase 7, and the bootstrap then stops being
    // reported as ready.
    feed(session, wire::create_player(7, 2, 1, "Local", {}));
    EXPECT_EQ(session.phase(), 7);
    EXPECT_FALSE(session.bootstrap_ready());
}

// A server that names an empty prefab stays joinable: the name is left out of
// the bootstrap's state and the handshake goes on.
TEST(Protocol168Session, EmptyPrefabNameKeepsTheSession) {
    Protocol168Session session(config());
    to_map_ready(session);
    const auto result = feed(session, wire::state_data(7, {"", "bunker"}));
    ASSERT_TRUE(result.progress) << result.message;
    EXPECT_EQ(session.phase(), 6);
    ASSERT_NE(session.state_info(), nullptr);
    EXPECT_EQ(session.state_info()->prefab_names, (std::vector<std::string>{"bunker"}));
    // The dropped name leaves one note behind, so the omission can be seen without failing the
    // session.
    ASSERT_EQ(session.state_info()->notes.size(), 1u);
    feed(session, wire::create_player(7, 2, 1, "Local", {}));
    EXPECT_EQ(session.phase(), 7);
}

TEST(Protocol168Session, LocalCreatePlayerBeforeStateDataOnlyUpdatesTheRoster) {
    Protocol168Session session(config());
    to_map_ready(session);
    // The session learns its own id from StateData. Until then id 7 is a player like the others,
    // so there is no ClientData reply and the phase stays at 5.
    auto result = feed(session, wire::create_player(7, 2, 1, "Local", {}));
    EXPECT_TRUE(result.outbound.empty());
    EXPECT_NE(session.roster().player(7), nullptr);
    EXPECT_EQ(session.phase(), 5);
    // A refused CreatePlayer is tolerated with the roster's sentence.
    result = feed(session, wire::create_player(200, 2, 1, "X", {}));
    EXPECT_EQ(result.message, "CreatePlayer player id uses the palette/reserved high bit");
    EXPECT_EQ(session.malformed_packets(), 1u);
    EXPECT_EQ(session.phase(), 5);
}

TEST(Protocol168Session, ConfiguredPasswordIsSentOnce) {
    Protocol168SessionConfig c = config();
    c.password = "secret";
    Protocol168Session session(c);
    session.connected();
    // The configured password answers the first request by itself, so no prompt opens, yet the
    // request is counted.
    auto result = feed(session, {112});
    ASSERT_EQ(result.outbound.size(), 1u);
    EXPECT_EQ(unmask(result.outbound[0]), (Bytes{113, 's', 'e', 'c', 'r', 'e', 't', 0}));
    EXPECT_FALSE(session.password_prompt().needed);
    EXPECT_EQ(session.password_prompt().count, 1);
    // A second request means that the password already sent was not accepted. It is not sent
    // again; the prompt opens with retry set.
    result = feed(session, {112});
    EXPECT_TRUE(result.outbound.empty());
    EXPECT_TRUE(session.password_prompt().needed);
    EXPECT_TRUE(session.password_prompt().retry);
    EXPECT_EQ(session.password_prompt().count, 2);
    // An empty password produces no datagram and leaves the prompt open, so the user can try
    // again.
    EXPECT_TRUE(session.provide_password("").empty());
    EXPECT_TRUE(session.password_prompt().needed);
    EXPECT_EQ(unmask(session.provide_password("typed")), (Bytes{113, 't', 'y', 'p', 'e', 'd', 0}));
    EXPECT_FALSE(session.password_prompt().needed);
    // The prompt closed when "typed" was encoded, and without an open prompt provide_password
    // returns nothing.
    EXPECT_TRUE(session.provide_password("again").empty());
    // InitialInfo closes the prompt but keeps the count.
    feed(session, wire::initial_info({}));
    EXPECT_FALSE(session.password_prompt().retry);
    EXPECT_EQ(session.password_prompt().count, 2);
    EXPECT_TRUE(session.provide_password("late").empty());
}

// 65 characters is one more than the encoder takes, so nothing can be sent and the user is asked
// instead. Retry stays false because no password has been tried.
TEST(Protocol168Session, UnsendablePasswordOpensThePrompt) {
    Protocol168SessionConfig c = config();
    c.password.assign(65, 'p');
    Protocol168Session session(c);
    session.connected();
    const auto result = feed(session, {112});
    EXPECT_TRUE(result.outbound.empty());
    EXPECT_TRUE(session.password_prompt().needed);
    EXPECT_FALSE(session.password_prompt().retry);
}

TEST(Protocol168Session, OutOfPhasePacketsFailTheSession) {
    struct Case {
        const char* what;
        int stage;  // 0 idle, 1 hello sent, 3 validation, 5 map ready
        Bytes packet;
        const char* error;
    };
    // These violations are fatal at once, unlike the malformed packets that are counted up to
    // three. The exact sentences matter, since they are also what last_error() reports.
    const Case cases[] = {
        {"InitialInfo before hello", 0, wire::initial_info({}),
         "InitialInfo arrived outside its handshake phase"},
        {"PasswordNeeded with payload", 1, {112, 0}, "malformed or out-of-phase PasswordNeeded"},
        {"PasswordNeeded late", 3, {112}, "malformed or out-of-phase PasswordNeeded"},
        {"validation early", 1, wire::map_data_validation(1),
         "malformed or out-of-phase MapDataValidation"},
        {"validation short", 3, {60, 1, 2, 3}, "malformed or out-of-phase MapDataValidation"},
        {"MapDataStart early", 1, {54}, "malformed or out-of-phase MapDataStart"},
        {"MapDataEnd unopened", 3, {58}, "malformed or out-of-phase MapDataEnd"},
        {"MapSyncStart early", 1, {55}, "MapSyncStart must be one bare id in validation phase"},
        {"MapSyncStart payload",
         3,
         {55, 0},
         "MapSyncStart must be one bare id in validation phase"},
        {"MapSyncChunk early", 3, wire::chunk(57, 1, {1}),
         "malformed, oversized, or out-of-phase MapSyncChunk"},
        {"MapSyncEnd early", 3, {59}, "malformed or out-of-phase MapSyncEnd"},
        {"StateData early", 3, wire::state_data(1), "malformed or out-of-phase StateData"},
        {"StateData bare", 5, {45}, "malformed or out-of-phase StateData"},
        {"StateData player 128", 5, wire::state_data(128),
         "StateData assigned an invalid player id"},
        {"StateData broken", 5, {45, 1, 2}, "truncated StateData fog color"},
        {"CreatePlayer early", 3, wire::create_player(1, 2, 1, "A", {}),
         "CreatePlayer arrived before map synchronization"},
        {"broken InitialInfo", 1, {114, 1, 2}, "malformed InitialInfo fixed header"},
        {"MapDataChunk bare",
         3,
         {56},
         "malformed or oversized MapDataChunk (phase=3, receiving=0, id=56, percent=999, size=0, "
         "remaining=0)"},
    };
    // A failed session cannot be reused, so each case builds a new one and replays the handshake
    // as far as its stage.
    for (const Case& c : cases) {
        Protocol168Session session(config());
        if (c.stage >= 1) session.connected();
        if (c.stage >= 3) {
            ASSERT_TRUE(feed(session, wire::initial_info({})).progress);
        }
        if (c.stage >= 5) {
            for (const Bytes& packet : wire::map_sync_packets(full_map_compressed()))
                ASSERT_TRUE(feed(session, packet).progress);
        }
        const auto result = feed(session, c.packet);
        EXPECT_EQ(session.phase(), 8) << c.what;
        EXPECT_EQ(result.message, c.error) << c.what;
        EXPECT_EQ(session.last_error(), c.error) << c.what;
        EXPECT_TRUE(result.outbound.empty()) << c.what;
        EXPECT_FALSE(result.progress) << c.what;
        // A failed session accepts nothing more.
        EXPECT_EQ(feed(session, {112}).message, c.error) << c.what;
    }
}

TEST(Protocol168Session, MapDataChunkSentences) {
    struct Case {
        Bytes packet;
        const char* error;
    };
    // The sentence shows how far parsing got. 999 stands for a missing percent byte, and remaining
    // counts the bytes not yet read. With percent 101 the length is never read, so size is 0 and
    // remaining is 3; in the last case the length says 2 but only 1 byte follows.
    const Case cases[] = {
        {{56},
         "malformed or oversized MapDataChunk (phase=3, receiving=1, id=56, percent=999, size=0, "
         "remaining=0)"},
        {{56, 101, 1, 0, 9},
         "malformed or oversized MapDataChunk (phase=3, receiving=1, id=56, percent=101, size=0, "
         "remaining=3)"},
        {{56, 50, 2},
         "malformed or oversized MapDataChunk (phase=3, receiving=1, id=56, percent=50, size=0, "
         "remaining=1)"},
        {{56, 50, 2, 0, 9},
         "malformed or oversized MapDataChunk (phase=3, receiving=1, id=56, percent=50, size=2, "
         "remaining=1)"},
    };
    for (const Case& c : cases) {
        Protocol168Session session(config());
        to_validation(session);
        // Opens the stream so that receiving is 1 and the chunk itself is the only thing wrong.
        ASSERT_TRUE(feed(session, {54}).progress);
        const auto result = feed(session, c.packet);
        EXPECT_EQ(result.message, c.error);
        EXPECT_EQ(session.phase(), 8);
    }
}

TEST(Protocol168Session, MapDataIsCheckedAndDiscarded) {
    Protocol168Session session(config());
    to_validation(session);
    const Bytes compressed = wire::zlib_compress(wire::generated_vxl());
    ASSERT_TRUE(feed(session, {54}).progress);
    // A chunk's length field has two bytes, so a stream longer than 65,535 bytes has to be split.
    for (std::size_t at = 0; at < compressed.size(); at += 50000) {
        const std::size_t n = std::min<std::size_t>(50000, compressed.size() - at);
        ASSERT_TRUE(
            feed(session,
                 wire::chunk(56, 40, Bytes(compressed.begin() + at, compressed.begin() + at + n)))
                .progress);
    }
    EXPECT_EQ(session.loading_progress().map_data_started, 1);
    EXPECT_EQ(session.loading_progress().map_data_percent, 40);
    // The end packet triggers the check of the collected stream. The result is not kept as a map
    // and the phase stays at 3, because the playable map comes from MapSync.
    const auto result = feed(session, {58});
    EXPECT_TRUE(result.progress) << result.message;
    EXPECT_EQ(session.phase(), 3);
    EXPECT_EQ(session.map(), nullptr);
    // A broken source fails the session.
    ASSERT_TRUE(feed(session, {54}).progress);
    // The chunk is accepted although its bytes are not zlib data; content is looked at only when
    // the stream ends.
    ASSERT_TRUE(feed(session, wire::chunk(56, 1, {1, 2, 3})).progress);
    EXPECT_EQ(feed(session, {58}).message,
              "invalid UGC source VXL: malformed or trailing zlib MapSync stream");
}

TEST(Protocol168Session, MapDataStreamStopsAt64MiB) {
    Protocol168Session session(config());
    to_validation(session);
    ASSERT_TRUE(feed(session, {54}).progress);
    // 1,024 chunks of 65,535 bytes and one of 1,024 hold exactly 64 MiB.
    const Bytes full = wire::chunk(56, 50, Bytes(65'535, 7));
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(feed(session, full).progress) << i;
    ASSERT_TRUE(feed(session, wire::chunk(56, 99, Bytes(1'024, 7))).progress);
    const auto over = feed(session, wire::chunk(56, 100, {7}));
    EXPECT_EQ(over.message,
              "malformed or oversized MapDataChunk (phase=3, receiving=1, id=56, percent=100, "
              "size=1, remaining=1)");
    EXPECT_EQ(session.phase(), 8);
    // The refused chunk said 100, but progress keeps the value of the last accepted one.
    EXPECT_EQ(session.loading_progress().map_data_percent, 99);
}

TEST(Protocol168Session, MapSyncChunkLimits) {
    struct Case {
        Bytes packet;
        bool accepted;
    };
    Bytes length_1025 = wire::chunk(57, 5, Bytes(1025, 0));
    // The length bytes 00 80 read as 0x8000, or 32,768, with no data behind them.
    Bytes length_8000{57, 5, 0x00, 0x80};
    // MapSync allows a percent of 101, which MapDataChunk refuses, and holds at most 1,024 data
    // bytes per chunk. An empty chunk is valid. The last two rows have one data byte too few and
    // no length at all.
    const Case cases[] = {
        {wire::chunk(57, 101, {}), true},
        {wire::chunk(57, 5, Bytes(1024, 0)), true},
        {wire::chunk(57, 102, {}), false},
        {length_1025, false},
        {length_8000, false},
        {{57, 5, 2, 0, 1}, false},
        {{57, 5}, false},
    };
    for (const Case& c : cases) {
        Protocol168Session session(config());
        to_validation(session);
        ASSERT_TRUE(feed(session, {55}).progress);
        const auto result = feed(session, c.packet);
        EXPECT_EQ(result.progress, c.accepted) << c.packet.size();
        // Byte 1 is the percent. A value of 101 is accepted but shown as 100.
        if (c.accepted && c.packet[1] == 101) {
            EXPECT_EQ(session.loading_progress().map_sync_percent, 100);
        }
        if (!c.accepted) {
            EXPECT_EQ(result.message, "malformed, oversized, or out-of-phase MapSyncChunk");
        }
    }
}

TEST(Protocol168Session, ThirdMalformedPacketFails) {
    Protocol168Session session(config());
    to_map_ready(session);
    // Calls ingest directly, because feed would add a correct prefix and hide the error.
    auto result = session.ingest(Bytes{'7', 0, 1});
    EXPECT_EQ(result.message, "Protocol 168 datagram has an unknown outer prefix");
    EXPECT_EQ(session.phase(), 5);
    result = session.ingest(Bytes{'0'});
    EXPECT_EQ(result.message, "Protocol 168 datagram is missing prefix/body");
    EXPECT_EQ(session.phase(), 5);
    // The third strike is a well-framed packet in the wrong order, which shows that framing errors
    // and early SkyboxData share one counter. Its own sentence is still the one returned.
    result = feed(session, wire::skybox_data("sky.txt"));
    EXPECT_EQ(result.message, "SkyboxData arrived before StateData");
    EXPECT_EQ(session.phase(), 8);
    EXPECT_EQ(session.malformed_packets(), 3u);
}

TEST(Protocol168Session, IgnoresUnknownPackets) {
    Protocol168Session session(config());
    session.connected();
    // Unsupported packets have a counter of their own and do not push the session towards failure.
    auto result = feed(session, wire::play_sound(1));  // phase 1: not deferred
    EXPECT_EQ(result.message, "ignored unsupported Protocol 168 packet 23");
    EXPECT_FALSE(result.progress);
    result = feed(session, {3});
    EXPECT_EQ(result.message, "ignored unsupported Protocol 168 packet 3");
    EXPECT_EQ(session.unknown_packets(), 2u);
    EXPECT_EQ(session.phase(), 1);
}

TEST(Protocol168Session, DeferredQueueLimits) {
    {
        Protocol168Session session(config());
        to_validation(session);
        // The queue holds 64 packets whatever their size; the next one fails the session instead
        // of being dropped.
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(feed(session, wire::play_sound(1)).progress);
        EXPECT_EQ(feed(session, wire::play_sound(1)).message,
                  "Protocol 168 deferred audio queue overflow");
        EXPECT_EQ(session.phase(), 8);
    }
    {
        Protocol168Session session(config());
        to_validation(session);
        Bytes big{26};
        big.resize(700'000, 1);
        ASSERT_TRUE(feed(session, big).progress);
        // Shrinking keeps the id 26 in front. The limit counts whole packets, id included: 700,000
        // plus 348,576 is 1,048,576, so even the bare id 27 is one byte too many.
        big.resize(348'576);
        ASSERT_TRUE(feed(session, big).progress);  // exactly 1 MiB held
        EXPECT_EQ(feed(session, {27}).message, "Protocol 168 deferred audio queue overflow");
    }
}

// Before the second InitialInfo the test gives the roster, map, local id and counters non-initial
// values, since otherwise the reset checks would pass without a reset.
TEST(Protocol168Session, MapChangeStartsOver) {
    Protocol168SessionConfig c = config();
    c.password = "pw";
    Protocol168Session session(c);
    session.connected();
    feed(session, {112});
    ASSERT_TRUE(feed(session, wire::initial_info({})).progress);
    for (const Bytes& packet : wire::map_sync_packets(full_map_compressed()))
        ASSERT_TRUE(feed(session, packet).progress);
    feed(session, {3});
    ASSERT_TRUE(feed(session, wire::state_data(7)).progress);
    ASSERT_TRUE(feed(session, wire::create_player(7, 2, 1, "Local", {})).progress);
    ASSERT_EQ(session.phase(), 7);
    session.ingest(Bytes{'9'});  // one malformed
    ASSERT_EQ(session.map_generation(), 1u);

    // A new InitialInfo in phase 7 is a map change. The session goes straight back to validation
    // without a second hello and sends its map CRC again.
    const auto result = feed(session, wire::initial_info({}));
    EXPECT_TRUE(result.progress);
    ASSERT_EQ(result.outbound.size(), 1u);
    EXPECT_EQ(unmask(result.outbound[0])[0], 60);
    EXPECT_EQ(session.map_generation(), 2u);
    EXPECT_EQ(session.phase(), 3);
    EXPECT_EQ(session.unknown_packets(), 0u);
    EXPECT_EQ(session.malformed_packets(), 0u);
    EXPECT_EQ(session.roster().player(7), nullptr);
    EXPECT_EQ(session.map(), nullptr);
    EXPECT_FALSE(session.local_player_id());
    EXPECT_EQ(session.state_info(), nullptr);
    EXPECT_EQ(session.next_client_loop_count(), 0u);
    EXPECT_EQ(session.loading_progress().map_ready, 0);
    EXPECT_EQ(session.password_prompt().count, 1);  // kept across the change
}

TEST(Protocol168Session, BuildsOnTheLocalStockMap) {
    testing::TempDir dir;
    const Bytes local = wire::generated_vxl(5);
    dir.write("TestPlains.vxl", local);
    const std::uint32_t crc = wire::crc32_of(local);
    struct Case {
        const char* what;
        // Empty means that no MapDataValidation is sent at all, which is a different case from a
        // CRC that does not match.
        std::optional<std::uint32_t> server_crc;
        bool with_record;
        std::uint8_t from_local;
        const char* error;  // empty: built
    };
    // Sync records are changes to the local file only if the server confirmed the same CRC; then
    // even zero records give a complete map. Otherwise they have to describe the full 512x512 map
    // alone, and a single column does not.
    const Case cases[] = {
        {"matching CRC, no records", crc, false, 1, ""},
        {"matching CRC, one record", crc, true, 1, ""},
        {"other CRC reads a snapshot", crc + 1, true, 0,
         "MapSync is not a complete ordered 512x512 snapshot"},
        {"no server CRC", std::nullopt, true, 0,
         "MapSync is not a complete ordered 512x512 snapshot"},
    };
    for (const Case& c : cases) {
        Protocol168SessionConfig cfg = config();
        cfg.stock_maps_folder = dir.path();
        Protocol168Session session(cfg);
        session.connected();
        const auto info = feed(session, wire::initial_info({}));
        ASSERT_EQ(info.outbound.size(), 1u);
        Bytes expected{60};
        // The CRC is taken over the uncompressed file and replaces fallback_map_crc from config().
        wire::u32(expected, crc);
        EXPECT_EQ(unmask(info.outbound[0]), expected) << c.what;
        EXPECT_EQ(session.sent_map_crc(), crc);
        if (c.server_crc) {
            ASSERT_TRUE(feed(session, wire::map_data_validation(*c.server_crc)).progress);
        }
        ASSERT_TRUE(feed(session, {55}).progress);
        if (c.with_record) {
            const Bytes compressed = wire::zlib_compress(wire::column_record(9, 9, 100, 0xFF0000));
            ASSERT_TRUE(feed(session, wire::chunk(57, 100, compressed)).progress);
        }
        // The map is built when the sync ends, so an incomplete snapshot is reported here and not
        // at the chunk.
        const auto end = feed(session, {59});
        if (*c.error == '\0') {
            ASSERT_TRUE(end.progress) << c.what << ": " << end.message;
            EXPECT_EQ(session.loading_progress().map_from_local_base, c.from_local) << c.what;
            ASSERT_NE(session.map(), nullptr);
            // The base is empty at this voxel, so it is solid only if the record was applied on
            // top.
            EXPECT_EQ(session.map()->solid(9, 9, 100), c.with_record) << c.what;
        } else {
            EXPECT_EQ(end.message, c.error) << c.what;
        }
    }
}

// Once a folder is configured, a missing map file is reported as CRC 0; the fallback 0xDEADBEEF
// from config() is not used.
TEST(Protocol168Session, StockMapsFolderWithoutFileSendsZero) {
    testing::TempDir dir;
    Protocol168SessionConfig cfg = config();
    cfg.stock_maps_folder = dir.path();
    Protocol168Session session(cfg);
    session.connected();
    const auto info = feed(session, wire::initial_info({}));
    ASSERT_EQ(info.outbound.size(), 1u);
    EXPECT_EQ(unmask(info.outbound[0]), (Bytes{60, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace quarrion::network
