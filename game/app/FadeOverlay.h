// The black veil over the whole window that fades out after a screen or level
// begins: restarted at full black, faded by every update, drawn by the screens
// and boards over their own picture. One instance for the process; main thread only.
#pragma once

#include <memory>

class Graphics;
class MemoryImage;

class CFadeOverlay {
public:
    // Created on first use; null again after DestroyInstance.
    static CFadeOverlay* Instance();
    static void DestroyInstance();

    // A 2 x 2 display image on the application's display, black at alpha 255.
    CFadeOverlay();
    // The same on an image of the caller's (tests draw with in-memory images).
    explicit CFadeOverlay(std::unique_ptr<MemoryImage> image);
    ~CFadeOverlay();
    CFadeOverlay(const CFadeOverlay&) = delete;
    CFadeOverlay& operator=(const CFadeOverlay&) = delete;

    void Restart();
    // Once per fixed update: 2 alpha units lighter.
    void Update();
    // Stretches the veil over the 1024 x 768 design space at the display scale
    // (gScreenScale unless given).
    void Draw(Graphics* g);
    void Draw(Graphics* g, float screenScale);
    void ReleaseImage();

    float GetAlpha() const { return alpha; }
    int GetWrittenAlpha() const { return writtenAlpha; }
    MemoryImage* GetImage() const { return image.get(); }

private:
    void WriteAlpha(int value);

    std::unique_ptr<MemoryImage> image;
    float alpha = 255;
    int writtenAlpha = 255; // drawing is skipped while it is 0
};
