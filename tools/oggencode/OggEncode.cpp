// oggencode: writes Ogg Vorbis files. Two modes:
//   oggencode OUT.ogg RATE CHANNELS FRAMES [TONE_HZ]
//     a small file of a sine tone, for test fixtures and fuzz seeds; the tone is
//     made here (no input file), so the fixture's length, rate and channels are
//     exactly those asked for;
//   oggencode --wav IN.wav OUT.ogg [QUALITY]
//     a 16-bit PCM WAV file (mono or stereo) encoded at the given quality (-0.1
//     to 1, default 0.4): the game's music tracks.
// The same input always gives the same bytes (a fixed stream serial number).
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

bool WritePage(std::FILE* out, const ogg_page& page)
{
    return std::fwrite(page.header, 1, size_t(page.header_len), out) == size_t(page.header_len)
        && std::fwrite(page.body, 1, size_t(page.body_len), out) == size_t(page.body_len);
}

// Encodes `frames` frames that `fill` puts into the encoder's channel buffers,
// `count` at a time from frame `first`. False when the encoder refuses or a page
// cannot be written.
bool Encode(std::FILE* out, long rate, int channels, long frames, float quality,
    const std::function<void(long first, long count, float** buffer)>& fill)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        std::fprintf(stderr, "oggencode: the encoder refuses this rate and channel count\n");
        return false;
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

    long written = 0;
    bool finished = false;
    while (!finished) {
        const long count = std::min(1024L, frames - written);
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            fill(written, count, buffer);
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
    return ok;
}

// The samples of a 16-bit PCM WAV file, deinterleaved into -1..1 floats.
bool ReadWav(const char* path, long& rate, int& channels, std::vector<std::vector<float>>& samples)
{
    std::FILE* in = std::fopen(path, "rb");
    if (!in)
        return false;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(in);
    auto u32 = [&bytes](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16
            | uint32_t(bytes[at + 3]) << 24;
    };
    auto u16 = [&bytes](size_t at) { return unsigned(bytes[at]) | unsigned(bytes[at + 1]) << 8; };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVE", 4) != 0)
        return false;
    int bits = 0;
    channels = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        if (size > bytes.size() - body)
            return false;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
            if (u16(body) != 1)
                return false;
            channels = int(u16(body + 2));
            rate = long(u32(body + 4));
            bits = int(u16(body + 14));
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            if (bits != 16 || channels < 1 || channels > 2)
                return false;
            const size_t frames = size / (2 * size_t(channels));
            samples.assign(size_t(channels), std::vector<float>(frames));
            for (size_t f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c) {
                    const int16_t v = int16_t(u16(body + (f * size_t(channels) + size_t(c)) * 2));
                    samples[size_t(c)][f] = float(v) / 32768.0f;
                }
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

int EncodeWavFile(int argc, char** argv)
{
    long rate = 0;
    int channels = 0;
    std::vector<std::vector<float>> samples;
    if (!ReadWav(argv[2], rate, channels, samples)) {
        std::fprintf(stderr, "oggencode: %s is not a 16-bit PCM WAV file\n", argv[2]);
        return 1;
    }
    const float quality = argc > 4 ? float(std::atof(argv[4])) : 0.4f;
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out) {
        std::perror(argv[3]);
        return 1;
    }
    bool ok
        = Encode(out, rate, channels, long(samples[0].size()), quality, [&](long first, long count, float** buffer) {
              for (int c = 0; c < channels; ++c)
                  std::copy(samples[size_t(c)].begin() + first, samples[size_t(c)].begin() + first + count, buffer[c]);
          });
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "oggencode: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--wav") == 0)
        return EncodeWavFile(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr,
            "usage: oggencode OUT.ogg RATE CHANNELS FRAMES [TONE_HZ]\n       oggencode --wav IN.wav OUT.ogg "
            "[QUALITY]\n");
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

    const double pi = 3.14159265358979323846;
    bool ok = Encode(out, rate, channels, frames, 0.0f, [&](long first, long count, float** buffer) {
        for (long i = 0; i < count; ++i) {
            const double t = double(first + i) / double(rate);
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = float(0.5 * std::sin(2.0 * pi * tone * (c + 1) * t));
        }
    });
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "oggencode: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
