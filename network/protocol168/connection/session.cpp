/*
 * Drives the client side of the Protocol 168 handshake, from the hello to a loaded map and a known
 * local player, by taking datagrams in and handing framed replies back. Server data enters through
 * ingest, is decoded, and is dispatched by packet id to a handler that may advance the phase, fill
 * a buffer or queue a reply. Phases are compared as numbers, so their order in the enum matters.
 * connected has to come before ingest, since handshake packets are refused while idle. Once
 * bootstrap_ready holds, the caller can take the map; a later InitialInfo runs the same path again
 * for the next map. A failed session stays failed.
 */
#include "network/protocol168/connection/session.h"

#include <algorithm>

#include "network/protocol168/connection/map_transfer.h"
#include "network/protocol168/framing.h"
#include "network/protocol168/limits.h"
#include "network/protocol168/packet_ids.h"
#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/reader.h"

namespace quarrion::network {

namespace limits = protocol168_limits;
namespace packet_id = protocol168_packet_id;

namespace {

// Follows the ticket in the hello, with a version byte behind it, when the configuration announces
// capabilities.
constexpr std::uint8_t capability_marker[4] = {'Q', 'V', 'C', 'F'};

// Covers the fields that are later written to the wire without another check. An empty ticket
// passes; the password is left to encode_password_provided_packet, which refuses a bad one when it
// is needed.
bool valid_config(const Protocol168SessionConfig& config) {
    return !config.player_name.empty() &&
           config.player_name.size() <= limits::max_player_name_bytes &&
           config.team <= limits::max_team && config.class_id <= limits::max_class_id &&
           config.session_ticket.size() <= limits::max_session_ticket_bytes;
}

// The first ClientData of a session: the player faces (-2, 0, 0) in the
// orientation code and holds tool T; only the always-set action bit 4.
std::vector<std::uint8_t> first_client_data(std::uint32_t loop_count, std::uint8_t player_id,
                                            std::uint8_t tool) {
    std::vector<std::uint8_t> out{packet_id::client_data};
    protocol168::put_u32(out, loop_count);
    // Only the low seven bits carry the id; the top bit is always sent as 0.
    out.push_back(static_cast<std::uint8_t>(player_id & 0x7F));
    out.push_back(tool);
    out.insert(out.end(), {0x00, 0xE0, 0x00, 0x00, 0x00, 0x00});
    // The low four bits of the loop count plus 7: count 0 gives 7, count 8 gives 15 and count 9
    // wraps to 0.
    out.push_back(static_cast<std::uint8_t>((loop_count + 7) & 0x0F));
    out.push_back(0x00);
    out.push_back(0x10);
    out.insert(out.end(), {0x00, 0x00});
    return out;
}

// The wide parameter lets ids, phases, percentages and sizes share one helper for the diagnostic
// texts.
std::string decimal(std::uint64_t value) {
    return std::to_string(value);
}

}  // namespace

std::vector<std::uint8_t> encode_password_provided_packet(std::string_view password) {
    // The text ends at a NUL on the wire, so a NUL inside it would cut the password short. The
    // empty result doubles as the refusal that on_password_needed and provide_password test for.
    if (password.empty() || password.size() > limits::max_password_bytes ||
        password.find('\0') != std::string_view::npos)
        return {};
    std::vector<std::uint8_t> out;
    // Two bytes beyond the text: the packet id and the closing NUL.
    out.reserve(password.size() + 2);
    out.push_back(packet_id::password_provided);
    out.insert(out.end(), password.begin(), password.end());
    out.push_back(0);
    return out;
}

std::vector<std::uint8_t> encode_protocol168_new_player_connection(
    const Protocol168SessionConfig& config) {
    std::vector<std::uint8_t> out;
    // Five bytes stand before the name and one NUL after it: the default 12-byte "NativeClient"
    // makes an 18-byte packet.
    out.reserve(6 + config.player_name.size());
    out.push_back(packet_id::new_player_connection);
    out.push_back(config.team);
    out.push_back(config.class_id);
    out.push_back(0);
    out.push_back(config.new_player_option);
    for (const char c : config.player_name)
        out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
    return out;
}

// A bad configuration can't throw or be reported here, so the object starts out failed: connected
// then returns nothing and ingest repeats this error.
Protocol168Session::Protocol168Session(Protocol168SessionConfig config)
    : config_(std::move(config)),
      deferred_packet_limit_(limits::max_deferred_packets),
      deferred_byte_limit_(limits::max_deferred_bytes) {
    if (!valid_config(config_)) {
        phase_ = failed;
        last_error_ = "invalid Protocol 168 session configuration";
    }
}

// Every client packet except the hello goes through here, so that the session ticket is applied as
// the datagram key.
std::vector<std::uint8_t> Protocol168Session::frame(std::span<const std::uint8_t> packet) const {
    return encode_protocol168_client_datagram(packet, config_.session_ticket);
}

// Works from idle alone; in any other phase the empty result means there is nothing to send. The
// ticket's length goes ahead of its bytes, which lets the optional marker behind it be told apart
// from the ticket.
std::vector<std::uint8_t> Protocol168Session::connected() {
    if (phase_ != idle) return {};
    std::vector<std::uint8_t> hello{packet_id::hello};
    protocol168::put_u32(hello, static_cast<std::uint32_t>(config_.session_ticket.size()));
    hello.insert(hello.end(), config_.session_ticket.begin(), config_.session_ticket.end());
    if (config_.announce_capabilities) {
        hello.insert(hello.end(), std::begin(capability_marker), std::end(capability_marker));
        hello.push_back(limits::hello_capability_version);
    }
    // The phase moves when the hello is built, not when it is sent, so the caller must send what
    // it gets back. InitialInfo and PasswordNeeded are accepted from this phase on.
    phase_ = hello_sent;
    // The hello alone travels unmasked.
    return encode_protocol168_client_datagram(hello, {});
}

// Resets the phase alone, which allows connected to be called again. Other state, such as the map
// and roster, stays readable; if an InitialInfo had arrived, the next one clears it. A failure
// survives the disconnect.
void Protocol168Session::disconnected() {
    if (phase_ != failed) phase_ = idle;
}

// Counts every bad packet, then either ends the session or leaves the phase as it was and reports
// the problem in the result.
void Protocol168Session::note_malformed(std::string message, Protocol168IngestResult& result,
                                        bool fatal) {
    ++malformed_packets_;
    // With a limit of N, the first N tolerated faults pass and fault N + 1 fails the session. A
    // map change rebuilds the session and so starts the count from zero.
    if (malformed_packets_ > limits::malformed_packets_before_failure || fatal) {
        fail(std::move(message), result);
        return;
    }
    result.progress = false;
    result.message = std::move(message);
}

void Protocol168Session::fail(std::string message, Protocol168IngestResult& result) {
    phase_ = failed;
    last_error_ = std::move(message);
    // Replies already queued in this result are dropped, so a failing packet never causes anything
    // to be sent.
    result.outbound.clear();
    result.progress = false;
    result.message = last_error_;
}

// A datagram that can't be decoded is tolerated up to the malformed limit, unlike most faults
// found inside a decoded packet, which are fatal at once.
Protocol168IngestResult Protocol168Session::ingest(std::span<const std::uint8_t> datagram) {
    if (phase_ == failed) return {{}, false, last_error_};
    std::string error;
    const auto packet = decode_protocol168_server_datagram(datagram, error);
    if (!packet) {
        Protocol168IngestResult result;
        note_malformed(std::move(error), result, false);
        return result;
    }
    return ingest_packet(*packet);
}

Protocol168IngestResult Protocol168Session::ingest_packet(std::span<const std::uint8_t> packet) {
    Protocol168IngestResult result;
    // Must come before the id is read from byte 0. It also guarantees the handlers a size of at
    // least 1.
    if (packet.empty()) {
        note_malformed("empty Protocol 168 packet", result, true);
        return result;
    }
    const std::uint8_t id = packet[0];
    const std::size_t size = packet.size();
    const auto fatal = [&](const char* text) { note_malformed(text, result, true); };
    switch (id) {
        case packet_id::initial_info:
            // The range reaches up to ready_phase because a repeated InitialInfo is how a map
            // change begins.
            if (phase_ >= hello_sent && phase_ <= ready_phase)
                on_initial_info(packet, result);
            else
                fatal("InitialInfo arrived outside its handshake phase");
            return result;
        case packet_id::password_needed:
            if (size == 1 && phase_ == hello_sent)
                on_password_needed(result);
            else
                fatal("malformed or out-of-phase PasswordNeeded");
            return result;
        case packet_id::map_data_validation:
            // Five bytes are the id and a 32-bit CRC. The value is kept until MapSyncEnd, where it
            // decides whether the local map may serve as the base.
            if (phase_ == validation && !receiving_map_data_ && size == 5) {
                // Lowest byte first: 78 56 34 12 (hex) gives 0x12345678.
                server_map_crc_ = static_cast<std::uint32_t>(packet[1]) |
                                  (static_cast<std::uint32_t>(packet[2]) << 8) |
                                  (static_cast<std::uint32_t>(packet[3]) << 16) |
                                  (static_cast<std::uint32_t>(packet[4]) << 24);
                loading_progress_.server_crc_received = 1;
                result.progress = true;
            } else {
                fatal("malformed or out-of-phase MapDataValidation");
            }
            return result;
        case packet_id::map_data_start:
            // This transfer has no phase of its own: it runs inside validation, marked by
            // receiving_map_data_. While the flag is set, MapDataValidation, a second start and
            // MapSyncStart are all refused.
            if (size == 1 && phase_ == validation && !receiving_map_data_) {
                map_data_bytes_.clear();
                receiving_map_data_ = true;
                loading_progress_.map_data_started = 1;
                loading_progress_.map_data_percent = 0;
                result.progress = true;
            } else {
                fatal("malformed or out-of-phase MapDataStart");
            }
            return result;
        case packet_id::map_data_chunk:
            // Called without a phase check, since the handler tests the phase itself and puts it
            // in its error text.
            on_map_data_chunk(packet, result);
            return result;
        case packet_id::map_data_end:
            if (phase_ == validation && receiving_map_data_ && size == 1)
                on_map_data_end(result);
            else
                fatal("malformed or out-of-phase MapDataEnd");
            return result;
        case packet_id::map_sync_start:
            if (phase_ == validation && !receiving_map_data_ && size == 1) {
                // Chunks are appended, so leftovers from an earlier transfer would corrupt the
                // compressed stream.
                map_sync_bytes_.clear();
                phase_ = map_sync;
                loading_progress_.map_sync_started = 1;
                loading_progress_.map_sync_percent = 0;
                result.progress = true;
            } else {
                fatal("MapSyncStart must be one bare id in validation phase");
            }
            return result;
        case packet_id::map_sync_chunk:
            on_map_sync_chunk(packet, result);
            return result;
        case packet_id::map_sync_end:
            if (size == 1 && phase_ == map_sync)
                on_map_sync_end(result);
            else
                fatal("malformed or out-of-phase MapSyncEnd");
            return result;
        case packet_id::state_data:
            // The size test is what allows on_state_data to read byte 1 unchecked.
            if (size > 1 && phase_ == map_ready)
                on_state_data(packet, result);
            else
                fatal("malformed or out-of-phase StateData");
            return result;
        case packet_id::skybox_data:
            if (phase_ == state_received || phase_ == ready_phase) {
                std::string error;
                auto name = decode_protocol168_skybox_info(packet, error);
                if (!name) {
                    // A bad skybox name doesn't hold up the bootstrap, so it only counts towards
                    // the malformed limit.
                    note_malformed(std::move(error), result, false);
                } else {
                    skybox_info_ = std::move(*name);
                    result.progress = true;
                }
            } else {
                note_malformed("SkyboxData arrived before StateData", result, false);
            }
            return result;
        case packet_id::create_player:
            // Players may be announced before StateData. They enter the roster, but none can be
            // matched to the local player until its id is known.
            if (phase_ >= map_ready && phase_ <= ready_phase)
                on_create_player(packet, result);
            else
                fatal("CreatePlayer arrived before map synchronization");
            return result;
        default:
            break;
    }
    // These ids can arrive before the world exists, so they are queued for
    // take_deferred_runtime_packets. In ready_phase they are no longer queued and fall through to
    // the unknown count.
    if (id >= packet_id::create_ambient_sound && id <= packet_id::stop_music &&
        phase_ >= initial_info_received && phase_ <= state_received) {
        on_deferred(packet, result);
        return result;
    }
    // Unknown ids are counted apart from malformed packets and never bring the session closer to
    // failure.
    ++unknown_packets_;
    result.message = "ignored unsupported Protocol 168 packet " + decimal(id);
    return result;
}

// Decodes first, so a bad packet fails the session before any state is replaced, then answers with
// the CRC of the map the client can offer as a base.
void Protocol168Session::on_initial_info(std::span<const std::uint8_t> packet,
                                         Protocol168IngestResult& result) {
    std::string error;
    auto info = decode_protocol168_initial_info(packet, error);
    if (!info) {
        note_malformed(std::move(error), result, true);
        return;
    }
    if (initial_info_) {
        // A map change: every member starts over from the configuration,
        // except the password prompt's count, which records for the whole
        // connection how often the server asked for a password.
        const std::uint64_t generation = map_generation_;
        // Both values must be saved before the assignment below wipes them. The decoded info is a
        // local and isn't touched by it.
        const std::uint8_t password_count = password_prompt_.count;
        *this = Protocol168Session(config_);
        map_generation_ = generation;
        password_prompt_.count = password_count;
    }
    // The first InitialInfo gives generation 1 and each map change adds one, so a caller can tell
    // a new map from the one it already has.
    ++map_generation_;
    initial_info_ = std::move(*info);
    password_prompt_.needed = false;
    password_prompt_.retry = false;
    phase_ = initial_info_received;

    // Without a stock folder the configured fallback is sent. With one, the CRC is 0 unless a
    // local file was really read, and on_map_sync_end takes 0 to mean that there is no base.
    sent_map_crc_ = config_.fallback_map_crc;
    local_stock_map_.clear();
    if (!config_.stock_maps_folder.empty()) {
        sent_map_crc_ = 0;
        // Only role 0 looks for a local file; other roles send CRC 0 when a folder is set and
        // receive the full map.
        if (initial_info_->ugc_role == 0) {
            auto local =
                read_local_stock_map(config_.stock_maps_folder, initial_info_->map_identity_text);
            if (local) {
                local_stock_map_ = std::move(*local);
                sent_map_crc_ = protocol168_map_crc32(local_stock_map_);
            }
        }
    }
    loading_progress_.validation_sent = 1;
    std::vector<std::uint8_t> validation_packet{packet_id::map_data_validation};
    protocol168::put_u32(validation_packet, sent_map_crc_);
    result.outbound.push_back(frame(validation_packet));
    // initial_info_received is passed through within this call, so callers see validation once a
    // good InitialInfo has been handled.
    phase_ = validation;
    result.progress = true;
}

void Protocol168Session::on_password_needed(Protocol168IngestResult& result) {
    // Stops at 255, because a wrap to 0 would make the next prompt look like a first one and clear
    // the retry flag.
    if (password_prompt_.count < 255) ++password_prompt_.count;
    password_prompt_.retry = password_prompt_.count > 1;
    result.progress = true;
    // The configured password is tried once. If the server asks again, or the password can't be
    // encoded, the packet is empty and the prompt is raised for the caller instead.
    const auto packet = configured_password_sent_
                            ? std::vector<std::uint8_t>{}
                            : encode_password_provided_packet(config_.password);
    if (packet.empty()) {
        password_prompt_.needed = true;
        return;
    }
    configured_password_sent_ = true;
    password_prompt_.needed = false;
    result.outbound.push_back(frame(packet));
}

std::vector<std::uint8_t> Protocol168Session::provide_password(std::string_view password) {
    // Answers only an open prompt. A password that can't be encoded leaves the prompt open, so the
    // caller may try another.
    if (!password_prompt_.needed || phase_ != hello_sent) return {};
    const auto packet = encode_password_provided_packet(password);
    if (packet.empty()) return {};
    password_prompt_.needed = false;
    return frame(packet);
}

// A chunk is the id, a percentage, a 16-bit length with the low byte first, then the payload.
// Length bytes 00 04 (hex) mean 1,024, so that packet must be exactly 1,028 bytes long.
void Protocol168Session::on_map_data_chunk(std::span<const std::uint8_t> packet,
                                           Protocol168IngestResult& result) {
    const std::size_t size = packet.size();
    const bool open = phase_ == validation && receiving_map_data_;
    const bool has_percent = size >= 2;
    const bool percent_ok = has_percent && packet[1] <= 100;
    const bool has_length = size >= 4;
    const std::size_t n = has_length ? (packet[2] | (packet[3] << 8)) : 0;
    // The order of the tests matters: percent_ok and has_length guard the bytes behind them, and
    // the total is checked before appending, so the buffer never grows past its cap.
    if (open && percent_ok && has_length && n == size - 4 &&
        map_data_bytes_.size() + n <= limits::max_compressed_map_bytes) {
        map_data_bytes_.insert(map_data_bytes_.end(), packet.begin() + 4, packet.end());
        // Taking the larger value keeps the shown progress from running backwards.
        loading_progress_.map_data_percent =
            std::max(loading_progress_.map_data_percent, packet[1]);
        result.progress = true;
        return;
    }
    // The sentence reports how far the reader got: the length field is read
    // only after the phase, transfer and percent checks pass. M counts the
    // packet bytes after those read.
    const bool length_read = open && percent_ok && has_length;
    // A 3-byte packet with a valid percentage in an open transfer stops before the length, so one
    // byte remains. None of the subtractions can wrap, as each branch knows its minimum size.
    std::size_t remaining = 0;
    if (!has_percent)
        remaining = size - 1;
    else if (!length_read)
        remaining = size - 2;
    else
        remaining = size - 4;
    // A percent of 999 marks a packet that ended before that byte, since a real byte can't exceed
    // 255.
    const std::string message = "malformed or oversized MapDataChunk (phase=" + decimal(phase_) +
                                ", receiving=" + (receiving_map_data_ ? "1" : "0") +
                                ", id=56, percent=" + decimal(has_percent ? packet[1] : 999) +
                                ", size=" + decimal(length_read ? n : 0) +
                                ", remaining=" + decimal(remaining) + ")";
    note_malformed(message, result, true);
}

// Inflates and parses the collected bytes as a test. Either failure ends the session directly,
// without adding to the malformed count.
void Protocol168Session::on_map_data_end(Protocol168IngestResult& result) {
    std::string error;
    const auto source = inflate_map(map_data_bytes_, error);
    if (!source) {
        fail("invalid UGC source VXL: " + error, result);
        return;
    }
    // The source VXL is only checked: the match map still comes as MapSync.
    auto loaded = world::VxlMap::load(*source);
    if (!loaded.map) {
        fail("invalid UGC source VXL: " + loaded.error, result);
        return;
    }
    // The transfer closes only after both checks pass; MapSyncStart is refused until then.
    receiving_map_data_ = false;
    map_data_bytes_.clear();
    result.progress = true;
}

void Protocol168Session::on_map_sync_chunk(std::span<const std::uint8_t> packet,
                                           Protocol168IngestResult& result) {
    const std::size_t size = packet.size();
    // The size is tested before byte 1 is read. A percentage of 101 is allowed here, one more than
    // in MapDataChunk.
    if (phase_ == map_sync && size >= 4 && packet[1] <= 101) {
        const std::size_t n = packet[2] | (packet[3] << 8);
        if (n <= limits::max_map_sync_chunk_bytes && n == size - 4 &&
            map_sync_bytes_.size() + n <= limits::max_compressed_map_bytes) {
            map_sync_bytes_.insert(map_sync_bytes_.end(), packet.begin() + 4, packet.end());
            // Caps the accepted 101 at 100, so the reported progress stays within its range.
            const std::uint8_t percent = std::min<std::uint8_t>(packet[1], 100);
            loading_progress_.map_sync_percent =
                std::max(loading_progress_.map_sync_percent, percent);
            result.progress = true;
            return;
        }
    }
    note_malformed("malformed, oversized, or out-of-phase MapSyncChunk", result, true);
}

void Protocol168Session::on_map_sync_end(Protocol168IngestResult& result) {
    // The records may be laid over the local file only if it was loaded and the server named the
    // same CRC. Otherwise they must hold the whole map.
    const bool overlay = !local_stock_map_.empty() && sent_map_crc_ != 0 && server_map_crc_ &&
                         *server_map_crc_ == sent_map_crc_;
    std::string error;
    std::vector<std::uint8_t> records;
    // With a matching base, no bytes at all means that no column differs, so inflating is skipped
    // and the base is used with empty records.
    if (!(overlay && map_sync_bytes_.empty())) {
        auto inflated = inflate_map(map_sync_bytes_, error);
        if (!inflated) {
            fail(std::move(error), result);
            return;
        }
        records = std::move(*inflated);
    }
    // The overlay only reads its two inputs, while the full form gives up the records' buffer so
    // that it can be rebuilt without a second copy.
    auto built = overlay ? protocol168_apply_map_records(local_stock_map_, records, error)
                         : decode_full_map_records(std::move(records), error);
    if (!built) {
        fail(std::move(error), result);
        return;
    }
    map_ = std::move(*built);
    // The base is no longer needed once the map is built. The compressed bytes are kept, because
    // compressed_map_bytes still reports their size.
    local_stock_map_.clear();
    local_stock_map_.shrink_to_fit();
    loading_progress_.map_from_local_base = overlay ? 1 : 0;
    loading_progress_.map_ready = 1;
    phase_ = map_ready;
    result.progress = true;
}

void Protocol168Session::on_state_data(std::span<const std::uint8_t> packet,
                                       Protocol168IngestResult& result) {
    // Player ids run from 0 to max_players - 1. The id is checked before it is stored, as later
    // CreatePlayer packets are matched against it.
    if (packet[1] >= limits::max_players) {
        note_malformed("StateData assigned an invalid player id", result, true);
        return;
    }
    local_player_id_ = packet[1];
    std::string error;
    auto state = decode_protocol168_state_info(packet, error);
    if (!state) {
        note_malformed(std::move(error), result, true);
        return;
    }
    state_info_ = std::move(*state);
    phase_ = state_received;
    // When a player is requested, the session goes on to wait for its CreatePlayer. Otherwise
    // state_received is already the phase that bootstrap_ready looks for.
    if (config_.send_new_player)
        result.outbound.push_back(frame(encode_protocol168_new_player_connection(config_)));
    result.progress = true;
}

void Protocol168Session::on_create_player(std::span<const std::uint8_t> packet,
                                          Protocol168IngestResult& result) {
    std::string error;
    // The roster takes every player, local or not. A packet it refuses is tolerated and changes no
    // phase.
    if (!roster_.apply(packet, &error)) {
        note_malformed(std::move(error), result, false);
        return;
    }
    result.progress = true;
    // Decoded again here because the roster call yields no fields, and the id and loadout are
    // needed for the reply.
    const auto decoded = decode_create_player(packet);
    if (!decoded.packet || !local_player_id_ || decoded.packet->player_id != *local_player_id_)
        return;
    // The first loadout entry becomes the held tool, with 2 when the loadout is empty.
    const std::uint8_t tool = decoded.packet->loadout.empty() ? 2 : decoded.packet->loadout.front();
    result.outbound.push_back(
        frame(first_client_data(next_client_loop_count_, decoded.packet->player_id, tool)));
    // The first ClientData carries 0, and each later CreatePlayer for the local player carries one
    // more. A map change starts again from 0.
    ++next_client_loop_count_;
    phase_ = ready_phase;
}

void Protocol168Session::on_deferred(std::span<const std::uint8_t> packet,
                                     Protocol168IngestResult& result) {
    // Subtracting avoids overflow in a sum and can't wrap, as the queued bytes never exceed the
    // limit. With a limit of 100 and 90 queued, 10 more bytes fit and 11 fail the session.
    if (deferred_packets_.size() >= deferred_packet_limit_ ||
        deferred_byte_limit_ - deferred_bytes_ < packet.size()) {
        fail("Protocol 168 deferred audio queue overflow", result);
        return;
    }
    deferred_packets_.emplace_back(packet.begin(), packet.end());
    deferred_bytes_ += packet.size();
    result.progress = true;
}

// Needs the map itself, so it turns false once take_map has handed it out.
bool Protocol168Session::bootstrap_ready() const {
    const std::uint8_t wanted = config_.send_new_player ? ready_phase : state_received;
    return map_ && local_player_id_ && initial_info_ && state_info_ && phase_ == wanted;
}

std::optional<world::VxlMap> Protocol168Session::take_map() {
    if (!bootstrap_ready()) return std::nullopt;
    // Moving from an optional leaves it engaged with a moved-from map. Without the reset that
    // follows, bootstrap_ready would stay true and a second call would return that husk.
    std::optional<world::VxlMap> taken = std::move(map_);
    map_.reset();
    return taken;
}

// Hands the packets over in arrival order by moving their buffers. There is no phase check, so
// whatever has been queued so far is returned.
std::vector<std::vector<std::uint8_t>> Protocol168Session::take_deferred_runtime_packets() {
    std::vector<std::vector<std::uint8_t>> out(std::make_move_iterator(deferred_packets_.begin()),
                                               std::make_move_iterator(deferred_packets_.end()));
    deferred_packets_.clear();
    // Has to be cleared together with the queue, or the byte limit would go on counting packets
    // that have left.
    deferred_bytes_ = 0;
    return out;
}

}  // namespace quarrion::network
