// libFuzzer target: the Ogg Vorbis sound reader and the music stream decoder over
// arbitrary bytes.
#include "FuzzSound.h"

#include "framework/platform/AudioStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSoundFile<&DSoundManager::LoadOggFile>(data, size, ".ogg");
    // The same file as music: decoded through the stream and mixed until it ends.
    static auto device = std::make_shared<platform::HeadlessAudioDevice>();
    auto stream = platform::OpenMusicStream(device, FuzzFolder() + "/input.ogg");
    if (stream) {
        stream->SetVolume(1.0f);
        stream->Play();
        for (int block = 0; block < 64 && stream->IsPlaying(); ++block) {
            stream->Refill();
            device->Render(1024);
        }
    }
    return 0;
}
