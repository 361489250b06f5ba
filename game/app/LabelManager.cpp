// The fading labels and their list.
#include "game/app/LabelManager.h"

#include "framework/graphics/Graphics.h"

#include <algorithm>

CFadingLabel::CFadingLabel(
    const std::string& name, float riseSpeed, float x, float y, const std::u16string& text, float life, Font* font)
    : name(name)
    , riseSpeed(riseSpeed)
    , x(x)
    , y(y)
    , text(text)
    , life(life)
    , font(font)
{
}

void CFadingLabel::Update()
{
    life -= 0.01f;
    appear += 0.01f;
    y -= riseSpeed / 100;
}

// Both ramps multiply by 255 directly, so 0.5 gives 127. The life test comes second and wins when
// both apply: a label created with life 0.3 starts at alpha 76, not 0.
int CFadingLabel::GetAlpha() const
{
    float alpha = 255;
    if (appear < 0.6f)
        alpha = appear * 255;
    if (life < 0.6f)
        alpha = life * 255;
    return int(alpha);
}

void CFadingLabel::Draw(Graphics& g)
{
    g.SetColor(Color(125, 125, 125, GetAlpha()));
    g.SetFont(font);
    // Through Direct3D text can sit between pixels; in software it snaps.
    if (g.hardwareTarget)
        g.DrawTextAtFloat(text, x, y);
    else
        g.DrawText(text, int(x), int(y));
}

void CLabelManager::Update()
{
    for (const auto& label : labels)
        label->Update();
    // Removal follows the updates in the same pass, so a label whose life has just run out is
    // destroyed before the next Draw.
    std::erase_if(labels, [](const std::unique_ptr<CFadingLabel>& label) { return label->IsFaded(); });
}

void CLabelManager::Draw(Graphics& g)
{
    for (const auto& label : labels)
        label->Draw(g);
}

void CLabelManager::Clear()
{
    // The list owns its labels, so references obtained from GetLabel dangle after this.
    labels.clear();
    names.clear();
}
