// The check every Ogg Vorbis file meets before the decoder sees it: crafted setup
// headers, chains and files refused with their reasons, on every path that opens
// Ogg (sound effects, music), on a thread with the loading thread's stack; a file
// within the bounds decoded with no more memory than the check's estimate; and
// music opening and seeking answering a termination request.
#include "AudioFixtures.h"
#include "OggWriter.h"

#include "framework/audio/DSoundManager.h"
#include "framework/platform/AudioStream.h"
#include "framework/platform/AudioVorbisCheck.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/Termination.h"
#include "support/TempFolder.h"
#include "tests/support/CannotRunHere.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdio>
#include <functional>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <atomic>
// The sanitizer's allocator: the bytes it holds for the program, each block's
// size, and hooks called at every allocation and freeing.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* block);
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*allocated)(const volatile void*, size_t), void (*freed)(const volatile void*));
#else
#include <malloc.h>
#endif

using namespace audiotest;

namespace {

std::vector<VorbisBook> Books(int count, int lengthBits, uint32_t dim = 1)
{
    return std::vector<VorbisBook>(size_t(count), VorbisBook { lengthBits, dim });
}

platform::VorbisVerdict Judge(
    const Bytes& file, const platform::VorbisBounds& bounds = {}, const std::function<bool()>& stop = {})
{
    size_t at = 0;
    return platform::JudgeOggVorbis(
        [&](void* buffer, size_t size) {
            const size_t count = std::min(size, file.size() - at);
            std::memcpy(buffer, file.data() + at, count);
            at += count;
            return count;
        },
        file.size(), bounds, stop);
}

// The bytes the heap holds now.
size_t HeapBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// The most the heap held above its bytes at the start, while `body` ran; without
// the sanitizers' hooks (other builds), what it holds after, where the C
// library can tell it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPeakMeasured = true;
#else
constexpr bool kPeakMeasured = false;
#endif
size_t PeakHeapBytesOf(const std::function<void()>& body)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static std::atomic<int64_t> held { 0 }, peak { 0 };
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(
        [](const volatile void*, size_t size) {
            const int64_t now = held += int64_t(size);
            for (int64_t was = peak.load(); now > was && !peak.compare_exchange_weak(was, now);) { }
        },
        [](const volatile void* block) { held -= int64_t(__sanitizer_get_allocated_size(block)); });
    EXPECT_TRUE(installed);
    held = 0;
    peak = 0;
    body();
    return size_t(std::max<int64_t>(peak.load(), 0));
#else
    const size_t before = HeapBytes();
    body();
    return HeapBytes() - std::min(HeapBytes(), before);
#endif
}

// Runs `body` on a thread with the stack a thread of the program gets, as the
// loading thread (a std::thread) does, and waits for it.
void OnALoadingThreadsStack(const std::function<void()>& body)
{
    pthread_attr_t defaults;
    size_t stack = 0;
    ASSERT_EQ(pthread_getattr_default_np(&defaults), 0);
    ASSERT_EQ(pthread_attr_getstacksize(&defaults, &stack), 0);
    pthread_attr_destroy(&defaults);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack);
    pthread_t thread;
    auto* call = new std::function<void()>(body);
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(argument));
                      (*owned)();
                      return nullptr;
                  },
                  call),
        0);
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
}

const std::string kPlaysOn = "; the game plays on without it";

TEST(VorbisCheck, HeadersBeyondWhatEncodersMakeAreRefusedWithTheirReason)
{
    const Bytes chained40000 = MakeChainedVorbis({}, 40000);
    Bytes damaged = MakeVorbis({ .audioPackets = 10 });
    damaged[damaged.size() - 3] ^= 1;
    Bytes twoAtOnce;
    {
        OggStreamWriter first(twoAtOnce, 1), second(twoAtOnce, 2);
        first.Page({ VorbisIdentification({}) }, 0);
        second.Page({ VorbisIdentification({}) }, 0);
        first.Page({ VorbisComment(), VorbisSetup({ .books = Books(1, 1) }) }, 0, true);
        second.Page({ VorbisComment(), VorbisSetup({ .books = Books(1, 1) }) }, 0, true);
    }
    const struct {
        const char* what;
        Bytes file;
        platform::VorbisBounds bounds;
        const char* reason; // empty: admitted
        uint32_t streams;
    } cases[] = {
        { "one codebook of 2^20 entries", MakeVorbis({ .books = Books(1, 20) }), {},
            "its Vorbis setup declares a codebook of 1048576 entries, more than the 65536 the game reads", 1 },
        { "256 codebooks of 2^19 entries", MakeVorbis({ .books = Books(256, 19) }), {},
            "its Vorbis setup declares a codebook of 524288 entries, more than the 65536 the game reads", 1 },
        { "two such streams chained", MakeChainedVorbis({ .books = Books(256, 19) }, 2), {},
            "its Vorbis setup declares a codebook of 524288 entries, more than the 65536 the game reads", 1 },
        { "three codebooks at the bound of entries", MakeVorbis({ .books = Books(3, 16) }), {},
            "its Vorbis setup declares codebooks of 196608 entries together (so far), more than the 131072 the game "
            "reads in a file",
            1 },
        { "two streams of two such codebooks chained", MakeChainedVorbis({ .books = Books(2, 16) }, 2), {},
            "its Vorbis setup declares codebooks of 196608 entries together (so far), more than the 131072 the game "
            "reads in a file",
            2 },
        { "two streams of one such codebook past a bound of 2 MB of tables",
            MakeChainedVorbis({ .books = Books(1, 16) }, 2), { .decoderBytes = 2 << 20 },
            "its Vorbis headers would have the decoder build more than 2 MB of tables (at codebook 1 of stream 2; "
            "the largest has 65536 entries)",
            2 },
        { "audio packets of 1 MB past a bound of 4 MB", MakeVorbis({ .audioPackets = 2, .audioPacketBytes = 1 << 20 }),
            { .decoderBytes = 4 << 20 }, "would have the decoder hold more than 4 MB with its tables (at stream 1)",
            1 },
        { "a codebook of 17 dimensions", MakeVorbis({ .books = Books(1, 2, 17) }), {},
            "its Vorbis setup declares a codebook of 17 dimensions, more than the 16 the game reads", 1 },
        { "40 000 chained minimal streams", chained40000, {}, "it chains more than 16 streams", 17 },
        { "17 chained streams", MakeChainedVorbis({}, 17), {}, "it chains more than 16 streams", 17 },
        { "three channels", MakeVorbis({ .channels = 3 }), {}, "it has 3 channels; the game plays 1 or 2", 1 },
        { "a damaged page", damaged, {}, "its Ogg pages are damaged at byte", 1 },
        { "two streams at once", twoAtOnce, {}, "its Vorbis headers are incomplete (stream 1)", 1 },
        { "a file past its bound", MakeVorbis({}), { .fileBytes = 100 }, "more than the 100 bytes an Ogg file may have",
            0 },
        { "not an Ogg file", MakeWav({}, Samples16(1, 100)), {},
            "it is not an Ogg Vorbis file (no Ogg page at its start)", 0 },
        { "two codebooks at the bound of entries, as many as fit", MakeVorbis({ .books = Books(2, 16) }), {}, "", 1 },
        { "16 chained streams", MakeChainedVorbis({ .audioPackets = 2 }, 16), {}, "", 16 },
        { "a real encoder's file", ReadFileBytes(Fixture("tone_stereo_44100.ogg")), {}, "", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::VorbisVerdict verdict = Judge(c.file, c.bounds);
        EXPECT_EQ(verdict.Admitted(), *c.reason == 0);
        EXPECT_NE(verdict.reason.find(c.reason), std::string::npos) << verdict.reason;
        EXPECT_EQ(verdict.streams, c.streams);
        if (verdict.Admitted()) {
            EXPECT_LE(verdict.decoderBytes, platform::VorbisBounds {}.decoderBytes);
        }
    }
    EXPECT_LT(MakeVorbis({ .books = Books(1, 20) }).size(), 256u) << "a few hundred bytes declare it";
}

namespace {

using QuietPackets = std::vector<std::vector<uint8_t>>;

QuietPackets QuietRepeatedPackets(
    size_t count, const std::vector<uint8_t>& packet, const std::vector<uint8_t>& then = {})
{
    QuietPackets packets(count, packet);
    if (!then.empty())
        packets.push_back(then);
    return packets;
}

std::vector<OggPageShape> QuietRepeatedPages(size_t count, const OggPageShape& page)
{
    return std::vector<OggPageShape>(count, page);
}

std::vector<OggPageShape> QuietPagesThen(std::vector<OggPageShape> pages, const std::vector<OggPageShape>& more)
{
    pages.insert(pages.end(), more.begin(), more.end());
    return pages;
}

// A silent audio packet of mode 0, as the writer's audio packets are.
const std::vector<uint8_t> kQuietSilentPacket { 0 };
// The file of empty packets: the headers, then pages of 255 empty packets that
// give no granule position, as far as `bytes` reach.
Bytes PagesOfEmptyPackets(size_t bytes)
{
    return MakeVorbisWithPages({}, QuietRepeatedPages(bytes / (27 + 255), { QuietRepeatedPackets(255, {}), -1 }));
}

} // namespace

// After its headers, a stream must make samples every few pages and packets: the
// decoder's open walks the pages that end no audio packet (or give no granule
// position) from the headers forwards and from the end backwards, and its decode
// walks the packets that make no samples. Each run of them is bounded, at the
// first page or packet past the bound, however long the file; within the bound a
// stream is admitted.
TEST(VorbisCheck, StreamsThatWalkPagesWithoutSamplesAreRefusedAtTheBound)
{
    const OggPageShape audio { { kQuietSilentPacket }, 128 };
    const OggPageShape nothing { {}, -1 };
    const struct {
        const char* what;
        Bytes file;
        const char* reason; // empty: admitted
    } cases[] = {
        { "33 pages of no packets, then audio",
            MakeVorbisWithPages({}, QuietPagesThen(QuietRepeatedPages(33, nothing), { audio })),
            "its Ogg pages go on for more than 32 pages without a sample (at byte" },
        { "32 pages of no packets, then audio",
            MakeVorbisWithPages({}, QuietPagesThen(QuietRepeatedPages(32, nothing), { audio })), "" },
        { "33 pages of audio that give no granule position",
            MakeVorbisWithPages({}, QuietPagesThen(QuietRepeatedPages(33, { { kQuietSilentPacket }, -1 }), { audio })),
            "its Ogg pages go on for more than 32 pages without a sample" },
        { "audio, then 33 pages of no packets to the end",
            MakeVorbisWithPages({}, QuietPagesThen({ audio }, QuietRepeatedPages(33, nothing))),
            "its Ogg pages go on for more than 32 pages without a sample" },
        { "audio, then 32 pages of no packets to the end",
            MakeVorbisWithPages({}, QuietPagesThen({ audio }, QuietRepeatedPages(32, nothing))), "" },
        { "33 empty packets before an audio packet on one page",
            MakeVorbisWithPages({}, { { QuietRepeatedPackets(33, {}, kQuietSilentPacket), 128 } }),
            "it holds more than 32 packets in a row that make no samples (at byte" },
        { "32 empty packets before an audio packet on one page",
            MakeVorbisWithPages({}, { { QuietRepeatedPackets(32, {}, kQuietSilentPacket), 128 } }), "" },
        { "33 packets that are not audio",
            MakeVorbisWithPages({}, { { QuietRepeatedPackets(33, { 1 }, kQuietSilentPacket), 128 } }),
            "it holds more than 32 packets in a row that make no samples" },
        { "33 packets of a mode the setup lacks (3 of modes 0 to 2)",
            MakeVorbisWithPages({ .modes = 3 }, { { QuietRepeatedPackets(33, { 3 << 1 }, kQuietSilentPacket), 128 } }),
            "it holds more than 32 packets in a row that make no samples" },
        { "32 of them, then one of mode 2",
            MakeVorbisWithPages({ .modes = 3 }, { { QuietRepeatedPackets(32, { 3 << 1 }, { 2 << 1 }), 128 } }), "" },
        { "an audio packet of 1 MB over 17 pages", MakeVorbisWithPages({}, { { { Bytes(1 << 20, 0) }, 128 } }), "" },
        { "a real encoder's file", ReadFileBytes(Fixture("tone_mono_22050_8s.ogg")), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::VorbisVerdict verdict = Judge(c.file);
        EXPECT_EQ(verdict.Admitted(), *c.reason == 0);
        EXPECT_NE(verdict.reason.find(c.reason), std::string::npos) << verdict.reason;
    }

    // The file of the decoder's long walk, 512 KB of pages of empty packets: refused
    // on the first page past its headers, read no further.
    const Bytes walked = PagesOfEmptyPackets(512 << 10);
    size_t read = 0;
    const platform::VorbisVerdict verdict = platform::JudgeOggVorbis(
        [&](void* buffer, size_t size) {
            const size_t count = std::min(size, walked.size() - read);
            std::memcpy(buffer, walked.data() + read, count);
            read += count;
            return count;
        },
        walked.size());
    EXPECT_FALSE(verdict.Admitted());
    EXPECT_NE(
        verdict.reason.find("it holds more than 32 packets in a row that make no samples (at byte"), std::string::npos)
        << verdict.reason;
    EXPECT_LT(read, 1024u) << "the headers and one page";
}

// The crafted files through both paths that open Ogg, on the stack a loading
// thread has: each refused before the decoder sees it, named once, the game
// playing on. Without the check the first overflows that stack in the decoder.
TEST(VorbisCheck, CraftedFilesAreRefusedOnEveryPathThatOpensOgg)
{
    TempFolder folder;
    std::vector<std::string> said;
    platform::RefusalCapture capture { [&](std::string_view line) { said.emplace_back(line); } };
    const struct {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        { "menu_music", MakeVorbis({ .books = Books(1, 20), .audioPackets = 4 }),
            "its Vorbis setup declares a codebook of 1048576 entries, more than the 65536 the game reads" },
        { "books", MakeVorbis({ .books = Books(256, 19), .audioPackets = 4 }),
            "its Vorbis setup declares a codebook of 524288 entries, more than the 65536 the game reads" },
        { "entries", MakeChainedVorbis({ .books = Books(2, 16), .audioPackets = 4 }, 2),
            "its Vorbis setup declares codebooks of 196608 entries together (so far), more than the 131072 the game "
            "reads in a file" },
        { "chain", MakeChainedVorbis({ .audioPackets = 2 }, 40000), "it chains more than 16 streams" },
        { "empty_packets", PagesOfEmptyPackets(64 << 10),
            "it holds more than 32 packets in a row that make no samples (at byte 158, stream 1)" },
    };
    OnALoadingThreadsStack([&] {
        auto device = std::make_shared<platform::HeadlessAudioDevice>();
        DSoundManager sounds(device, false);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            said.clear();
            const std::string path = folder.Write(std::string(c.name) + ".ogg", AsString(c.file));
            const size_t held = HeapBytes();
            EXPECT_TRUE(sounds.LoadSoundAt(3, folder / c.name)) << "the game plays on";
            EXPECT_TRUE(sounds.IsRefused(3));
            EXPECT_FALSE(sounds.LoadSoundAt(4, folder / c.name) && sounds.GetSoundData(4));
            EXPECT_FALSE(platform::OpenMusicStream(device, path));
            EXPECT_LT(HeapBytes(), held + (1u << 20)) << "nothing held for it";
            EXPECT_EQ(said, std::vector<std::string> { "reefcast: " + path + ": " + c.reason + kPlaysOn + "\n" });
            sounds.ReleaseSound(3);
            sounds.ReleaseSound(4);
        }
    });
}

// A file at the bounds: two codebooks of 65536 entries, opened by the real
// decoder on a loading thread's stack, decoded to its end, holding no more than
// the check estimated; the game's own kind of file plays as before.
TEST(VorbisCheck, AFileWithinTheBoundsDecodesWithinTheEstimate)
{
    TempFolder folder;
    std::vector<std::string> said;
    platform::RefusalCapture capture { [&](std::string_view line) { said.emplace_back(line); } };
    const Bytes file = MakeVorbis({ .channels = 2, .rate = 44100, .books = Books(2, 16), .audioPackets = 101 });
    const std::string path = folder.Write("within.ogg", AsString(file));
    const platform::VorbisVerdict verdict = Judge(file);
    ASSERT_TRUE(verdict.Admitted()) << verdict.reason;
    OnALoadingThreadsStack([&] {
        std::unique_ptr<platform::StreamDecoder> decoder;
        std::vector<int16_t> samples(2 * 100 * 128 + 2);
        long frames = 0;
        // The decoder builds its tables at the first read.
        const size_t peak = PeakHeapBytesOf([&] {
            decoder = platform::OpenOggFileDecoder(path);
            if (decoder)
                for (long got = 1; got > 0; frames += std::max(got, 0L))
                    got = decoder->Read(samples.data() + 2 * frames, 100 * 128 + 1 - frames);
        });
        ASSERT_TRUE(decoder);
        EXPECT_LE(peak, verdict.decoderBytes) << "estimated " << verdict.decoderBytes;
        if (kPeakMeasured) {
            EXPECT_GT(peak, verdict.decoderBytes / 3) << "the estimate follows what the decoder makes";
        }
        EXPECT_EQ(frames, 100 * 128);
        EXPECT_EQ(decoder->TotalFrames(), 100 * 128);

        DSoundManager sounds(std::make_shared<platform::HeadlessAudioDevice>(), false);
        ASSERT_TRUE(sounds.LoadSoundAt(5, folder / "within"));
        ASSERT_TRUE(sounds.GetSoundData(5));
        EXPECT_EQ(sounds.GetSoundData(5)->FrameCount(), 100u * 128);
        ASSERT_TRUE(sounds.LoadOggFile(6, Fixture("tone_stereo_44100.ogg")));
        EXPECT_EQ(sounds.GetDataLength(6), 4000);
    });
    EXPECT_TRUE(said.empty());
}

// The files that push each part of the decoder's memory to what the bounds
// admit: the page framer's buffers for packets of the largest size (a comment
// header or audio), comment strings, the sample buffers of long stereo blocks,
// the floor and residue lookups the decoder makes for every mode, and every
// chained stream's headers, which the decoder keeps for the whole file.
// Each is admitted, and the decoder's peak heap while it opens the file and
// decodes it to its end stays within the check's estimate.
TEST(VorbisCheck, TheEstimateHoldsTheDecodersPeakForTheWorstFilesTheBoundsAdmit)
{
    if (!kPeakMeasured)
        REEFCAST_CANNOT_RUN_HERE("the peak heap is measured in the sanitized builds only");
    TempFolder folder;
    constexpr uint32_t kPacket = 1u << 20; // the bound of a packet
    constexpr uint32_t kHeaderBytes = 64; // a comment header's bytes besides its comments
    const struct {
        const char* what;
        VorbisStreamShape shape;
        int links;
    } cases[] = {
        { "two codebooks at the bound of entries", { .channels = 2, .books = Books(2, 16), .audioPackets = 5 }, 1 },
        { "a comment header of 512 KB of empty comments", { .audioPackets = 3, .comments = kPacket / 2 / 4 }, 1 },
        { "one comment of 1 MB", { .audioPackets = 3, .comments = 1, .commentBytes = kPacket - kHeaderBytes }, 1 },
        { "audio packets of 1 MB", { .audioPackets = 6, .audioPacketBytes = kPacket }, 1 },
        { "16 streams of long stereo blocks and a book of 8192 entries",
            { .channels = 2, .books = Books(1, 13), .audioPackets = 40, .longBlockBits = 13 }, 16 },
        { "mode lookups: 16 submaps of floor 0 on long stereo blocks in each of 59 modes, as many as fit",
            { .channels = 2,
                .books = { VorbisBook { 1, 1 }, VorbisBook { 2, 1, true } },
                .audioPackets = 4,
                .audioPacketBytes = 2, // the mode's number and the long block's window flags
                .longBlockBits = 13,
                .floorType = 0,
                .floorBook = 1,
                .submaps = 16,
                .modes = 59,
                .longModes = true },
            1 },
        { "a residue's partitions of a book of 65536 entries of 16 dimensions",
            { .books = { VorbisBook { 1, 1 }, VorbisBook { 16, 16 } },
                .audioPackets = 4,
                .residueParts = 2,
                .residueGroupBook = 1 },
            1 },
        { "11 streams of a comment of 1 MB, as many as fit",
            { .audioPackets = 3, .comments = 1, .commentBytes = kPacket - kHeaderBytes }, 11 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = MakeChainedVorbis(c.shape, c.links);
        const platform::VorbisVerdict verdict = Judge(file);
        ASSERT_TRUE(verdict.Admitted()) << verdict.reason;
        const std::string path = folder.Write("worst.ogg", AsString(file));
        std::vector<int16_t> samples(2 * 4096);
        long frames = 0;
        bool opened = false;
        const size_t peak = PeakHeapBytesOf([&] {
            auto decoder = platform::OpenOggFileDecoder(path);
            opened = decoder != nullptr;
            if (decoder)
                for (long got = 1; got > 0; frames += std::max(got, 0L))
                    got = decoder->Read(samples.data(), 4096);
        });
        EXPECT_TRUE(opened);
        EXPECT_GT(frames, 0);
        EXPECT_LE(peak, verdict.decoderBytes) << "estimated " << verdict.decoderBytes;
    }
    // One more mode, or one more stream of a comment of 1 MB, is past the bound.
    EXPECT_FALSE(Judge(MakeVorbis({ .channels = 2,
                           .books = { VorbisBook { 1, 1 }, VorbisBook { 2, 1, true } },
                           .longBlockBits = 13,
                           .floorType = 0,
                           .floorBook = 1,
                           .submaps = 16,
                           .modes = 60,
                           .longModes = true }))
                     .Admitted());
    const platform::VorbisVerdict twelve
        = Judge(MakeChainedVorbis({ .audioPackets = 3, .comments = 1, .commentBytes = kPacket - kHeaderBytes }, 12));
    EXPECT_FALSE(twelve.Admitted());
    EXPECT_NE(twelve.reason.find("would have the decoder build more than 16 MB of tables (at codebook 0 of stream 12"),
        std::string::npos)
        << twelve.reason;
    // A packet past its bound is refused however it is held.
    EXPECT_EQ(Judge(MakeVorbis({ .audioPackets = 3, .audioPacketBytes = kPacket + 1 })).reason,
        "it holds a packet of more than 1 MB");
}

// A termination request: the music's open and seek give up at once, saying
// nothing; a sound's check of a file of more than 1 MB asks the stop check.
TEST(VorbisCheck, OpeningAndSeekingAnswerAStop)
{
    std::vector<std::string> said;
    platform::RefusalCapture capture { [&](std::string_view line) { said.emplace_back(line); } };
    const std::string tone = Fixture("tone_mono_22050.ogg");
    platform::RequestTermination();
    EXPECT_FALSE(platform::OpenOggFileDecoder(tone));
    platform::ClearTerminationRequest();
    auto decoder = platform::OpenOggFileDecoder(tone);
    ASSERT_TRUE(decoder);
    EXPECT_TRUE(decoder->Seek(5000));
    platform::RequestTermination();
    EXPECT_FALSE(decoder->Seek(100));
    platform::ClearTerminationRequest();

    TempFolder folder;
    const Bytes large = MakeVorbis({ .audioPackets = 9000, .audioPacketBytes = 250 });
    ASSERT_GT(large.size(), size_t(2) << 20);
    folder.Write("large.ogg", AsString(large));
    int asks = 0;
    EXPECT_EQ(Judge(large, {}, [&] { return ++asks > 0; }).kind, platform::VorbisVerdict::Kind::Stopped);
    EXPECT_EQ(asks, 1) << "after the first MB read";
    DSoundManager sounds(std::make_shared<platform::HeadlessAudioDevice>(), false);
    int checks = 0;
    sounds.SetStopCheck([&] { return ++checks >= 2; });
    EXPECT_TRUE(sounds.LoadSoundAt(1, folder / "large")) << "an ended run is no error";
    EXPECT_EQ(checks, 2) << "once before the load, once after the check's first MB";
    EXPECT_FALSE(sounds.GetSoundData(1));
    EXPECT_FALSE(sounds.IsRefused(1));
    EXPECT_TRUE(said.empty());
}

} // namespace
