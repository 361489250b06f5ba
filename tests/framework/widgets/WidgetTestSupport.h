// Fixtures of the widget tests: an application stand-in that records the cursor,
// the clipboard, the main-loop steps and the dialogs killed; a font with fixed
// metrics that records what it draws (its copies record into the same log); a
// widget that logs the calls the tree makes on it; and a manager on a 1024 x 768
// design area shown 1:1 (tests take their widgets out before they go).
#pragma once

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/WidgetAppServices.h"
#include "framework/widgets/WidgetManager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace widgettest {

// Every character is 6 pixels wide (control characters 0); ascent 8, height 11,
// line spacing 13. Visible characters are drawn as boxes of the text cell.
class FixedFont : public Font {
public:
    struct DrawCall {
        int x, y;
        std::u16string text;
        Color color;
    };

    FixedFont()
        : draws(std::make_shared<std::vector<DrawCall>>())
    {
        ascent = 8;
        ascentPadding = 1;
        height = 11;
        lineSpacingOffset = 2;
    }

    int MeasureChar(char16_t c) override { return c < 32 ? 0 : 6; }
    int MeasureString(const std::u16string& text) override
    {
        int total = 0;
        for (char16_t c : text)
            total += MeasureChar(c);
        return total;
    }
    void DrawTextAt(Graphics* g, int x, int y, const std::u16string& text, const Color& color, const Rect&) override
    {
        draws->push_back({ x, y, text, color });
        g->SetColor(color);
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] > u' ')
                g->FillRect(x + 6 * static_cast<int>(i), y - ascent, 5, height);
    }
    Font* Clone() override { return new FixedFont(*this); }

    std::shared_ptr<std::vector<DrawCall>> draws;
};

class FakeServices : public WidgetAppServices {
public:
    void ChangeCursor(int cursorId) override { cursors.push_back(cursorId); }
    bool Is3DAccelerated() override { return false; }
    bool StepStateMachine(bool*) override
    {
        ++steps;
        if (onStep)
            onStep(steps);
        return steps < maxSteps;
    }
    bool KillDialog(int dialogId) override
    {
        killed.push_back(dialogId);
        return true;
    }
    DialogListener* GetDialogListener() override { return dialogListener; }
    void CopyTextToClipboard(const std::string& text) override { clipboard = text; }
    std::string ReadClipboardText() override { return clipboard; }
    Font* MakeSystemFont(const std::string& faceName, int pointSize, int) override
    {
        fontsMade.push_back(faceName + " " + std::to_string(pointSize));
        auto* font = new FixedFont(prototype);
        return font;
    }

    int LastCursor() const { return cursors.empty() ? -1 : cursors.back(); }

    std::vector<int> cursors;
    std::string clipboard;
    std::vector<std::string> fontsMade;
    std::vector<int> killed;
    DialogListener* dialogListener = nullptr;
    FixedFont prototype; // every font made draws into its log
    int steps = 0;
    int maxSteps = 1000;
    std::function<void(int)> onStep;
};

// Publishes the fake as the process-wide services for one test.
struct ScopedServices {
    explicit ScopedServices(WidgetAppServices* services) { SetWidgetAppServices(services); }
    ~ScopedServices() { SetWidgetAppServices(nullptr); }
};

// Logs the calls it receives as "name:event".
class LoggingWidget : public Widget {
public:
    LoggingWidget(std::string name, std::vector<std::string>& log, int32_t x, int32_t y, int32_t w, int32_t h)
        : name(std::move(name))
        , log(log)
    {
        SetBounds(x, y, w, h);
    }
    void Tick() override
    {
        Widget::Tick();
        log.push_back(name + ":tick");
        if (onTick)
            onTick();
    }
    void Paint(Graphics*) override
    {
        log.push_back(name + ":paint");
        if (onPaint)
            onPaint();
    }
    void PaintOverlay(Graphics*) override { log.push_back(name + ":overlay"); }
    void OnMouseEnter() override { log.push_back(name + ":enter"); }
    void OnMouseLeave() override { log.push_back(name + ":leave"); }
    void OnMouseButtonDown(int32_t x, int32_t y, int button, int count) override
    {
        log.push_back(name + ":down " + std::to_string(x) + "," + std::to_string(y) + " b" + std::to_string(button)
            + " c" + std::to_string(count));
    }
    void OnMouseButtonUp(int32_t, int32_t, int button, int) override
    {
        log.push_back(name + ":up b" + std::to_string(button) + (isOver ? " over" : ""));
    }
    void OnFocusGained() override
    {
        Widget::OnFocusGained();
        log.push_back(name + ":focus");
    }
    void OnFocusLost() override
    {
        Widget::OnFocusLost();
        log.push_back(name + ":blur");
    }
    void OnKeyUp(uint32_t key) override { log.push_back(name + ":keyup " + std::to_string(key)); }

    std::string name;
    std::vector<std::string>& log;
    std::function<void()> onTick;
    std::function<void()> onPaint;
};

struct Tree {
    explicit Tree(WidgetAppServices* services = nullptr)
        : manager(services)
    {
        manager.SetScreenMapping(WidgetRect { 0, 0, 1024, 768 }, WidgetRect { 0, 0, 1024, 768 });
    }
    std::vector<std::string> log;
    WidgetManager manager;
};

} // namespace widgettest
