// One cell kind as read from its kind file ("data/cells/<name>.xml"): the name
// that runs match by, the points and oxygen a removal credits, the birth coins
// and the flags that matching, falling and input look at. Every cell holds the
// kind by value and changes some flags of its own at run time; the kind's texts
// (its path, name and picture ids) are held once, by the cell manager's kind
// table, and shared by every cell of the kind.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// The longest name a kind file may give its kind, in characters: a name is one
// word ("crab", "oxygen"). A kind file with a longer name is refused.
inline constexpr size_t kMaxCellKindNameLength = 64;

// The texts of a kind, made once when its file is read.
struct CellKindNames {
    std::string filePath; // as the level names the file
    std::string name;
    std::string imageId; // "IMAGE_CELL_" and the name in capitals
    std::string mirroredKey; // the image cache's key of the mirrored picture
};

struct CCellConfig {
    std::shared_ptr<const CellKindNames> names; // null: no file, no name
    int kindId = -1; // id of the name in the cell manager's id map
    int fileId = -1; // id of the file path in the same map
    float oxygenValue = 0;
    int scores = 0;
    int birthCoins = 0;
    bool activated = false; // run time: the player clicked this birth-coin cell
    bool bubble = false; // run time: no kind file sets it
    bool bubblePopped = false;
    bool stone = false;
    bool explosion = false;
    bool bonus = false;
    bool locked = false;
    bool canMirror = false;
    bool collectPart = false;

    const std::string& Name() const;
    const std::string& FilePath() const;
    const std::string& ImageId() const;
    const std::string& MirroredKey() const;

    // Stones and collectable parts never take part in runs and are never hit.
    bool IsEligible() const { return !stone && !collectPart; }
};

// A kind with the defaults and the given path, filled from the file; a file that
// cannot be opened (or that breaks off) leaves what was read so far. A file whose
// name is longer than kMaxCellKindNameLength is refused: the kind has the
// defaults and no name, and `refusal`, when given, says why ("its name is longer
// than 64 characters").
CCellConfig ReadCellConfigFile(const std::string& path, std::string* refusal = nullptr);

// The same from the file's items as read ahead (KindFiles.h); a null file is a
// file that cannot be opened.
struct KindFile;
CCellConfig CellConfigFromKindFile(const std::string& path, const KindFile* file, std::string* refusal = nullptr);
