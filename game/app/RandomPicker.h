// Draws one name out of a list of named weights, each with a probability
// proportional to its weight, from the process-wide random generator. New cells'
// kinds and the pairs level's cards are chosen with it. Main thread only, as the
// generator is.
#pragma once

#include <string>
#include <vector>

class CRandomPicker {
public:
    CRandomPicker() = default;

    // Names need not be unique.
    void Add(const char* name, float weight);
    // Adds to the first entry of that name; nothing when there is none.
    void AddWeight(const char* name, float delta);
    // Empty when there are no entries (and then the generator is not used).
    std::string Pick();
    // The name a draw of r (0 to the total) chooses: the first entry whose interval
    // holds r, else the last entry.
    std::string NameAt(float r);
    float GetTotal();
    void Clear();
    void UpdateBounds();

private:
    struct Entry {
        std::string name;
        float weight = 0;
        float low = 0; // [low, high) on the line from 0 to the total
        float high = 0;
    };

    std::vector<Entry> entries;
    bool boundsValid = false;
    float total = 0;
};
