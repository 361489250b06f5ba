// The dialogs of a running level: leave the level (exit), quit the game while a
// level is open (close application), the level is lost (lose) and no move is
// left (no moves). Each calls back the current board or the application once its
// closing animation has finished, after it has left the dialog map.
#pragma once

#include "framework/graphics/TextWrap.h"
#include "game/app/TextLayout.h"
#include "game/screens/GameDialog.h"

#include <memory>
#include <string>
#include <vector>

class CExitDialog : public CGameDialog {
public:
    explicit CExitDialog(GameApp* app);
    void DrawContents(Graphics* g) override;

    bool competition = false; // copied from the board: where leaving goes

protected:
    void OnOk() override;
    void OnCancel() override;
    // Space always means stay in the level.
    int ButtonOfKey(uint32_t key) override { return key == 32 ? kCancelId : 0; }
};

class CCloseAppDialog : public CGameDialog {
public:
    explicit CCloseAppDialog(GameApp* app);
    // What quitting now does to the level: its progress is lost, unless it is won
    // and its result already kept (its statistics are showing).
    const std::u16string& GetQuestion();
    void DrawContents(Graphics* g) override;
    // Over another open game dialog it shows and leaves at once, unanimated.
    void DrawTransition(Graphics& g) override;
    using CGameDialog::DrawTransition;

protected:
    void OnOk() override;
    int ButtonOfKey(uint32_t key) override { return key == 32 ? kCancelId : 0; }

private:
    // The question laid out for the text, width and font it was drawn with.
    std::unique_ptr<textwrap::TaggedText> questionLayout;
    const std::u16string* questionText = nullptr;
    int questionWidth = 0;
    Font* questionFont = nullptr;
    bool questionTags = false;
};

class CLoseDialog : public CGameDialog {
public:
    explicit CLoseDialog(GameApp* app);
    // Replaces the message and lays its lines out again; only the part a screen
    // could show is kept.
    void SetMessage(const std::u16string& text);
    const std::u16string& GetMessage() const { return message; }
    int GetLineCount() const { return lineCount; }
    void DrawContents(Graphics* g) override;

protected:
    CLoseDialog(GameApp* app, int dialogId, int textId);
    void PlaceButtons() override;
    void OnOk() override;
    int ButtonOfKey(uint32_t key) override { return key == 32 || key == 27 ? kOkId : 0; }
    int TipBoxWidth(int textWidth) const override;
    void MeasureMessage(const std::u16string& text);
    void DrawMessage(Graphics* g);

    std::u16string message;
    std::vector<WrappedLine> messageLines;
    int lineCount = 2;
};

class CNoTurnsDialog : public CLoseDialog {
public:
    explicit CNoTurnsDialog(GameApp* app);

protected:
    void OnOk() override;
    int TipBoxWidth(int textWidth) const override { return textWidth + 20; }
};
