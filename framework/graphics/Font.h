// The abstract font through which all text is measured and drawn. Graphics holds a
// current Font (not owned) and draws through it; widgets and game code call the
// metrics directly to lay out text. The y given to the drawing operations is the
// baseline; the text cell's top lies one ascent above it.
#pragma once

#include "framework/graphics/Color.h"
#include "framework/graphics/Rect.h"

#include <cstdint>
#include <string>

class Graphics;

class Font {
public:
    int32_t ascent = 0;
    // Empty space at the top of the text cell, counted in the ascent; layout
    // subtracts it to fit text tightly under a given top edge.
    int32_t ascentPadding = 0;
    int32_t height = 0;
    // Extra space added to the height between lines.
    int32_t lineSpacingOffset = 0;

    Font() = default;
    Font(const Font&) = default;
    Font& operator=(const Font&) = delete;
    virtual ~Font() = default;

    virtual int GetAscent() { return ascent; }
    virtual int GetAscentPadding() { return ascentPadding; }
    virtual int GetDescent() { return height - ascent; }
    virtual int GetHeight() { return height; }
    virtual int GetLineSpacingOffset() { return lineSpacingOffset; }
    virtual int GetLineSpacing() { return height + lineSpacingOffset; }
    virtual int MeasureString(const std::u16string& text);
    virtual int MeasureChar(char16_t ch);
    // The previous character is ignored unless a font kerns.
    virtual int MeasureCharKerned(char16_t ch, char16_t previous);
    virtual void DrawTextAt(
        Graphics* g, int x, int y, const std::u16string& text, const Color& color, const Rect& clip);
    virtual void DrawTextAtFloat(
        Graphics* g, float x, float y, const std::u16string& text, const Color& color, const Rect& clip);
    // A new font owned by the caller; every concrete font supplies it.
    virtual Font* Clone() = 0;
};
