// The weighted random picker.
#include "game/app/RandomPicker.h"

#include "framework/core/RandomGenerator.h"

// Lays the weights end to end on a line from 0 to their total and picks the entry whose stretch a
// random draw falls in. Changes to the list only mark the stretches stale; Pick, NameAt and
// GetTotal rebuild them through UpdateBounds when needed.
void CRandomPicker::Add(const char* name, float weight)
{
    entries.push_back(Entry { name ? name : "", weight });
    boundsValid = false;
}

void CRandomPicker::AddWeight(const char* name, float delta)
{
    for (Entry& entry : entries) {
        if (name && entry.name == name) {
            entry.weight += delta;
            break;
        }
    }
    boundsValid = false;
}

void CRandomPicker::Clear()
{
    entries.clear();
    boundsValid = false;
}

void CRandomPicker::UpdateBounds()
{
    total = 0;
    for (Entry& entry : entries) {
        entry.low = total;
        entry.high = total + entry.weight;
        total = total + entry.weight;
    }
    boundsValid = true;
}

std::string CRandomPicker::Pick()
{
    if (entries.empty())
        return std::string();
    if (!boundsValid)
        UpdateBounds();
    return NameAt(RandomFloat(total));
}

std::string CRandomPicker::NameAt(float r)
{
    if (entries.empty())
        return std::string();
    if (!boundsValid)
        UpdateBounds();
    for (const Entry& entry : entries) {
        // Weights 1 and 3 give [0, 1) and [1, 4), so a draw of exactly 1 takes the second.
        if (entry.low <= r && r < entry.high)
            return entry.name;
    }
    return entries.back().name;
}

float CRandomPicker::GetTotal()
{
    if (!boundsValid)
        UpdateBounds();
    return total;
}
