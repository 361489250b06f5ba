// The dialog map (dialogs by id, made, shown, removed with their modal layers),
// the dialog button events, and the platform popups with the screen-saver log.
#include "framework/core/VelaAppBase.h"

#include "framework/core/ProcessObjects.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/SysFont.h"
#include "framework/platform/Clock.h"
#include "framework/platform/Files.h"
#include "framework/platform/Platform.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>
#include <ctime>

// Keeps the application's dialogs by id and puts up the platform's own message boxes. ShowDialog
// makes a dialog here and passes it to AddDialog, which enters it in the map, the list and the
// widget manager; RemoveDialog undoes those steps and leaves deletion for later. An id names at
// most one dialog, since adding kills the earlier holder. Message boxes move to the main thread,
// turn into log lines in screen-saver mode, and otherwise run between BeginSystemDialog and
// EndSystemDialog, which must stay paired.
Dialog* VelaAppBase::MakeDialog(int id, bool modal, const std::u16string& header, const std::u16string& lines,
    const std::u16string& footer, int buttonMode)
{
    return new Dialog(nullptr, nullptr, id, modal, header, lines, footer, buttonMode);
}

Dialog* VelaAppBase::ShowDialog(int id, bool modal, const std::u16string& header, const std::u16string& lines,
    const std::u16string& footer, int buttonMode)
{
    // Takes the old dialog with this id away before the new one is built. The call inside
    // AddDialog then finds nothing, but it is still needed for callers that add a dialog directly.
    KillDialog(id);
    Dialog* dialog = MakeDialog(id, modal, header, lines, footer, buttonMode);
    AddDialog(id, dialog);
    return dialog;
}

Dialog* VelaAppBase::GetDialog(int id)
{
    auto found = dialogMap.find(id);
    return found == dialogMap.end() ? nullptr : found->second;
}

void VelaAppBase::AddDialogObject(Dialog* dialog)
{
    AddDialog(dialog->dialogId, dialog);
}

// The dialog must not already be registered under this id, because the kill below would queue that
// same object for deletion.
void VelaAppBase::AddDialog(int id, Dialog* dialog)
{
    KillDialog(id);
    // A width of zero means no size was set. The dialog then gets half the application's width,
    // centred, with its top a fifth of the way down: in 800 x 600 it is 400 wide at x = 200, y =
    // 120. Bounds set by the caller are kept.
    if (dialog->width == 0) {
        int dialogWidth = width / 2;
        int dialogHeight = dialog->GetPreferredHeight(dialogWidth);
        dialog->SetBounds((width - dialogWidth) / 2, height / 5, dialogWidth, dialogHeight);
    }
    dialogMap[id] = dialog;
    dialogList.push_back(dialog);
    if (widgetManager)
        widgetManager->AddChild(dialog);
    if (dialog->IsModal()) {
        if (widgetManager)
            widgetManager->PushModalLayer(dialog);
        OnModalDialogOpened();
    }
}

bool VelaAppBase::KillDialogObject(Dialog* dialog)
{
    // Goes by the id and not the pointer: whichever dialog holds that id now is removed.
    return KillDialog(dialog->dialogId);
}

bool VelaAppBase::KillDialog(int id)
{
    return RemoveDialog(id, true, true);
}

// Returns false for an unknown id, so killing twice does no harm.
bool VelaAppBase::RemoveDialog(int id, bool removeWidget, bool deleteDialog)
{
    auto found = dialogMap.find(id);
    if (found == dialogMap.end())
        return false;
    Dialog* dialog = found->second;
    // Both records go before the widget and modal steps, so code run by those steps no longer
    // finds the dialog by its id.
    dialogList.remove(dialog);
    dialogMap.erase(found);
    // Deletion implies removal from the widget manager even when removeWidget is false; otherwise
    // the manager would keep a child that is about to be freed.
    if ((removeWidget || deleteDialog) && widgetManager)
        widgetManager->RemoveChild(dialog);
    if (dialog->IsModal()) {
        OnModalDialogClosed();
        if (widgetManager)
            widgetManager->PopModalLayer(dialog);
    }
    // Deleted only once the step that closed it has returned.
    if (deleteDialog)
        DeferWidgetDelete(dialog);
    return true;
}

void VelaAppBase::BeginSystemDialog()
{
    // Only full screen with a display needs the flag; in a window the box can simply appear on
    // top.
    if (!windowedNow && ddInterface) {
        // The display hands the screen to the desktop for the box.
        systemDialogActive = true;
    }
}

void VelaAppBase::EndSystemDialog()
{
    if (!windowedNow)
        systemDialogActive = false;
    // Done in window mode too. Keys and mouse buttons let go while the box had the input may never
    // have reported it, so the key states are cleared and held buttons released.
    ResetFrameBacklog();
    ClearKeyStates();
    if (widgetManager && widgetManager->heldButtons) {
        widgetManager->ReleaseCapturedButtons();
        if (platform::IsPlatformStarted())
            platform::GetWindowSystem().ReleaseCapture();
    }
}

int VelaAppBase::ShowMessageBoxWide(const std::u16string& text, const std::u16string& caption, uint32_t type)
{
    // The default answer is set first and stands if the call is not carried out. The lambda holds
    // references to this stack frame, so RunOnMainThread must not return while it can still run.
    if (!OnMainThread()) {
        int answer = platform::DefaultMessageBoxAnswer(type);
        RunOnMainThread([&] { answer = ShowMessageBoxWide(text, caption, type); });
        return answer;
    }
    // No box may cover the screen saver: the text is logged without its caption, and the answer is
    // IDOK whatever buttons were asked for.
    if (screenSaverMode) {
        LogScreenSaverError(WideToNarrow(text));
        return platform::IDOK;
    }
    BeginSystemDialog();
    int answer = platform::DefaultMessageBoxAnswer(type);
    // Before the platform has started there is no window system to ask, so the text goes to
    // standard error and the default answer is returned.
    if (platform::IsPlatformStarted())
        answer = platform::GetDialogs().MessageBox(mainWindow, text, caption, type);
    else
        platform::WriteMessageBoxToStandardError(text, caption);
    EndSystemDialog();
    return answer;
}

int VelaAppBase::ShowMessageBox(const std::string& text, const std::string& caption, uint32_t type)
{
    return ShowMessageBoxWide(NarrowToWide(text), NarrowToWide(caption), type);
}

void VelaAppBase::ShowErrorWide(const std::u16string& text)
{
    if (!OnMainThread()) {
        RunOnMainThread([&] { ShowErrorWide(text); });
        return;
    }
    if (screenSaverMode) {
        LogScreenSaverError(WideToNarrow(text));
        return;
    }
    BeginSystemDialog();
    // During shutdown the text is dropped, but the begin and end steps still run as a pair.
    if (!shutDown) {
        std::u16string caption = GetString("FATAL_ERROR", u"FATAL ERROR");
        if (platform::IsPlatformStarted())
            platform::GetDialogs().MessageBox(mainWindow, text, caption, platform::MB_ICONERROR | platform::MB_OK);
        else
            platform::WriteMessageBoxToStandardError(text, caption);
    }
    EndSystemDialog();
}

void VelaAppBase::ShowError(const std::string& text)
{
    // The narrow caption is the table's text narrowed; both reach the same box.
    ShowErrorWide(NarrowToWide(text));
}

void VelaAppBase::LogScreenSaverError(const std::string& text)
{
    // The first popup of a run replaces the log; later ones append. The flag is
    // cleared before the open, so a failed first open does not truncate later.
    bool first = screenSaverLogFirstWrite;
    screenSaverLogFirstWrite = false;
    // In the game's folder, which others may write in: a link there is not followed.
    std::FILE* file = platform::OpenFile("ScrError.txt", first ? "w" : "a", platform::FileLinks::kReplace);
    if (!file)
        return;
    std::time_t now = std::time(nullptr);
    // This text stays when the local time cannot be found, so the line keeps its form.
    char clock[16] = "00:00:00";
    if (const std::tm* local = std::localtime(&now)) // main thread only
        std::strftime(clock, sizeof clock, "%H:%M:%S", local);
    std::fprintf(file, "%s %s %u\n", text.c_str(), clock, platform::GetClock().Milliseconds());
    std::fclose(file);
}

std::u16string VelaAppBase::GetDialogButtonText(DialogButtonText which)
{
    const ProcessObjects& texts = GetProcessObjects();
    switch (which) {
    case DialogButtonText::Yes:
        return texts.dialogYesLabel;
    case DialogButtonText::No:
        return texts.dialogNoLabel;
    case DialogButtonText::Ok:
        return texts.dialogOkLabel;
    case DialogButtonText::Cancel:
        return texts.dialogCancelLabel;
    }
    // Reached only by a value outside the four cases; the button text is then empty.
    return std::u16string();
}

Font* VelaAppBase::MakeSystemFont(const std::string& faceName, int pointSize, int charSet)
{
    return new SysFont(faceName, this, pointSize, charSet);
}

// False means either that the image is not a DDImage or that its surface could not be locked. Only
// a true result calls for UnlockScreenImage, which ignores other kinds of image.
bool VelaAppBase::LockScreenImage(MemoryImage* image)
{
    auto* surfaceImage = dynamic_cast<DDImage*>(image);
    return surfaceImage && surfaceImage->LockSurface();
}

void VelaAppBase::UnlockScreenImage(MemoryImage* image)
{
    if (auto* surfaceImage = dynamic_cast<DDImage*>(image))
        surfaceImage->UnlockSurface();
}
