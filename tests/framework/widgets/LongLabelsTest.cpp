// Labels, list lines and centred texts far longer than a screen through the
// real widgets: the characters their paints measure and draw, counted through a
// font that notes every measure, stay within a screen's line whatever the text's
// length, and a repaint measures nothing. The edit field given such a text, or
// pasted it, measures no more than its box shows.
#include "WidgetTestSupport.h"
#include "tests/support/CountingFont.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/EditWidget.h"
#include "framework/widgets/ListWidget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// 6 pixels a character but none for U+0001; counts what it measures and the
// longest text it is asked to draw.
class LabelCountingFont : public testsupport::CountingFont {
public:
    LabelCountingFont()
        : CountingFont(6, 8, 11)
    {
    }
};

using testsupport::RepeatedUpTo;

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
        { "16 MB of ordinary words", RepeatedUpTo(u"the reef sleeps ", 8 << 20) },
        { "words of 6000 units without a glyph", RepeatedUpTo(std::u16string(6000, u'\x01') + u" ", 8 << 20) },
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

// The counting font of the edit field's cases, with a trip-wire: a measure
// past a million throws, so that a field measuring its whole text fails here
// rather than running for hours.
class TrippingFont : public LabelCountingFont {
public:
    int MeasureChar(char16_t ch) override
    {
        if (measured >= 1000000)
            throw std::runtime_error("a million characters measured");
        return LabelCountingFont::MeasureChar(ch);
    }
    Font* Clone() override { return new TrippingFont(*this); }
};

std::string NarrowCopy(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

struct FieldGiven {
    const char* what;
    int maxChars, maxWidth;
    bool pasted; // else given by SetText, scrolled to its end
};

TEST(LongLabelsTest, AnEditFieldMeasuresWhatItsBoxShowsWhateverItsText)
{
    const LongText texts[] = {
        { "16 MB of ordinary words", RepeatedUpTo(u"the reef sleeps ", 8 << 20) },
        { "words of 6000 units without a glyph", RepeatedUpTo(std::u16string(6000, u'\x01') + u" ", 8 << 20) },
        { "one word of a million units", std::u16string(1 << 20, u'w') },
    };
    const FieldGiven fields[] = {
        { "given by SetText", -1, -1, false },
        { "pasted", -1, -1, true },
        { "pasted into a field 300 pixels wide at most", -1, 300, true },
        { "pasted into a field of 8 characters at most", 8, -1, true },
    };
    MemoryImage screen;
    screen.SetSize(200, 100);
    for (const FieldGiven& field : fields) {
        for (const LongText& text : texts) {
            SCOPED_TRACE(std::string(field.what) + ", " + text.what);
            widgettest::FakeServices services;
            widgettest::Tree tree { &services };
            EditWidget edit(1, nullptr);
            auto* font = new TrippingFont;
            edit.font.reset(font);
            edit.maxChars = field.maxChars;
            edit.maxWidth = field.maxWidth;
            edit.SetBounds(0, 0, 200, 20);
            tree.manager.AddChild(&edit);
            tree.manager.SetFocus(&edit);
            Graphics g(&screen);
            try {
                if (field.pasted) {
                    services.clipboard = NarrowCopy(text.text);
                    edit.ProcessKey(0, 22);
                } else {
                    edit.SetText(text.text, false);
                }
                edit.Paint(&g);
                const long first = font->measured;
                // A 200-pixel field: its shown run (2 × 193 + 64 units at
                // most), twice as many measured back from the cursor, a
                // 300-pixel cut (2 × 301 + 64 and once more whole) and the
                // 256 byte values of a paste.
                EXPECT_LE(first, 4000);
                EXPECT_LE(font->longestDrawn, 500u);
                std::vector<WidgetRect> areas;
                for (int i = 0; i < 3; ++i) {
                    tree.manager.TickFrame();
                    edit.GetChangedAreas(areas);
                    edit.Paint(&g);
                }
                EXPECT_EQ(font->measured, first) << "a repaint measured again";
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            // The field keeps what it was given (a paste without its control
            // characters), cut to its limits; its cursor at the end and in view.
            std::u16string kept = text.text;
            if (field.pasted)
                std::erase(kept, u'\x01');
            if (field.maxChars != -1)
                kept.resize(std::min(kept.size(), size_t { 8 }));
            if (field.maxWidth != -1)
                kept.resize(std::min(kept.size(), size_t { 50 })); // 300 pixels of 6
            EXPECT_EQ(edit.text.size(), kept.size());
            EXPECT_TRUE(edit.text == kept);
            EXPECT_EQ(edit.cursor, static_cast<int>(edit.text.size()));
            EXPECT_LE(edit.cursor - edit.firstVisible, 200);
            tree.manager.RemoveAllChildren(false, false);
        }
    }
}

TEST(LongLabelsTest, AListsWidestLineIsMeasuredOncePerChange)
{
    auto* font = new LabelCountingFont;
    std::unique_ptr<Font> owned(font);
    ListWidget list(1, font, nullptr);
    list.SetBounds(0, 0, 200, 100);
    for (int i = 0; i < 1000; ++i)
        list.AddLine(u"player" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)), false);
    EXPECT_EQ(list.GetMaxLineWidth(), 7 * 6 + 16);
    const long once = font->measured;
    EXPECT_EQ(list.GetMaxLineWidth(), 7 * 6 + 16);
    EXPECT_EQ(font->measured, once) << "the figure was measured again without a change";
    list.SetLine(3, u"a much longer name");
    EXPECT_EQ(list.GetMaxLineWidth(), 18 * 6 + 16);
    list.RemoveLine(3);
    EXPECT_EQ(list.GetMaxLineWidth(), 7 * 6 + 16);
    list.RemoveAllLines();
    EXPECT_EQ(list.GetMaxLineWidth(), 16);
}

} // namespace
