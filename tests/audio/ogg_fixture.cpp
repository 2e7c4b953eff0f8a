/*
 * Makes the sound files the audio tests feed to the decoder: sine tones encoded as Ogg Vorbis,
 * streams whose claimed length is altered, and single pages built from raw packets. The two
 * functions that write page headers both finish with ogg_crc over the whole page, computed while
 * its checksum field is zero. Results are byte vectors, which write_bytes puts on disk. Failures
 * to encode or to build a page are thrown as std::runtime_error.
 */
#include "tests/audio/ogg_fixture.h"

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "apps/fixture_assets/vorbis_encode.h"

namespace quarrion::testing {

namespace {

// Ogg's checksum takes bits from the top down, starts at zero and inverts nothing at the end, so
// the common reflected CRC-32, as in zlib, gives other values. The caller must have cleared the
// page's four checksum bytes first.
std::uint32_t ogg_crc(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

}  // namespace

// Every channel gets the same samples, so a stereo tone has identical sides.
std::vector<std::uint8_t> encode_tone(const ToneSpec& spec) {
    // Rounds to the nearest frame, halves away from zero: 0.05 s at 22,050 Hz is 1,102.5 and gives
    // 1,103 frames. Tests rely on these exact counts.
    const long frames = std::lround(spec.seconds * spec.sample_rate);
    const double pi = std::acos(-1.0);
    // A negative duration counts as no frames instead of wrapping to a huge size.
    std::vector<float> tone(static_cast<std::size_t>(std::max(frames, 0L)));
    for (std::size_t i = 0; i < tone.size(); ++i) {
        const double t = static_cast<double>(i) / spec.sample_rate;
        tone[i] = static_cast<float>(spec.amplitude * std::sin(2.0 * pi * spec.frequency * t));
    }
    const std::vector<std::vector<float>> channels(static_cast<std::size_t>(spec.channels), tone);
    std::vector<std::uint8_t> out =
        fixture_assets::encode_vorbis(channels, {spec.sample_rate, 0.1f, 1234});
    // No bytes means the encoder refused the settings. Throwing here keeps a test from going on
    // with an empty file.
    if (out.empty()) throw std::runtime_error("vorbis_encode_init_vbr refused the tone");
    return out;
}

// Rewrites the position stored in the last page, from which a decoder takes the stream's length.
// The audio packets stay as they were. The stream is taken by value, so the caller's copy is
// unchanged, and it must consist of whole pages.
std::vector<std::uint8_t> with_last_granule(std::vector<std::uint8_t> ogg, std::uint64_t granule) {
    std::size_t last = std::string::npos;
    for (std::size_t at = 0; at + 27 <= ogg.size();) {
        if (std::memcmp(&ogg[at], "OggS", 4) != 0) throw std::runtime_error("not an Ogg page");
        // Byte 26 counts the lacing values that follow the 27-byte header, and their sum is the
        // size of the body. A page with the single value 30 is 27 + 1 + 30 = 58 bytes long.
        const std::size_t segments = ogg[at + 26];
        std::size_t body = 0;
        for (std::size_t s = 0; s < segments; ++s)
            body += ogg[at + 27 + s];
        last = at;
        at += 27 + segments + body;
    }
    // Reached when the input is shorter than one page header, the empty stream included.
    if (last == std::string::npos) throw std::runtime_error("no Ogg page");
    const std::size_t segments = ogg[last + 26];
    std::size_t size = 27 + segments;
    for (std::size_t s = 0; s < segments; ++s)
        size += ogg[last + 27 + s];
    // The position takes bytes 6 to 13, low byte first: 100,000, or 0x186A0, is stored as A0 86 01
    // and five zeros.
    for (int i = 0; i < 8; ++i)
        ogg[last + 6 + i] = static_cast<std::uint8_t>(granule >> (8 * i));
    // The old checksum must not enter the new one. Without a matching checksum, a reader that
    // verifies pages would reject this one.
    std::memset(&ogg[last + 22], 0, 4);
    const std::uint32_t crc = ogg_crc(&ogg[last], size);
    for (int i = 0; i < 4; ++i)
        ogg[last + 22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return ogg;
}

std::vector<std::uint8_t> make_ogg_page(std::uint32_t sequence, std::uint8_t flags,
                                        const std::vector<std::vector<std::uint8_t>>& packets) {
    std::vector<std::uint8_t> lacing;
    std::vector<std::uint8_t> body;
    for (const std::vector<std::uint8_t>& packet : packets) {
        // A packet is cut into segments of 255 bytes, and a value below 255 ends it: 600 bytes
        // give 255, 255, 90. An exact multiple needs a closing zero, so 510 gives 255, 255, 0, and
        // an empty packet gives a lone 0.
        lacing.insert(lacing.end(), packet.size() / 255, 255);
        lacing.push_back(static_cast<std::uint8_t>(packet.size() % 255));
        body.insert(body.end(), packet.begin(), packet.end());
    }
    // The segment count is stored in one byte, and packets are not continued on another page here.
    if (lacing.size() > 255) throw std::runtime_error("too many Ogg segments for one page");
    // Fields not set below stay zero, among them the version, the granule position and, until the
    // end, the checksum.
    std::vector<std::uint8_t> page(27, 0);
    page.reserve(27 + lacing.size() + body.size());
    page[0] = 'O';
    page[1] = 'g';
    page[2] = 'g';
    page[3] = 'S';
    page[5] = flags;
    page[14] = 1;  // serial
    for (int i = 0; i < 4; ++i)
        page[18 + i] = static_cast<std::uint8_t>(sequence >> (8 * i));
    page[26] = static_cast<std::uint8_t>(lacing.size());
    page.insert(page.end(), lacing.begin(), lacing.end());
    page.insert(page.end(), body.begin(), body.end());
    // Has to come after every other field and the body are in place, since a later change would
    // make the checksum wrong.
    const std::uint32_t crc = ogg_crc(page.data(), page.size());
    for (int i = 0; i < 4; ++i)
        page[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return page;
}

// Creates missing parent folders and replaces an existing file. The stream closes on return, so
// the file can be read straight away.
void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void write_builtin_sound_tree(const std::filesystem::path& asset_root) {
    static const char* const files[] = {"sounds/menu_confirmA.ogg",
                                        "sounds/menu_backA.ogg",
                                        "music/mainmenu.ogg",
                                        "sounds/menu_scrollA.ogg",
                                        "sounds/tutorial_app.ogg",
                                        "sounds/tutorial_disapp.ogg",
                                        "music/tutorial_music_001.ogg",
                                        "ambients/amb_rural.ogg",
                                        "sounds/pistolshoot.ogg",
                                        "sounds/pistolreload.ogg",
                                        "sounds/hitground.ogg",
                                        "sounds/build.ogg",
                                        "sounds/switch.ogg",
                                        "sounds/woosh.ogg",
                                        "sounds/bullet_hit_001.ogg",
                                        "sounds/bullet_hit_002.ogg",
                                        "sounds/bullet_hit_003.ogg",
                                        "sounds/bullet_hit_004.ogg",
                                        "sounds/block_debris.ogg",
                                        "sounds/hitground_pickaxe.ogg",
                                        "sounds/hitground_super.ogg",
                                        "sounds/hitground_zombie.ogg",
                                        "sounds/hitground_crowbar_damage.ogg",
                                        "sounds/hitground_crowbar_break.ogg",
                                        "sounds/hitground_knife_damage.ogg",
                                        "sounds/hitground_knife_break.ogg",
                                        "sounds/hitground_machete_damage.ogg",
                                        "sounds/hitground_machete_break.ogg",
                                        "sounds/hitground_riotstick_damage.ogg",
                                        "sounds/hitground_riotstick_break.ogg",
                                        "sounds/hitground_riotshield_damage.ogg",
                                        "sounds/hitground_riotshield_break.ogg",
                                        "sounds/explode.ogg",
                                        "sounds/pin.ogg",
                                        "sounds/molotov_throw.ogg",
                                        "sounds/molotov_land_explode.ogg",
                                        "sounds/footstep_001.ogg",
                                        "sounds/footstep_002.ogg",
                                        "sounds/footstep_003.ogg",
                                        "sounds/footstep_004.ogg",
                                        "sounds/wade_001.ogg",
                                        "sounds/wade_002.ogg",
                                        "sounds/wade_003.ogg",
                                        "sounds/wade_004.ogg",
                                        "sounds/jump.ogg",
                                        "sounds/waterjump.ogg",
                                        "sounds/land.ogg",
                                        "sounds/waterland.ogg",
                                        "sounds/fallhurt.ogg",
                                        "sounds/zoom_in.ogg",
                                        "sounds/zoom_out.ogg",
                                        "sounds/beep1.ogg",
                                        "sounds/beep2.ogg"};
    // Encoded once and written under every name, so all these files hold the same one-second mono
    // tone and cannot be told apart by content.
    const std::vector<std::uint8_t> tone = encode_tone({1, 22050, 1.0, 440.0, 0.5});
    for (const char* file : files)
        write_bytes(asset_root / file, tone);
}

}  // namespace quarrion::testing
