// The Ogg Vorbis stream decoder for music, over Tremor's file layer with the C
// library's file functions as its callbacks. The file is judged by the Vorbis
// check before the decoder sees it, and every read the decoder asks for answers a
// termination request by failing, so an open or a seek ends at once when the run
// is ending.
#include "framework/platform/AudioStream.h"

#include "framework/platform/AudioVorbisCheck.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/Termination.h"

#include <tremor/ivorbisfile.h>

#include <cerrno>
#include <cstdio>

namespace platform {

namespace {

size_t ReadCallback(void* buffer, size_t size, size_t count, void* source)
{
    if (TerminationRequested()) {
        errno = EINTR; // the decoder takes a failed read for an error and gives up
        return 0;
    }
    return std::fread(buffer, size, count, static_cast<std::FILE*>(source));
}

int SeekCallback(void* source, ogg_int64_t offset, int origin)
{
    return std::fseek(static_cast<std::FILE*>(source), long(offset), origin);
}

int CloseCallback(void* source)
{
    return std::fclose(static_cast<std::FILE*>(source));
}

long TellCallback(void* source)
{
    return std::ftell(static_cast<std::FILE*>(source));
}

class OggFileDecoder : public StreamDecoder {
public:
    ~OggFileDecoder() override
    {
        if (open)
            ov_clear(&file);
    }

    bool Open(const std::string& path)
    {
        // Through the opener: a file longer than any music the check admits, or no
        // plain file, is refused (named) before the check reads it.
        std::FILE* handle = OpenStreamToRead(files::kMusic, path);
        if (!handle)
            return false;
        long size = -1;
        if (std::fseek(handle, 0, SEEK_END) == 0)
            size = std::ftell(handle);
        const VorbisVerdict verdict = size >= 0 && std::fseek(handle, 0, SEEK_SET) == 0
            ? JudgeOggVorbis([handle](void* buffer, size_t bytes) { return std::fread(buffer, 1, bytes, handle); },
                uint64_t(size), {}, &TerminationRequested)
            : VorbisVerdict { .reason = "the file cannot be read" };
        if (!verdict.Admitted() || std::fseek(handle, 0, SEEK_SET) != 0) {
            if (verdict.kind == VorbisVerdict::Kind::Refused)
                TellRefused(path, verdict.reason + "; the game plays on without it");
            std::fclose(handle);
            return false;
        }
        const ov_callbacks callbacks { ReadCallback, SeekCallback, CloseCallback, TellCallback };
        if (const int failed = ov_open_callbacks(handle, &file, nullptr, 0, callbacks); failed < 0) {
            if (!TerminationRequested())
                TellRefused(path,
                    "the Vorbis decoder gives up: " + DescribeVorbisError(failed) + "; the game plays on without it");
            std::fclose(handle);
            return false;
        }
        open = true;
        vorbis_info* info = ov_info(&file, -1);
        if (!info || info->channels < 1 || info->channels > 2 || info->rate < long(kMinFrequency)
            || info->rate > long(kMaxFrequency))
            return false;
        channels = uint16_t(info->channels);
        rate = uint32_t(info->rate);
        total = ov_pcm_total(&file, -1);
        if (total < 0)
            total = -1;
        return true;
    }

    uint16_t Channels() const override { return channels; }
    uint32_t SampleRate() const override { return rate; }
    int64_t TotalFrames() const override { return total; }

    long Read(int16_t* samples, long frames) override
    {
        const long frameBytes = long(channels) * 2;
        char* out = reinterpret_cast<char*>(samples);
        long done = 0;
        const long wanted = frames * frameBytes;
        int holes = 0;
        while (done < wanted) {
            int section = 0;
            const long got = ov_read(&file, out + done, int(wanted - done), &section);
            if (got == OV_HOLE && ++holes < 64)
                continue; // a gap in the data: decoding goes on after it
            if (got < 0)
                return done > 0 ? done / frameBytes : -1;
            if (got == 0)
                break;
            done += got;
        }
        return done / frameBytes;
    }

    bool Seek(int64_t frame) override { return ov_pcm_seek(&file, frame) == 0; }

private:
    OggVorbis_File file {};
    bool open = false;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    int64_t total = -1;
};

} // namespace

std::unique_ptr<StreamDecoder> OpenOggFileDecoder(const std::string& path)
{
    auto decoder = std::make_unique<OggFileDecoder>();
    if (!decoder->Open(path))
        return nullptr;
    return decoder;
}

std::shared_ptr<MusicStream> OpenMusicStream(const std::shared_ptr<AudioDevice>& device, const std::string& path)
{
    if (!device)
        return nullptr;
    auto decoder = OpenOggFileDecoder(path);
    if (!decoder)
        return nullptr;
    auto stream = std::make_shared<MusicStream>(device, std::move(decoder));
    stream->Refill();
    return stream;
}

} // namespace platform
