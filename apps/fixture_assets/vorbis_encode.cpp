/*
 * Encodes float channels into a complete Ogg Vorbis stream held in memory. The three header
 * packets go out first, then the samples are fed in chunks, and after each chunk the finished
 * blocks become packets and the packets pages. A write of zero samples ends the input, and a last
 * flush collects what is left. All encoder state is local to the call.
 */
#include "apps/fixture_assets/vorbis_encode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace quarrion::fixture_assets {

namespace {

// The page points into the stream's own buffers, so it is copied before a later libogg call can
// reuse them.
void append_page(std::vector<std::uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<std::uint8_t> encode_vorbis(std::span<const std::vector<float>> channels,
                                        const VorbisEncodeOptions& options) {
    if (channels.empty()) return {};
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, static_cast<long>(channels.size()), options.sample_rate,
                               options.quality) != 0) {
        vorbis_info_clear(&info);
        return {};
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, options.serial);

    std::vector<std::uint8_t> out;
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    // Flushing closes the header pages, so the first audio packet starts on a fresh page, as
    // Vorbis in Ogg requires.
    while (ogg_stream_flush(&stream, &page) != 0)
        append_page(out, page);

    const auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            // The packet is fetched through vorbis_bitrate_flushpacket below, hence the null here.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    append_page(out, page);
            }
        }
    };
    constexpr std::size_t chunk = 4096;
    const std::size_t frames = channels.front().size();
    for (std::size_t done = 0; done < frames; done += chunk) {
        const std::size_t n = std::min(chunk, frames - done);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const std::vector<float>& samples = channels[c];
            // Channels shorter than the first are padded with silence; samples beyond its length
            // are ignored.
            for (std::size_t i = 0; i < n; ++i)
                buffer[c][i] = done + i < samples.size() ? samples[done + i] : 0.0f;
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
    }
    // Zero marks the end of input; without it the final blocks stay inside the encoder.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        append_page(out, page);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace quarrion::fixture_assets
