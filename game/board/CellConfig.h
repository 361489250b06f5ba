// One cell kind as read from its kind file ("data/cells/<name>.xml"): the name
// that runs match by, the points and oxygen a removal credits, the birth coins
// and the flags that matching, falling and input look at. Copied by value into
// every cell, which changes some flags of its own copy at run time.
#pragma once

#include <string>

struct CCellConfig {
    std::string filePath;
    std::string name;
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

    // Stones and collectable parts never take part in runs and are never hit.
    bool IsEligible() const { return !stone && !collectPart; }
};

// A kind with the defaults and the given path, filled from the file; a file that
// cannot be opened (or that breaks off) leaves what was read so far.
CCellConfig ReadCellConfigFile(const std::string& path);
