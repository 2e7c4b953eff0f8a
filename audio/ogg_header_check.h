#pragma once
// The Ogg framing and the three Vorbis header packets of a sound file,
// checked before the decoder library reads them: that library trusts the
// lengths and counts a header declares, so a hostile file can make it read
// past its buffer, allocate without bound or free memory it never set. Only
// what bounds its reading and its allocations is checked here; the rest of a
// stream is left to its own refusals.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quarrion::audio {

// Decoder memory the codebooks of one setup header may need.
inline constexpr std::uint64_t max_vorbis_codebook_bytes = 32ull << 20;

// True when the bytes are whole Ogg pages up to the end of the stream (or of
// the bytes) and the first three packets are a Vorbis identification header,
// a comment header whose lengths fit its packet, and a setup header whose
// codebooks are complete, have valid code lengths and fit the memory bound.
// Otherwise false with `reason` set to one English phrase, for example
// "truncated OGG page at byte offset 58".
bool check_ogg_vorbis_headers(std::span<const std::uint8_t> bytes, std::string& reason);

}  // namespace quarrion::audio
