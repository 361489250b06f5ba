// Fading text labels that rise and fade out, and the list of them that the
// match-three and pairs boards own, update, draw and clear. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class Font;
class Graphics;

class CFadingLabel {
public:
    // The font is not owned.
    CFadingLabel(
        const std::string& name, float riseSpeed, float x, float y, const std::u16string& text, float life, Font* font);
    ~CFadingLabel() = default;

    // One update: older by 0.01, higher by riseSpeed / 100.
    void Update();
    // Grey text that fades in over its first 0.6 s and out over its last.
    void Draw(Graphics& g);
    bool IsFaded() const { return life <= 0; }

    float GetX() const { return x; }
    float GetY() const { return y; }
    const std::u16string& GetText() const { return text; }
    Font* GetFont() const { return font; }
    // The alpha Draw uses.
    int GetAlpha() const;

private:
    std::string name;
    float riseSpeed;
    float x, y;
    std::u16string text;
    float life;
    float appear = 0;
    Font* font;
};

class CLabelManager {
public:
    CLabelManager() = default;
    CLabelManager(const CLabelManager&) = delete;
    CLabelManager& operator=(const CLabelManager&) = delete;

    void Add(std::unique_ptr<CFadingLabel> label) { labels.push_back(std::move(label)); }
    // Updates every label, then removes the faded ones; the others keep their order.
    void Update();
    void Draw(Graphics& g);
    void Clear();

    size_t GetCount() const { return labels.size(); }
    const CFadingLabel& GetLabel(size_t index) const { return *labels[index]; }

private:
    std::vector<std::unique_ptr<CFadingLabel>> labels;
    std::map<std::string, std::string> names; // only ever emptied
};
