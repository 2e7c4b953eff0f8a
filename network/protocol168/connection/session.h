#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "network/protocol168/connection/session_progress.h"
#include "network/protocol168/packets/initial_info.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/state_info.h"
#include "world/map/vxl_map.h"

namespace quarrion::network {

// What the client says in the handshake; filled by the match code and moved
// into the session by the live connection.
struct Protocol168SessionConfig {
    std::string player_name = "NativeClient";  // 1 to 31 bytes
    std::uint8_t team = 0;                     // 0 to 3
    std::uint8_t class_id = 0;                 // 0 to 17
    std::uint8_t new_player_option = 0;
    std::uint32_t fallback_map_crc = 0;  // sent when stock_maps_folder is empty
    bool send_new_player = true;
    std::vector<std::uint8_t> session_ticket;  // at most 2,048 bytes; the datagram key
    bool announce_capabilities = false;
    std::filesystem::path stock_maps_folder;  // empty disables the local map
    std::string password;                     // sent once on the first PasswordNeeded
};

struct Protocol168IngestResult {
    std::vector<std::vector<std::uint8_t>> outbound;  // framed datagrams, in order
    bool progress = false;                            // accepted and moved the handshake on
    std::string message;  // diagnostic of an ignored or tolerated packet, or the failure
};

// PasswordProvided(113), or empty for a password that is empty, longer than
// 64 bytes or holds a NUL byte.
std::vector<std::uint8_t> encode_password_provided_packet(std::string_view password);

// NewPlayerConnection(15) from the configuration, unchecked.
std::vector<std::uint8_t> encode_protocol168_new_player_connection(
    const Protocol168SessionConfig& config);

// The state machine from the ENet connect to the world bootstrap, and again
// through a map change. It never touches sockets, clocks or threads: the
// live connection's network thread is its only caller.
class Protocol168Session {
public:
    enum Phase : std::uint8_t {
        idle = 0,
        hello_sent = 1,
        initial_info_received = 2,
        validation = 3,
        map_sync = 4,
        map_ready = 5,
        state_received = 6,
        ready_phase = 7,
        failed = 8,
    };

    explicit Protocol168Session(Protocol168SessionConfig config);

    std::vector<std::uint8_t> connected();
    void disconnected();
    Protocol168IngestResult ingest(std::span<const std::uint8_t> datagram);
    std::vector<std::uint8_t> provide_password(std::string_view password);
    std::optional<world::VxlMap> take_map();
    std::vector<std::vector<std::uint8_t>> take_deferred_runtime_packets();

    std::uint8_t phase() const { return phase_; }
    std::uint64_t map_generation() const { return map_generation_; }
    bool ready() const { return phase_ == ready_phase; }
    bool bootstrap_ready() const;
    std::string_view last_error() const { return last_error_; }
    const Protocol168InitialInfo* initial_info() const {
        return initial_info_ ? &*initial_info_ : nullptr;
    }
    const Protocol168StateInfo* state_info() const { return state_info_ ? &*state_info_ : nullptr; }
    const std::string* skybox_info() const { return skybox_info_ ? &*skybox_info_ : nullptr; }
    const world::VxlMap* map() const { return map_ ? &*map_ : nullptr; }
    const Protocol168Roster& roster() const { return roster_; }
    std::optional<std::uint8_t> local_player_id() const { return local_player_id_; }
    std::size_t compressed_map_bytes() const { return map_sync_bytes_.size(); }
    std::uint64_t unknown_packets() const { return unknown_packets_; }
    std::uint64_t malformed_packets() const { return malformed_packets_; }
    std::uint32_t next_client_loop_count() const { return next_client_loop_count_; }
    Protocol168LoadingProgress loading_progress() const { return loading_progress_; }
    std::uint32_t sent_map_crc() const { return sent_map_crc_; }
    Protocol168PasswordPrompt password_prompt() const { return password_prompt_; }

private:
    Protocol168IngestResult ingest_packet(std::span<const std::uint8_t> packet);
    void note_malformed(std::string message, Protocol168IngestResult& result, bool fatal);
    void fail(std::string message, Protocol168IngestResult& result);
    std::vector<std::uint8_t> frame(std::span<const std::uint8_t> packet) const;

    void on_initial_info(std::span<const std::uint8_t> packet, Protocol168IngestResult& result);
    void on_password_needed(Protocol168IngestResult& result);
    void on_map_data_chunk(std::span<const std::uint8_t> packet, Protocol168IngestResult& result);
    void on_map_data_end(Protocol168IngestResult& result);
    void on_map_sync_chunk(std::span<const std::uint8_t> packet, Protocol168IngestResult& result);
    void on_map_sync_end(Protocol168IngestResult& result);
    void on_state_data(std::span<const std::uint8_t> packet, Protocol168IngestResult& result);
    void on_create_player(std::span<const std::uint8_t> packet, Protocol168IngestResult& result);
    void on_deferred(std::span<const std::uint8_t> packet, Protocol168IngestResult& result);

    Protocol168SessionConfig config_;
    std::uint8_t phase_ = idle;
    std::uint64_t map_generation_ = 0;
    std::optional<Protocol168InitialInfo> initial_info_;
    std::optional<Protocol168StateInfo> state_info_;
    std::optional<std::string> skybox_info_;
    std::optional<world::VxlMap> map_;
    Protocol168Roster roster_;
    std::optional<std::uint8_t> local_player_id_;
    std::vector<std::uint8_t> map_sync_bytes_;
    std::vector<std::uint8_t> map_data_bytes_;
    bool receiving_map_data_ = false;
    std::uint64_t deferred_packet_limit_;
    std::uint64_t deferred_byte_limit_;
    std::uint64_t deferred_bytes_ = 0;
    std::deque<std::vector<std::uint8_t>> deferred_packets_;
    std::string last_error_;
    std::uint64_t unknown_packets_ = 0;
    std::uint64_t malformed_packets_ = 0;
    std::uint32_t next_client_loop_count_ = 0;
    Protocol168LoadingProgress loading_progress_;
    std::vector<std::uint8_t> local_stock_map_;
    std::uint32_t sent_map_crc_ = 0;
    std::optional<std::uint32_t> server_map_crc_;
    Protocol168PasswordPrompt password_prompt_;
    bool configured_password_sent_ = false;
};

}  // namespace quarrion::network
