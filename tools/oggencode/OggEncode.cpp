// oggencode: writes a small Ogg Vorbis file of a sine tone, for test fixtures and
// fuzz seeds. The tone is made here (no input file), so the fixture's length,
// rate and channels are exactly those asked for:
//   oggencode OUT.ogg RATE CHANNELS FRAMES [TONE_HZ]
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

bool WritePage(std::FILE* out, const ogg_page& page)
{
    return std::fwrite(page.header, 1, size_t(page.header_len), out) == size_t(page.header_len)
        && std::fwrite(page.body, 1, size_t(page.body_len), out) == size_t(page.body_len);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: oggencode OUT.ogg RATE CHANNELS FRAMES [TONE_HZ]\n");
        return 2;
    }
    const long rate = std::atol(argv[2]);
    const int channels = std::atoi(argv[3]);
    const long frames = std::atol(argv[4]);
    const double tone = argc > 5 ? std::atof(argv[5]) : 440.0;
    if (rate <= 0 || channels < 1 || channels > 2 || frames < 0) {
        std::fprintf(stderr, "oggencode: bad rate, channels or frames\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }

    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.0f) != 0) {
        std::fprintf(stderr, "oggencode: the encoder refuses this rate and channel count\n");
        return 1;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1); // a fixed serial number keeps the output the same every run

    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    bool ok = true;
    while (ogg_stream_flush(&stream, &page) != 0)
        ok = ok && WritePage(out, page);

    const double pi = 3.14159265358979323846;
    long written = 0;
    bool finished = false;
    while (!finished) {
        const long count = std::min(1024L, frames - written);
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (long i = 0; i < count; ++i) {
                const double t = double(written + i) / double(rate);
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = float(0.5 * std::sin(2.0 * pi * tone * (c + 1) * t));
            }
            vorbis_analysis_wrote(&dsp, int(count));
            written += count;
        } else {
            vorbis_analysis_wrote(&dsp, 0); // the end of the stream
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    ok = ok && WritePage(out, page);
                    if (ogg_page_eos(&page))
                        finished = true;
                }
            }
        }
    }

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "oggencode: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
