// The board's help dialogs: timed helps due at a level time, per-cell helps for
// kinds the player meets for the first time, and the tutorial that shows how
// to swap two cells, one step per closed dialog.
#include "framework/graphics/Image.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/Widget.h"
#include "game/app/BoardAppServices.h"
#include "game/app/ScreenScale.h"
#include "game/app/UserProfileManager.h"
#include "game/app/XmlTree.h"
#include "game/app/XmlTreeRefusal.h"
#include "game/board/BaseBoard.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/board/HelpDialogView.h"

#include <cstdlib>

namespace {

constexpr int kHelpDialogId = 0;
constexpr float kStepLevelTime = 4.5f; // the next per-cell help shows half a second later

void Rebound(HelpDialogView* view)
{
    if (Dialog* dialog = view->AsDialog())
        dialog->SetBounds(dialog->x, dialog->y, dialog->width, dialog->height);
}

std::string AttributeText(const CXmlTreeNode* node, const char* name)
{
    const CXmlTreeAttribute* attribute = node->FindAttribute(name);
    return attribute ? attribute->value : std::string();
}

} // namespace

void CBaseBoard::ReadCellHelps()
{
    const char* const path = "data/cellHelp.xml";
    XmlTreeReading reading;
    std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(path, &reading));
    if (!root) {
        TellXmlTreeRefused(path, reading, "the cells' help file", "no cell's help is shown");
        return;
    }
    CUserProfileManager* profiles = app->GetUserProfiles();
    for (unsigned i = 0; i < root->GetChildCount(); ++i) {
        const CXmlTreeNode* child = root->GetChild(static_cast<int>(i));
        if (!child || child->GetName() != "DynamicHelp")
            continue;
        DynamicHelpEntry entry;
        entry.cellName = AttributeText(child, "cellName");
        // No kind has a longer name: the help could never show, and its flag
        // would go into the profile with the name in it.
        if (entry.cellName.size() > kMaxCellKindNameLength)
            continue;
        entry.text = app->GetGameText(std::atoi(AttributeText(child, "text").c_str()));
        entry.imagePath = AttributeText(child, "image");
        if (!profiles || profiles->GetFlag(entry.cellName + "_help_flag") == -1)
            dynamicHelps.push_back(std::move(entry));
    }
}

HelpDialogView* CBaseBoard::ShowHelpDialog(
    Image* image, const std::u16string& text, const std::vector<BackgroundObjectRecord>& pictures)
{
    HelpDialogView* view = app->MakeHelpDialog(image, text);
    // Without a dialog nothing would ever unpause the board.
    if (!view || !view->AsDialog())
        return nullptr;
    SetPaused(true);
    app->ShowCustomCursor(app->GetCachedImage("images/cursors/pointer.png"));
    view->SetPictures(pictures);
    const float s = gScreenScale;
    const int w = image ? static_cast<int>(static_cast<float>(image->GetWidth()) * s) : 300;
    const int h = image ? static_cast<int>(static_cast<float>(image->GetHeight()) * s) : 130;
    Dialog* dialog = view->AsDialog();
    dialog->SetBounds(width / 2 - w / 2, height / 2 - h / 2, w, h);
    app->AddBoardDialog(kHelpDialogId, dialog);
    return view;
}

void CBaseBoard::ClearHelps()
{
    timedHelps.clear();
    dynamicHelps.clear();
}

void CBaseBoard::UpdateHelps()
{
    // A help pauses the board until it closes. Another one opened meanwhile would
    // take the open one's place as dialog 0 (and its tutorial step with it); the
    // board's other dialogs pause it too, and no help belongs above them.
    if (!paused)
        UpdateTimedHelps();
    if (!paused)
        UpdateDynamicHelps();
}

void CBaseBoard::UpdateTimedHelps()
{
    // A help that falls due while cells still drop in, or while a move still
    // plays out, waits until the board is at rest: its dialog pauses the board,
    // which would stand half filled behind it until it is closed.
    if (timedHelps.empty() || !IsBoardSettled())
        return;
    for (auto entry = timedHelps.begin(); entry != timedHelps.end(); ++entry) {
        if (entry->startTime > levelTime)
            continue;
        const HelpDialogEntry help = std::move(*entry);
        timedHelps.erase(entry);
        if (HelpDialogView* view = ShowHelpDialog(app->GetCachedImage(help.imagePath), help.text, help.pictures)) {
            view->SetImageBase(help.imagePath);
            view->PlaceAtPoint(help.x, help.y);
            Rebound(view);
            if (!help.stepName.empty())
                view->SetStepName(help.stepName);
        }
        return;
    }
}

void CBaseBoard::UpdateDynamicHelps()
{
    if (dynamicHelps.empty() || !(dynamicHelpWait < levelTime) || !IsBoardSettled())
        return;
    for (auto entry = dynamicHelps.begin(); entry != dynamicHelps.end(); ++entry) {
        CCell* target = nullptr;
        bool cellClick = false;
        Image* image = nullptr;
        if (entry->cellName == "sample_move") {
            CCellManager* cells = GetCellManager();
            if (!cells)
                continue;
            sampleMoveFirst = nullptr;
            sampleMoveSecond = nullptr;
            if (!cells->FindHorizontalThreeMove(sampleMoveFirst, sampleMoveSecond, "oxygen")
                && !cells->FindVerticalThreeMove(sampleMoveFirst, sampleMoveSecond, "oxygen")
                && !cells->FindHorizontalThreeMove(sampleMoveFirst, sampleMoveSecond, "any"))
                cells->FindVerticalThreeMove(sampleMoveFirst, sampleMoveSecond, "any");
            if (!sampleMoveFirst || !sampleMoveSecond)
                continue;
            target = sampleMoveFirst;
            cellClick = true;
        } else if (entry->cellName == "sample_move_step_2") {
            if (!sampleMoveSecond)
                continue;
            target = sampleMoveSecond;
            cellClick = true;
        } else {
            target = FindCellByName(entry->cellName);
            if (!target)
                continue;
            if (CUserProfileManager* profiles = app->GetUserProfiles())
                profiles->SetFlag(entry->cellName + "_help_flag", 1);
            image = app->GetCachedImage(entry->imagePath);
        }
        const DynamicHelpEntry help = std::move(*entry);
        dynamicHelps.erase(entry);
        if (HelpDialogView* view = ShowHelpDialog(image, help.text, help.pictures)) {
            view->SetImageBase(help.imagePath);
            view->SetTargetCell(target);
            view->PlaceAtTargetCell();
            Rebound(view);
            if (!help.stepName.empty())
                view->SetStepName(help.stepName);
            if (cellClick)
                view->WaitForCellClick();
        }
        return;
    }
}

void CBaseBoard::ShowTutorialStep(const std::string& stepName)
{
    const auto append = [this](int textId, const char* image, const char* cellName, const char* next) {
        DynamicHelpEntry entry;
        entry.text = app->GetGameText(textId);
        entry.imagePath = image;
        entry.cellName = cellName;
        entry.stepName = next;
        dynamicHelps.push_back(std::move(entry));
        levelTime = kStepLevelTime;
    };
    const auto pressOn = [this](CCell* cell) {
        CCellManager* cells = GetCellManager();
        if (!cells || !cell)
            return;
        const auto [centreX, centreY] = cell->GetCentre();
        cells->HandleMouseDown(
            static_cast<int>(centreX * gScreenScale), static_cast<int>(centreY * gScreenScale), CLICK_LEFT);
    };
    if (stepName == "start_oxygen_help") {
        append(3, "images/help/help", "oxygen", "start_sample_move");
    } else if (stepName == "start_sample_move") {
        append(19, "images/help/help_no_button", "sample_move", "sample_move_step_2");
    } else if (stepName == "sample_move_step_2") {
        pressOn(sampleMoveFirst);
        append(20, "images/help/help_no_button", "sample_move_step_2", "sample_move_step_2_end");
    } else if (stepName == "sample_move_step_2_end") {
        pressOn(sampleMoveSecond);
        mouseLocked = false;
    }
}
