// Swimming, dodging and drawing of a decoration sprite.
#include "game/app/SwimmingSprite.h"

#include "framework/core/RandomGenerator.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "game/app/EffectsHost.h"
#include "game/app/EffectsMath.h"
#include "game/app/ScreenScale.h"

#include <algorithm>
#include <cmath>

using effects_math::Vector2;

namespace {

// Moves a sprite from beyond one side of the screen to beyond the other. Respawn picks the side,
// the heights and a matching copy of the image; Update steers towards the target, swerves near the
// pointer and advances the animation; Draw shows the current cel. Positions are in design units:
// the pointer is divided by the display scale on the way in, and drawing multiplies by it on the
// way out.
constexpr float kPi = 3.14159265f;
constexpr float kDodgeRadius = 30;

} // namespace

CSwimmingSprite::CSwimmingSprite(EffectsHost& host, Image* image)
    : host(host)
    , source(image)
{
    // Has to come first, as it makes the copy whose cels are counted below.
    Respawn();
    baseSpeed = float(RandomBelow(50) + 15);
    if (copy && (copy->celRows > 1 || copy->celColumns > 1))
        startFrame = int(RandomBelow(uint32_t(CelCount())));
    frame = float(startFrame);
    scale = scaleMinimum + RandomFloat(scaleMaximum - scaleMinimum);
}

CSwimmingSprite::~CSwimmingSprite() = default;

void CSwimmingSprite::FreeImage()
{
    copy.reset();
}

void CSwimmingSprite::MakeCopy(bool mirror)
{
    // Releases the old copy before the new one is made, so that the two are not held together.
    copy.reset();
    copy.reset(source ? host.DuplicateImage(source) : nullptr);
    if (copy && mirror)
        host.MirrorImage(copy.get());
}

int CSwimmingSprite::CelCount() const
{
    // A grid from data may claim no cels; count it as one so the frame wraps.
    if (!copy)
        return 1;
    return std::max(1, copy->celRows) * std::max(1, copy->celColumns);
}

void CSwimmingSprite::Respawn()
{
    scale = scaleMinimum + RandomFloat(scaleMaximum - scaleMinimum);
    // Six crossings in ten go from right to left.
    if (RandomBelow(10) <= 5) {
        MakeCopy(true);
        mirrored = true;
        x = 1100;
        targetX = -100;
    } else {
        mirrored = false;
        MakeCopy(false);
        x = -100;
        targetX = 1100;
    }
    y = float(RandomBelow(768));
    // Keeps the crossing shallow: from a height of 700, a draw of 100 becomes 600.
    targetY = Clamp(float(RandomBelow(768)), y - 100, y + 100);
}

void CSwimmingSprite::Update(float step, bool respawnAtEnd)
{
    const Vector2 d { targetX + dodgeX - x, targetY + dodgeY - y };
    const float dist = effects_math::Length(d);
    const Vector2 n = effects_math::NormalizeVector(d);

    // Rounding can put a normalised component a hair outside -1..1.
    angle = std::acos(std::clamp(n.x, -1.0f, 1.0f));
    // Swimming straight left gives an angle of pi; the added half turn makes it a full one, so the
    // mirrored copy is drawn upright.
    if (mirrored)
        angle += kPi;
    // acos gives the same angle for headings up and down, so the sign comes from n.y.
    if (n.y > 0)
        angle = -angle;

    int mouseX = 0, mouseY = 0;
    host.GetMousePosition(mouseX, mouseY);
    const Vector2 mouse { float(mouseX) / gScreenScale, float(mouseY) / gScreenScale };
    const Vector2 m { mouse.x - x, mouse.y - y };

    const float travel = speedFactor * step * baseSpeed / 100;
    const Vector2 v { n.x * travel, n.y * travel };

    // The movement v is already fixed above, so a swerve or a change of speed first moves the
    // sprite on the next update.
    if (effects_math::Length(m) < kDodgeRadius) {
        // Swerve away from the pointer's side and speed up.
        dodgeY += mouse.y < y ? 10.0f : -10.0f;
        dodgeY = Clamp(dodgeY, -100, 100);
        speedFactor = Approach(speedFactor, 5, 1);
    } else {
        speedFactor = Approach(speedFactor, 1, 0.05f);
        dodgeY = Approach(dodgeY, 0, 1);
    }

    // A step that would reach or pass the aim ends on the target instead of overshooting. At
    // distance zero the test holds too.
    if (effects_math::Length(v) >= dist) {
        x = targetX;
        y = targetY;
        if (respawnAtEnd)
            Respawn();
    } else {
        x += v.x;
        y += v.y;
    }

    const CelAnimation* animation = copy ? copy->animation.get() : nullptr;
    const int delay = animation ? std::max(1, animation->defaultDelay) : 1;
    frame += speedFactor / float(delay);
    const float cels = float(CelCount());
    // A loop, since one update can pass several cels: a single-cel image advanced by 5 has to come
    // back to 0.
    while (frame >= cels)
        frame -= cels;
}

bool CSwimmingSprite::IsSwimming() const
{
    const float dx = targetX - x;
    const float dy = targetY - y;
    // A squared distance, so the sprite counts as arrived within about 2.2 units of its target.
    return dx * dx + dy * dy > 5;
}

Rect CSwimmingSprite::DrawnCel() const
{
    if (!copy)
        return Rect();
    const int columns = std::max(1, copy->celColumns);
    // With 4 columns, frame 6.5 is row 1, column 2; in a mirrored copy that cel lies at column 1.
    const int row = int(frame / float(columns));
    int column = int(frame - float(columns * row));
    if (mirrored)
        column = columns - column - 1; // the mirrored copy's cels run right to left
    const int celWidth = copy->GetCelWidth();
    const int celHeight = copy->GetCelHeight();
    return Rect(column * celWidth, row * celHeight, celWidth, celHeight);
}

float CSwimmingSprite::DrawnX() const
{
    return std::round(x * gScreenScale);
}

float CSwimmingSprite::DrawnY() const
{
    return std::round(y * gScreenScale);
}

float CSwimmingSprite::DrawnAngle() const
{
    return std::round(angle * 1024.0f) / 1024.0f;
}

void CSwimmingSprite::Draw(Graphics& g)
{
    if (!copy)
        return;
    const Rect sourceRect = DrawnCel();
    const float s = gScreenScale;
    AffineTransform transform;
    transform.Scale(scale * s, scale * s);
    transform.RotateRadians(DrawnAngle());
    g.DrawImagePartTransformedAtFloat(copy.get(), transform, sourceRect, DrawnX(), DrawnY());
}

void CSwimmingSprite::SetScaleRange(float minimum, float maximum, bool newLayer)
{
    scaleMinimum = minimum;
    scaleMaximum = maximum;
    // Resizes the sprite at once; later respawns draw from the same range.
    scale = scaleMinimum + RandomFloat(scaleMaximum - scaleMinimum);
    layer = newLayer;
}
