// libFuzzer target: the match-three board's reader of a level file (goals, root
// attributes, helps with their pictures, background objects with their blurred
// copies) and the cell settings read with it, over arbitrary bytes, on a game
// application that has not started (no pictures, fonts or texts load). A file
// with an element past the attribute bound, as the streaming reader or the tree
// reads it, must be refused whole: a board that takes it is a fault.
#include "framework/core/XMLParser.h"
#include "framework/platform/Files.h"
#include "framework/platform/Platform.h"
#include "game/app/GameApp.h"
#include "game/app/XmlTree.h"
#include "game/levels/SimpleBoard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

GameApp* MakeApplication()
{
    std::string error;
    if (!platform::StartPlatform(platform::PlatformKind::Headless, error))
        std::abort();
    return new GameApp();
}

// Whether either reader of the file finds an element past the tree's bounds.
bool PastAReadersBound(const std::string& path)
{
    XMLParser parser;
    if (parser.OpenDocument(path)) {
        XMLNode node;
        while (parser.ReadNextItem(node))
            if (node.kind == XMLNodeKind::StartTag && node.attributeOrder.size() > kMaxXmlTreeAttributes)
                return true;
    }
    XmlTreeReading reading;
    const std::unique_ptr<CXmlTreeNode> tree(LoadXmlTree(path, &reading));
    return reading.PastBound();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GameApp* application = MakeApplication();
    // One file per process, so that parallel workers do not share it.
    static const std::string path = (std::filesystem::temp_directory_path()
        / ("fuzz_levelfile_" + std::to_string(std::random_device {}()) + ".xml"))
                                        .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    CSimpleBoard board(application, path);
    if (board.GetLevelFileFault().empty() && PastAReadersBound(path))
        __builtin_trap();
    if (board.oxygenLimit < 1 || board.oxygen != static_cast<float>(board.oxygenLimit))
        std::abort();
    for (const GoalMap* goals : { &board.GetPlayerGoals(), &board.GetAiGoals() })
        for (const auto& [name, count] : *goals)
            if (name.empty() || count <= 0)
                std::abort();
    return 0;
}
