#pragma once
#include <cstdint>

// The first byte of the packets that the handshake session exchanges, in one
// place for the session, the live connection and the decoders of those
// packets. Internal to network/.
namespace quarrion::network::protocol168_packet_id {

inline constexpr std::uint8_t client_data = 4;
inline constexpr std::uint8_t new_player_connection = 15;
inline constexpr std::uint8_t create_ambient_sound = 22;
inline constexpr std::uint8_t stop_music = 27;
inline constexpr std::uint8_t create_player = 28;
inline constexpr std::uint8_t state_data = 45;
inline constexpr std::uint8_t skybox_data = 51;
inline constexpr std::uint8_t map_data_start = 54;
inline constexpr std::uint8_t map_sync_start = 55;
inline constexpr std::uint8_t map_data_chunk = 56;
inline constexpr std::uint8_t map_sync_chunk = 57;
inline constexpr std::uint8_t map_data_end = 58;
inline constexpr std::uint8_t map_sync_end = 59;
inline constexpr std::uint8_t map_data_validation = 60;
inline constexpr std::uint8_t hello = 105;
inline constexpr std::uint8_t password_needed = 112;
inline constexpr std::uint8_t password_provided = 113;
inline constexpr std::uint8_t initial_info = 114;

}  // namespace quarrion::network::protocol168_packet_id
