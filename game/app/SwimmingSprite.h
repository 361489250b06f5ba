// An animated decoration (a fish) that crosses the 1024 x 768 design space on a
// slightly sloping course, turns its nose along its heading, dodges the mouse
// pointer and starts a new crossing when it arrives. Boards keep schools of them
// in two drawing layers; the menus and the credits use them too. Main thread only.
#pragma once

#include "framework/graphics/Rect.h"

#include <memory>

class EffectsHost;
class Graphics;
class Image;

class CSwimmingSprite {
public:
    // The image is not owned; the sprite draws a copy of it that it makes for
    // every crossing (mirrored for right-to-left crossings).
    CSwimmingSprite(EffectsHost& host, Image* image);
    ~CSwimmingSprite();
    CSwimmingSprite(const CSwimmingSprite&) = delete;
    CSwimmingSprite& operator=(const CSwimmingSprite&) = delete;

    // A new crossing from one side or the other, with a new scale and height.
    void Respawn();
    // One update: owners pass step 1 and respawnAtEnd set.
    void Update(float step, bool respawnAtEnd);
    void Draw(Graphics& g);
    void SetScaleRange(float minimum, float maximum, bool layer);
    bool GetLayer() const { return layer; }
    // True while the sprite is farther than about 2.2 units from its target.
    bool IsSwimming() const;
    // Deletes the image copy. The destructor frees a copy still held, so an owner
    // that forgets cannot leak it.
    void FreeImage();

    float GetX() const { return x; }
    float GetY() const { return y; }
    float GetTargetX() const { return targetX; }
    float GetTargetY() const { return targetY; }
    float GetDodgeY() const { return dodgeY; }
    float GetSpeedFactor() const { return speedFactor; }
    float GetAngle() const { return angle; }
    float GetScale() const { return scale; }
    float GetFrame() const { return frame; }
    bool IsMirrored() const { return mirrored; }
    Image* GetImageCopy() const { return copy.get(); }
    // What Draw draws: the cel of the picture, and its centre on the screen in
    // whole pixels (a fish swims less than a pixel per update; its frame is due
    // only once it has moved by one).
    Rect DrawnCel() const;
    float DrawnX() const;
    float DrawnY() const;
    // The heading in steps of 1/1024 radian: the last bits of the angle shake
    // from update to update while the fish swims straight on.
    float DrawnAngle() const;

    // For owners that place a sprite themselves.
    void SetPosition(float newX, float newY)
    {
        x = newX;
        y = newY;
    }
    void SetTarget(float newX, float newY)
    {
        targetX = newX;
        targetY = newY;
    }

private:
    void MakeCopy(bool mirror);
    int CelCount() const;

    EffectsHost& host;
    Image* source;
    std::unique_ptr<Image> copy;
    float x = 0, y = 0;
    float targetX = 0, targetY = 0;
    float dodgeX = 0, dodgeY = 0; // added to the target while steering; x stays 0
    float angle = 0;
    float baseSpeed = 15;
    int startFrame = 0;
    float frame = 0;
    float speedFactor = 1;
    bool mirrored = false;
    float scale = 1;
    float scaleMinimum = 0.8f;
    float scaleMaximum = 1;
    bool layer = true;
};
