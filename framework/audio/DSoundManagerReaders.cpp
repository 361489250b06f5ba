// The sound readers: RIFF WAVE files (plain ones and the decoded-sound cache),
// Ogg Vorbis through Tremor with the pak-aware file functions as its callbacks,
// and AU files; and the writer of the cache files. Every size read from a file is
// checked against what the file holds, and the decoded size against the sound
// bounds, before anything is allocated.
#include "framework/audio/DSoundManager.h"

#include "framework/core/PakInterface.h"
#include "framework/platform/AudioVorbisCheck.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The key byte the cache writer combines the samples with.
constexpr uint8_t kCacheKey = 0xA7;
// The samples an Ogg decode makes between two asks of the stop check: about a
// third of a second of 44.1 kHz stereo, a millisecond or two of decoding.
constexpr size_t kDecodePiece = 65536;

// The chunks a WAV file may have before its samples. Encoders write a handful
// (format, fact, a list of names, a broadcast header, padding), the cache's writer
// four; a walk past this bound reads no further: each chunk costs a read and a
// seek, and a source chunk a look-up of its file's time.
constexpr int kMaxWavChunks = 64;

// An open file of the pak-aware file functions, closed when it goes. Its length is
// taken once, at the open, and it reads no further whatever the file does after:
// another process may append to a file while it is read, and every bound a reader
// checked was checked against this length.
class PakFile {
public:
    PakFile(const std::string& path, const platform::FileRow& row)
        : handle(PakFileOpen(path, "rb", row))
        , fault(handle ? platform::OpenFault::kNone : PakFileLastFault())
    {
        if (!handle)
            return;
        if (PakFileSeek(handle, 0, SEEK_END) == 0)
            length = uint64_t(std::max<long>(PakFileTell(handle), 0));
        if (PakFileSeek(handle, 0, SEEK_SET) != 0)
            length = 0;
    }
    ~PakFile()
    {
        if (handle)
            PakFileClose(handle);
    }
    PakFile(const PakFile&) = delete;
    PakFile& operator=(const PakFile&) = delete;

    explicit operator bool() const { return handle != nullptr; }
    PakFileHandle* Handle() const { return handle; }
    // Why the open gave nothing: the opener refused the file (named by it, as
    // its row says), or nothing is there.
    platform::OpenFault Fault() const { return fault; }

    // Up to `size` bytes at the position, within the length; the count read.
    size_t ReadSome(void* buffer, size_t size)
    {
        const size_t wanted = size_t(std::min<uint64_t>(size, length - std::min(position, length)));
        const size_t got = wanted == 0 ? 0 : PakFileRead(buffer, 1, wanted, handle);
        position += got;
        return got;
    }
    bool Read(void* buffer, size_t size) { return size == 0 || ReadSome(buffer, size) == size; }
    bool ReadTag(char (&tag)[4]) { return Read(tag, 4); }
    bool ReadLittle(uint32_t& value, int bytes)
    {
        uint8_t raw[4] = {};
        if (!Read(raw, size_t(bytes)))
            return false;
        value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = (value << 8) | raw[i];
        return true;
    }
    bool ReadBig(uint32_t& value)
    {
        uint8_t raw[4];
        if (!Read(raw, 4))
            return false;
        value = uint32_t(raw[0]) << 24 | uint32_t(raw[1]) << 16 | uint32_t(raw[2]) << 8 | raw[3];
        return true;
    }
    // A position within the length (its end included).
    bool Seek(uint64_t to)
    {
        if (to > length || PakFileSeek(handle, long(to), SEEK_SET) != 0)
            return false;
        position = to;
        return true;
    }
    // As the C library's fseek, within the length: the end is the length's.
    int SeekFrom(int64_t offset, int origin)
    {
        const int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? int64_t(position) : int64_t(length);
        if ((origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) || offset < -base
            || offset > int64_t(length) - base)
            return -1;
        return Seek(uint64_t(base + offset)) ? 0 : -1;
    }
    uint64_t Tell() const { return position; }
    uint64_t Size() const { return length; }
    bool AtEnd() const { return position >= length; }

private:
    PakFileHandle* handle;
    platform::OpenFault fault;
    uint64_t length = 0;
    uint64_t position = 0;
};

bool TagIs(const char (&tag)[4], const char* name)
{
    return std::memcmp(tag, name, 4) == 0;
}

// One G.711 mu-law byte as a 16-bit sample.
int16_t MuLawSample(uint8_t code)
{
    const int u = code | 0x80;
    const int sign = code >= 0x80 ? 1 : -1;
    int magnitude;
    if (u >= 0xF0)
        magnitude = (0xFF - u) * 2;
    else if (u >= 0xE0)
        magnitude = (0xF7 - u) * 4;
    else if (u >= 0xD0)
        magnitude = (0xEB - u) * 8;
    else if (u >= 0xC0)
        magnitude = (0xDD - u) * 16;
    else if (u >= 0xB0)
        magnitude = (0xCE - u) * 32;
    else if (u >= 0xA0)
        magnitude = 0x2FA0 - u * 64;
    else if (u >= 0x90)
        magnitude = 0x5760 - u * 128;
    else if (u >= 0x81)
        magnitude = 0x9EE0 - u * 256;
    else
        return int16_t(sign * 32124); // 0x80 and 0x00: the loudest values of the code
    return int16_t(magnitude * sign * 4);
}

void PutLittle(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

std::string Channels(uint32_t count)
{
    return std::to_string(count) + (count == 1 ? " channel" : " channels");
}

// Names a sound file that its reader finds damaged, with what is wrong with it.
void TellDamaged(const std::string& path, const std::string& what)
{
    platform::TellRefused(path, what + "; the sound does not load");
}

} // namespace

namespace {

// The cache's source is the sound's name with one of the extensions the manager
// decodes from.
bool IsSourceOf(const std::string& source, const std::string& sound)
{
    if (source.size() <= sound.size() || source.compare(0, sound.size(), sound) != 0)
        return false;
    const std::string extension = source.substr(sound.size());
    return extension == ".ogg" || extension == ".au" || extension == ".mp3";
}

} // namespace

DSoundManager::Outcome DSoundManager::OutcomeOfUnopened(platform::OpenFault fault)
{
    switch (fault) {
    case platform::OpenFault::kNotAFile:
    case platform::OpenFault::kTooLarge:
    case platform::OpenFault::kUnreadable:
        return Outcome::Refused;
    case platform::OpenFault::kStopped:
        return Outcome::Stopped;
    default:
        return Outcome::Unreadable;
    }
}

bool DSoundManager::LoadWavFile(int soundId, const std::string& path, const std::string* cacheOf)
{
    return ReadWav(soundId, path, cacheOf) == Outcome::Loaded;
}

bool DSoundManager::LoadOggFile(int soundId, const std::string& path)
{
    return ReadOgg(soundId, path) == Outcome::Loaded;
}

bool DSoundManager::LoadAuFile(int soundId, const std::string& path)
{
    return ReadAu(soundId, path) == Outcome::Loaded;
}

DSoundManager::Outcome DSoundManager::ReadWav(int soundId, const std::string& path, const std::string* cacheOf)
{
    if (!IsValidId(soundId))
        return Outcome::Unreadable;
    const bool isCache = cacheOf != nullptr;
    PakFile file(path, isCache ? platform::files::kSoundCache : platform::files::kSound);
    if (!file)
        return isCache ? Outcome::Unreadable : OutcomeOfUnopened(file.Fault());
    const uint64_t fileSize = file.Size();
    // A damaged sound file is named with what is wrong with it and fails to load
    // as a missing one does; a damaged cache file is decoded again from its
    // source, quietly.
    const auto damaged = [&](const std::string& what) {
        if (!isCache)
            TellDamaged(path, "the WAV file " + what);
        return Outcome::Unreadable;
    };
    char tag[4], riff[4];
    uint32_t ignored;
    const bool hasRiff = file.ReadTag(riff);
    const bool wholeHeader = hasRiff && file.ReadLittle(ignored, 4) && file.ReadTag(tag);
    if ((hasRiff && !TagIs(riff, "RIFF")) || (wholeHeader && !TagIs(tag, "WAVE")))
        return damaged("is not a RIFF WAVE file");
    if (!wholeHeader)
        return damaged("ends within its RIFF header (" + std::to_string(fileSize) + " bytes)");

    platform::PcmFormat format { 1, 16, 22050 };
    uint8_t key = 0;
    int chunks = 0;
    while (!file.AtEnd()) {
        if (++chunks > kMaxWavChunks) {
            // A cache file this program never wrote is decoded again, quietly: its
            // source meets the bounds itself.
            if (isCache)
                return Outcome::Unreadable;
            platform::TellRefused(path,
                "the WAV file has more than " + std::to_string(kMaxWavChunks)
                    + " chunks before its samples; the game plays on without it");
            return Outcome::Refused;
        }
        const uint64_t chunkStart = file.Tell();
        uint32_t size;
        if (!file.ReadTag(tag) || !file.ReadLittle(size, 4)) {
            // No bytes left for another chunk: the file ended before its samples.
            if (chunkStart >= fileSize)
                break;
            return damaged("ends within a chunk's header at byte " + std::to_string(chunkStart));
        }
        const uint64_t start = file.Tell();
        const uint64_t left = fileSize - std::min(start, fileSize);
        const std::string name(tag, 4);
        if (TagIs(tag, "fmt ")) {
            uint32_t formatTag, channels, rate, bytesPerSecond, blockAlign, bits;
            if (size < 16 || !file.ReadLittle(formatTag, 2) || !file.ReadLittle(channels, 2)
                || !file.ReadLittle(rate, 4) || !file.ReadLittle(bytesPerSecond, 4) || !file.ReadLittle(blockAlign, 2)
                || !file.ReadLittle(bits, 2))
                return damaged("has a format chunk cut short (" + std::to_string(std::min<uint64_t>(size, left))
                    + " bytes of the 16 it needs)");
            if (formatTag != 1)
                return damaged(
                    "holds samples in format " + std::to_string(formatTag) + "; the game plays plain PCM (format 1)");
            format = platform::PcmFormat { uint16_t(channels), uint16_t(bits), rate };
        } else if (TagIs(tag, "dep ")) {
            // The whole name, however long: the writer writes all of it.
            uint32_t length, timeLow, timeHigh;
            if (!file.ReadLittle(length, 2))
                return damaged("has a source chunk cut short");
            std::string source(length, '\0');
            if (!file.Read(source.data(), length) || !file.ReadLittle(timeLow, 4) || !file.ReadLittle(timeHigh, 4))
                return damaged("has a source chunk cut short");
            if (cacheOf && !IsSourceOf(source, *cacheOf))
                return Outcome::Unreadable; // another sound's samples, under a name that meets this one's
            if ((uint64_t(timeHigh) << 32 | timeLow) != GetSourceFileTime(source))
                return damaged("names a source that is not there as it was (" + source + ")");
            cacheOf = nullptr; // checked
        } else if (TagIs(tag, "xor ")) {
            if (!file.Read(&key, 1))
                return damaged("has a key chunk cut short");
        } else if (TagIs(tag, "data")) {
            // A cache file that names no source cannot be checked: decoded again.
            if (cacheOf)
                return Outcome::Unreadable;
            // A header that the mixer cannot play, or a size beyond the file, is damage.
            if (!format.IsPlayable())
                return damaged("holds samples the game cannot play (" + Channels(format.channels) + " of "
                    + std::to_string(format.bitsPerSample) + " bits at " + std::to_string(format.sampleRate)
                    + " Hz; it plays 1 or 2 channels of 8 or 16 bits at " + std::to_string(platform::kMinFrequency)
                    + " to " + std::to_string(platform::kMaxFrequency) + " Hz)");
            if (size == 0)
                return damaged("has an empty samples' chunk");
            if (size > left)
                return damaged("declares " + std::to_string(size) + " bytes of samples, past the end of the file ("
                    + std::to_string(left) + " bytes after the chunk's header)");
            // A cache file past the bound of a sound was not written by this
            // program: the sound is decoded again from its source, which meets
            // the bounds itself.
            if (isCache && size > bounds.eachSound)
                return Outcome::Unreadable;
            // A cache file that does not fit in the budget is passed over quietly:
            // its source is refused by name.
            if (isCache && !budget->Admit(size, bounds.allSounds))
                return Outcome::Unreadable;
            if (!isCache) {
                const Outcome admitted = AdmitSound(path, size);
                if (admitted != Outcome::Loaded)
                    return admitted;
            }
            std::vector<uint8_t> bytes(size);
            if (!file.Read(bytes.data(), size)) {
                budget->Release(size);
                return damaged("could not be read to the end of its samples");
            }
            if (key != 0)
                for (uint8_t& byte : bytes)
                    byte ^= key;
            return StoreSound(soundId, format, std::move(bytes), size) ? Outcome::Loaded : Outcome::Unreadable;
        }
        if (size > left)
            return damaged("has a chunk ('" + name + "') of " + std::to_string(size)
                + " bytes that reaches past the end of the file at byte " + std::to_string(chunkStart));
        if (!file.Seek(start + size))
            return damaged("could not be read past its chunk at byte " + std::to_string(chunkStart));
    }
    return damaged("ends before its samples (no data chunk)");
}

DSoundManager::Outcome DSoundManager::ReadOgg(int soundId, const std::string& path)
{
    if (!IsValidId(soundId))
        return Outcome::Unreadable;
    PakFile file(path, platform::files::kSound);
    if (!file)
        return OutcomeOfUnopened(file.Fault());
    // The file is judged before the decoder sees it: what its headers would have
    // the decoder build, its streams, its pages.
    const platform::VorbisVerdict verdict
        = platform::JudgeOggVorbis([&file](void* buffer, size_t size) { return file.ReadSome(buffer, size); },
            file.Size(), {}, [this] { return ShouldStop(); });
    if (verdict.kind == platform::VorbisVerdict::Kind::Stopped)
        return Outcome::Stopped;
    if (!verdict.Admitted()) {
        platform::TellRefused(path, verdict.reason + "; the game plays on without it");
        return Outcome::Refused;
    }
    if (!file.Seek(0))
        return Outcome::Unreadable;
    // The decoder's reads ask the stop check after each MB: an open or a decode
    // that reads far ends when the run is ending. It sees the file as it was
    // judged: its reads, seeks and end stop at the length the check read.
    struct Source {
        PakFile& file;
        const DSoundManager& manager;
        uint64_t sinceAsked = 0;
        bool stopped = false;
    } source { file, *this };
    const ov_callbacks callbacks {
        [](void* buffer, size_t size, size_t count, void* data) -> size_t {
            auto& from = *static_cast<Source*>(data);
            if (from.sinceAsked >= platform::kStopEveryBytes) {
                from.sinceAsked = 0;
                if (from.manager.ShouldStop()) {
                    from.stopped = true;
                    errno = EINTR; // the decoder takes a failed read for an error and gives up
                    return 0;
                }
            }
            const size_t got = size == 0 || count > SIZE_MAX / size ? 0 : from.file.ReadSome(buffer, size * count);
            from.sinceAsked += got;
            return size == 0 ? 0 : got / size;
        },
        [](void* data, ogg_int64_t offset, int origin) {
            return static_cast<Source*>(data)->file.SeekFrom(offset, origin);
        },
        [](void*) { return 0; }, // `file` closes it
        [](void* data) { return long(static_cast<Source*>(data)->file.Tell()); },
    };
    OggVorbis_File vorbis {};
    if (const int failed = ov_open_callbacks(&source, &vorbis, nullptr, 0, callbacks); failed < 0) {
        if (source.stopped)
            return Outcome::Stopped;
        platform::TellRefused(path, "the Vorbis decoder gives up: " + platform::DescribeVorbisError(failed));
        return Outcome::Unreadable;
    }
    struct Clear {
        OggVorbis_File& vorbis;
        ~Clear() { ov_clear(&vorbis); }
    } clear { vorbis };

    const vorbis_info* info = ov_info(&vorbis, -1);
    const ogg_int64_t frames = ov_pcm_total(&vorbis, -1);
    platform::PcmFormat format;
    if (info)
        format = platform::PcmFormat { uint16_t(std::clamp(info->channels, 0, 0xFFFF)), 16,
            uint32_t(std::clamp<long>(info->rate, 0, 0x7FFFFFFF)) };
    if (!info || frames <= 0 || !format.IsPlayable()) {
        platform::TellRefused(path, "the Vorbis decoder gives up: the stream declares no samples");
        return Outcome::Unreadable;
    }
    // The length the stream's last page declares, put to the bounds before any
    // packet is decoded. It is only a claim: the decode stops at it, and a
    // stream that ends before it is refused.
    const uint64_t declared
        = uint64_t(frames) > UINT64_MAX / format.BlockAlign() ? UINT64_MAX : uint64_t(frames) * format.BlockAlign();
    const Outcome admitted = AdmitSound(path, declared);
    if (admitted != Outcome::Loaded)
        return admitted;
    const size_t total = size_t(declared);
    std::vector<uint8_t> bytes;
    bytes.reserve(total);
    size_t done = 0;
    bool stopped = false;
    long failure = 0; // the decoder's error, if it gave up
    while (done < total) {
        if (ShouldStop()) {
            stopped = true;
            break;
        }
        const size_t piece = std::min(total - done, kDecodePiece);
        bytes.resize(done + piece);
        // ov_read gives at most one packet's samples a call: a piece takes several.
        size_t pieceDone = 0;
        while (pieceDone < piece) {
            int section = 0;
            const long got = ov_read(
                &vorbis, reinterpret_cast<char*>(bytes.data() + done + pieceDone), int(piece - pieceDone), &section);
            if (got <= 0) {
                failure = got;
                break;
            }
            pieceDone += size_t(got);
        }
        done += pieceDone;
        if (pieceDone < piece)
            break;
    }
    stopped = stopped || source.stopped;
    if (stopped || done != total) {
        bytes = {};
        budget->Release(declared);
        if (!stopped)
            platform::TellRefused(path,
                "the Vorbis decoder gives up: "
                    + (failure < 0 ? platform::DescribeVorbisError(failure)
                                   : "the stream ends before the length it declares"));
        return stopped ? Outcome::Stopped : Outcome::Unreadable;
    }
    return StoreSound(soundId, format, std::move(bytes), declared) ? Outcome::Loaded : Outcome::Unreadable;
}

DSoundManager::Outcome DSoundManager::ReadAu(int soundId, const std::string& path)
{
    if (!IsValidId(soundId))
        return Outcome::Unreadable;
    PakFile file(path, platform::files::kSound);
    if (!file)
        return OutcomeOfUnopened(file.Fault());
    const uint64_t fileSize = file.Size();
    // A damaged file is named with what is wrong with it and fails to load as a
    // missing one does.
    const auto damaged = [&](const std::string& what) {
        TellDamaged(path, "the AU file " + what);
        return Outcome::Unreadable;
    };
    char tag[4];
    uint32_t offset, size, encoding, rate, channels;
    const bool hasTag = file.ReadTag(tag);
    if (hasTag && !TagIs(tag, ".snd"))
        return damaged("is not an AU file (no .snd header)");
    if (!hasTag || !file.ReadBig(offset) || !file.ReadBig(size) || !file.ReadBig(encoding) || !file.ReadBig(rate)
        || !file.ReadBig(channels))
        return damaged("ends within its header (" + std::to_string(fileSize) + " bytes of 24)");
    if (encoding != 1 && encoding != 2)
        return damaged("holds samples in encoding " + std::to_string(encoding)
            + "; the game plays 8-bit mu-law (1) and 8-bit linear (2)");
    const platform::PcmFormat format { uint16_t(std::min<uint32_t>(channels, 0xFFFF)), uint16_t(encoding == 1 ? 16 : 8),
        rate };
    if (!format.IsPlayable())
        return damaged("holds samples the game cannot play (" + Channels(channels) + " at " + std::to_string(rate)
            + " Hz; it plays 1 or 2 channels at " + std::to_string(platform::kMinFrequency) + " to "
            + std::to_string(platform::kMaxFrequency) + " Hz)");
    // The size may be "unknown" (all ones) or larger than the file: the file decides.
    if (offset > fileSize)
        return damaged("places its samples at byte " + std::to_string(offset) + ", past the end of the file ("
            + std::to_string(fileSize) + " bytes)");
    const uint64_t count = std::min<uint64_t>(size, fileSize - offset);
    if (count == 0)
        return damaged("holds no samples");
    if (!file.Seek(offset))
        return damaged("could not be read at its samples");
    // Mu-law codes decode to two bytes each.
    const uint64_t decoded = encoding == 1 ? count * 2 : count;
    const Outcome admitted = AdmitSound(path, decoded);
    if (admitted != Outcome::Loaded)
        return admitted;
    std::vector<uint8_t> codes(count);
    if (!file.Read(codes.data(), codes.size())) {
        budget->Release(decoded);
        return damaged("could not be read to the end of its samples");
    }

    std::vector<uint8_t> bytes;
    if (encoding == 2) {
        // AU's 8-bit samples are signed, the mixer's 8-bit samples unsigned.
        bytes = std::move(codes);
        for (uint8_t& byte : bytes)
            byte ^= 0x80;
    } else {
        bytes.resize(codes.size() * 2);
        for (size_t i = 0; i < codes.size(); ++i) {
            const int16_t sample = MuLawSample(codes[i]);
            std::memcpy(&bytes[i * 2], &sample, 2);
        }
    }
    return StoreSound(soundId, format, std::move(bytes), decoded) ? Outcome::Loaded : Outcome::Unreadable;
}

bool DSoundManager::LoadFmodFile(int, const std::string&)
{
    // The MP3 decoder's library is not part of this program.
    return false;
}

bool DSoundManager::WriteCachedWav(const std::string& cachePath, int soundId, const std::string& sourcePath)
{
    return WriteCache(cachePath, soundId, sourcePath) == CacheWrite::Written;
}

DSoundManager::CacheWrite DSoundManager::WriteCache(
    const std::string& cachePath, int soundId, const std::string& sourcePath)
{
    if (cachePath.empty() || !IsValidId(soundId) || sourcePath.size() > 0xFFFF)
        return CacheWrite::Failed;
    const auto sound = GetSoundData(soundId);
    if (!sound)
        return CacheWrite::Failed;
    const platform::PcmFormat& format = sound->Format();
    const std::vector<uint8_t>& samples = sound->Bytes();
    const uint32_t dataSize = uint32_t(samples.size());
    const uint32_t blockAlign = format.BlockAlign();
    const uint64_t sourceTime = GetSourceFileTime(sourcePath);

    // The room is asked before the file's bytes are put together.
    if (!CacheHasRoom(cachePath, 71 + sourcePath.size() + samples.size()))
        return CacheWrite::Full;
    std::vector<uint8_t> out;
    out.reserve(71 + sourcePath.size() + samples.size());
    PutTag(out, "RIFF");
    PutLittle(out, dataSize + 36, 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLittle(out, 16, 4);
    PutLittle(out, 1, 2);
    PutLittle(out, format.channels, 2);
    PutLittle(out, format.sampleRate, 4);
    PutLittle(out, format.sampleRate * blockAlign, 4);
    PutLittle(out, blockAlign, 2);
    PutLittle(out, format.bitsPerSample, 2);
    PutTag(out, "dep ");
    PutLittle(out, uint32_t(sourcePath.size()) + 10, 4);
    PutLittle(out, uint32_t(sourcePath.size()), 2);
    out.insert(out.end(), sourcePath.begin(), sourcePath.end());
    PutLittle(out, uint32_t(sourceTime), 4);
    PutLittle(out, uint32_t(sourceTime >> 32), 4);
    PutTag(out, "xor ");
    PutLittle(out, 1, 4);
    out.push_back(kCacheKey);
    PutTag(out, "data");
    PutLittle(out, dataSize, 4);
    for (uint8_t byte : samples)
        out.push_back(byte ^ kCacheKey);
    return platform::WriteFileAtomically(cachePath, out.data(), out.size()) ? CacheWrite::Written : CacheWrite::Failed;
}
