// Feeds bytes to the whole-file Ogg Vorbis decoder as a sound file would be
// read, through the header check that stands before the decoder library: a
// success yields one or two channels, a positive rate and no more samples than
// the limits allow; a failure yields one message naming the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "audio/ogg_decode.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarrion::audio::DecodedAudio audio;
    std::string error;
    const bool ok = quarrion::audio::decode_ogg_memory(data, size, "fuzz.ogg", audio, error);
    if (ok) {
        check(audio.channels == 1 || audio.channels == 2);
        check(audio.sample_rate > 0);
        check(!audio.samples.empty() && audio.samples.size() % std::size_t(audio.channels) == 0);
        check(audio.samples.size() <= quarrion::audio::max_mono_audio_frames);
        check(error.empty());
    } else {
        check(error.find("'fuzz.ogg'") != std::string::npos);
    }
    return 0;
}
