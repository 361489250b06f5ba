// Demo files (".dmo"): a header with the random seed, the product version and
// the markers, the demo length in updates, then the command stream's bytes; and
// the numbered recordings prefix + n + ".dmo" that the command line asks for.
#pragma once

#include "framework/core/Buffer.h"
#include "framework/core/DemoStream.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kDemoFileMagic = 0x42BEEF78;
constexpr uint32_t kDemoFileVersion = 2; // version 2 and later carry a marker block
// The most markers a demo file may name: each is a line of the marker list. A file
// naming more is refused before any is made (six bytes of the file made a marker
// of some forty bytes).
constexpr int32_t kMaxDemoMarkers = 1024;

struct DemoFileContents {
    uint32_t version = 0;
    uint32_t randomSeed = 0;
    std::string productVersion;
    std::vector<DemoMarker> markers;
    int32_t demoLength = 0; // the update count when the file was written
    Buffer commands; // rewound, ready to play
};

// Writes a demo file of the current version (the folder is created when
// missing; the old file stays when writing fails). False when it cannot be
// written.
bool WriteDemoFile(const std::string& path, uint32_t randomSeed, const std::string& productVersion,
    const std::vector<DemoMarker>& markers, int32_t updateCount, const Buffer& commands);

// Reads a demo file from disk (never from the pak archive). On failure returns
// false with the message in `error`: "Demo file not found: " + path, "Invalid
// demo file." or "This demo file appears to be for '" + version + "'" when the
// recorded product version differs from `productVersion`.
bool ReadDemoFile(
    const std::string& path, const std::string& productVersion, DemoFileContents& contents, std::string& error);

// The highest n among the files prefix + n + ".dmo" in `folder` (the working
// folder when empty), or 0 when there is none. With `deleteOldest` set and at
// least `keepCount` numbers found, the file of the lowest number is deleted.
int32_t ListNumberedDemos(const std::string& folder, const std::string& prefix, int32_t keepCount, bool deleteOldest);
