// The Ogg Vorbis stream decoder for music, over Tremor's file layer with the C
// library's file functions as its callbacks. The file is judged by the Vorbis
// check before the decoder sees it, and the decoder sees no byte past the length
// judged; every read the decoder asks for answers a termination request by
// failing, so an open or a seek ends at once when the run is ending.
#include "framework/platform/AudioStream.h"

#include "framework/platform/AudioVorbisCheck.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/Termination.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

// The file as it was judged: its length taken when it was opened, and the
// decoder's reads, seeks and end held to it, whatever the file does after
// (another process may append to it while it plays).
struct JudgedFile {
    std::FILE* handle = nullptr;
    uint64_t length = 0;
    uint64_t position = 0;

    size_t ReadSome(void* buffer, size_t size)
    {
        const size_t wanted = size_t(std::min<uint64_t>(size, length - std::min(position, length)));
        const size_t got = wanted == 0 ? 0 : std::fread(buffer, 1, wanted, handle);
        position += got;
        return got;
    }
    int Seek(int64_t offset, int origin)
    {
        const int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? int64_t(position) : int64_t(length);
        if ((origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) || offset < -base
            || offset > int64_t(length) - base || std::fseek(handle, long(base + offset), SEEK_SET) != 0)
            return -1;
        position = uint64_t(base + offset);
        return 0;
    }
};

size_t ReadCallback(void* buffer, size_t size, size_t count, void* source)
{
    if (TerminationRequested()) {
        errno = EINTR; // the decoder takes a failed read for an error and gives up
        return 0;
    }
    if (size == 0 || count > SIZE_MAX / size)
        return 0;
    return static_cast<JudgedFile*>(source)->ReadSome(buffer, size * count) / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int origin)
{
    return static_cast<JudgedFile*>(source)->Seek(offset, origin);
}

int CloseCallback(void*)
{
    return 0; // the decoder closes its file itself
}

long TellCallback(void* source)
{
    return long(static_cast<JudgedFile*>(source)->position);
}

class OggFileDecoder : public StreamDecoder {
public:
    ~OggFileDecoder() override
    {
        if (open)
            ov_clear(&file);
        if (source.handle)
            std::fclose(source.handle);
    }

    // Takes the stream (closed when the decoder goes, or at once on a refusal).
    bool Open(std::FILE* handle, const std::string& path)
    {
        source.handle = handle;
        if (!handle)
            return false;
        long size = -1;
        if (std::fseek(handle, 0, SEEK_END) == 0)
            size = std::ftell(handle);
        source.length = size >= 0 ? uint64_t(size) : 0;
        const VorbisVerdict verdict = size >= 0 && source.Seek(0, SEEK_SET) == 0
            ? JudgeOggVorbis([this](void* buffer, size_t bytes) { return source.ReadSome(buffer, bytes); },
                source.length, {}, &TerminationRequested)
            : VorbisVerdict { .reason = "the file cannot be read" };
        if (!verdict.Admitted() || source.Seek(0, SEEK_SET) != 0) {
            if (verdict.kind == VorbisVerdict::Kind::Refused)
                TellRefused(path, verdict.reason + "; the game plays on without it");
            return false;
        }
        const ov_callbacks callbacks { ReadCallback, SeekCallback, CloseCallback, TellCallback };
        if (const int failed = ov_open_callbacks(&source, &file, nullptr, 0, callbacks); failed < 0) {
            if (!TerminationRequested())
                TellRefused(path,
                    "the Vorbis decoder gives up: " + DescribeVorbisError(failed) + "; the game plays on without it");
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
    JudgedFile source;
    OggVorbis_File file {};
    bool open = false;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    int64_t total = -1;
};

} // namespace

std::unique_ptr<StreamDecoder> OpenOggFileDecoder(const std::string& path)
{
    // Through the opener: a file longer than any music the check admits, or no
    // plain file, is refused (named) before the check reads it.
    return OpenOggStreamDecoder(OpenStreamToRead(files::kMusic, path), path);
}

std::unique_ptr<StreamDecoder> OpenOggStreamDecoder(std::FILE* handle, const std::string& name)
{
    auto decoder = std::make_unique<OggFileDecoder>();
    if (!decoder->Open(handle, name))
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
