// Labels, list lines and centred texts far longer than a screen through the
// real widgets: the characters their paints measure and draw, counted through a
// font that notes every measure, stay within a screen's line whatever the text's
// length, and a repaint measures nothing.
#include "WidgetTestSupport.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/ListWidget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// 6 pixels a character but none for U+0001; counts what it measures and the
// longest text it is asked to draw.
class LabelCountingFont : public Font {
public:
    LabelCountingFont()
    {
        ascent = 8;
        height = 11;
    }
    int MeasureChar(char16_t ch) override
    {
        ++measured;
        return ch == u'\x01' ? 0 : 6;
    }
    int MeasureString(const std::u16string& text) override
    {
        int width = 0;
        for (char16_t ch : text)
            width += MeasureChar(ch);
        return width;
    }
    void DrawTextAt(Graphics*, int, int, const std::u16string& text, const Color&, const Rect&) override
    {
        longestDrawn = std::max(longestDrawn, text.size());
    }
    Font* Clone() override { return new LabelCountingFont(*this); }

    long measured = 0;
    size_t longestDrawn = 0;
};

std::u16string WordsUpTo(std::u16string_view word, size_t units)
{
    std::u16string text;
    text.reserve(units + word.size());
    while (text.size() < units)
        text += word;
    return text;
}

class LabelledButton : public ButtonWidget {
public:
    LabelledButton(Font* labelFont)
        : ButtonWidget(1, nullptr)
    {
        font.reset(labelFont);
    }
};

class CentredTextWidget : public Widget {
public:
    explicit CentredTextWidget(std::u16string text)
        : text(std::move(text))
    {
    }
    void Paint(Graphics* g) override { DrawCenteredText(g, 20, text); }
    std::u16string text;
};

struct LongText {
    const char* what;
    std::u16string text;
};

struct Painter {
    const char* what;
    // Makes the widget showing the text in the font (which it takes) and paints it.
    std::function<std::function<void(Graphics&)>(const std::u16string&, LabelCountingFont*&)> make;
};

TEST(LongLabelsTest, APaintMeasuresAScreensLineOnceWhateverTheLabel)
{
    const LongText texts[] = {
        { "16 MB of ordinary words", WordsUpTo(u"the reef sleeps ", 8 << 20) },
        { "words of 6000 units without a glyph", WordsUpTo(std::u16string(6000, u'\x01') + u" ", 8 << 20) },
        { "one word of a million units", std::u16string(1 << 20, u'w') },
    };
    const Painter painters[] = {
        { "button label",
            [](const std::u16string& text, LabelCountingFont*& font) {
                auto button = std::make_shared<LabelledButton>(font = new LabelCountingFont);
                button->label = text;
                button->SetBounds(0, 0, 200, 40);
                return std::function<void(Graphics&)>([button](Graphics& g) { button->Paint(&g); });
            } },
        { "list line",
            [](const std::u16string& text, LabelCountingFont*& font) {
                auto owned = std::make_shared<LabelCountingFont>();
                font = owned.get();
                auto list = std::make_shared<ListWidget>(1, font, nullptr);
                list->SetBounds(0, 0, 200, 100);
                list->AddLine(u"short", false);
                list->AddLine(text, false);
                return std::function<void(Graphics&)>([list, owned](Graphics& g) {
                    list->Paint(&g);
                    list->GetMaxLineWidth();
                });
            } },
        { "centred text",
            [](const std::u16string& text, LabelCountingFont*& font) {
                auto owned = std::make_shared<LabelCountingFont>();
                font = owned.get();
                auto widget = std::make_shared<CentredTextWidget>(text);
                widget->SetBounds(0, 0, 200, 40);
                return std::function<void(Graphics&)>([widget, owned](Graphics& g) {
                    g.SetFont(owned.get());
                    widget->Paint(&g);
                });
            } },
    };
    MemoryImage screen;
    screen.SetSize(200, 100);
    for (const Painter& painter : painters) {
        for (const LongText& text : texts) {
            SCOPED_TRACE(std::string(painter.what) + ", " + text.what);
            LabelCountingFont* font = nullptr;
            const auto paint = painter.make(text.text, font);
            Graphics g(&screen);
            paint(g);
            const long first = font->measured;
            // A line of the widest screen, 7680 pixels: 2 × 7681 + 64 units
            // looked at, measured to fit and once more whole.
            EXPECT_LE(first, 40000);
            EXPECT_LE(font->longestDrawn, 16000u);
            for (int i = 0; i < 3; ++i)
                paint(g);
            EXPECT_EQ(font->measured, first) << "a repaint measured again";
        }
    }
}

TEST(LongLabelsTest, AnOrdinaryLabelIsMeasuredAndDrawnWhole)
{
    LabelCountingFont* font = new LabelCountingFont;
    LabelledButton button(font);
    button.label = u"Play";
    button.SetBounds(0, 0, 200, 40);
    MemoryImage screen;
    screen.SetSize(200, 100);
    Graphics g(&screen);
    button.Paint(&g);
    EXPECT_EQ(font->longestDrawn, 4u);
    EXPECT_EQ(button.fittedLines.Fit(font, button.label).width, 24);
}

} // namespace
