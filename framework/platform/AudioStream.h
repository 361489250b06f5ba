// Music streams from Ogg Vorbis files on disk, decoded with Tremor as the mixer
// pulls them (the music player's files are never read from the pak archive).
#pragma once

#include "framework/platform/Audio.h"

#include <cstdio>
#include <memory>
#include <string>

namespace platform {

// A decoder over an Ogg Vorbis file; null when the file cannot be opened, is not
// Ogg Vorbis or has more than two channels.
std::unique_ptr<StreamDecoder> OpenOggFileDecoder(const std::string& path);

// The same over a stream already open to read (the decoder takes it: closed when
// the decoder goes, or at once when null is returned); `name` names it in a
// refusal. Its length is taken at this call, and nothing past it is read.
std::unique_ptr<StreamDecoder> OpenOggStreamDecoder(std::FILE* handle, const std::string& name);

// A streaming voice on the device for an Ogg Vorbis file; null as above.
std::shared_ptr<MusicStream> OpenMusicStream(const std::shared_ptr<AudioDevice>& device, const std::string& path);

} // namespace platform
