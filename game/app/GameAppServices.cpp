// The application's services to the game: music tracks, texts by number, the
// image and particle-definition caches, the warm-up, generated images, the
// user's volumes and the two profile dialogs.
#include "game/app/GameApp.h"

#include "framework/audio/MusicInterface.h"
#include "framework/audio/SoundManager.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Files.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/DialogTransitionView.h"
#include "game/app/GameTexts.h"
#include "game/app/ScreenScale.h"

#include <algorithm>

// Gives game screens one place to ask for music, pictures, sounds, volumes and dialogs, and passes
// most requests on to the managers and caches the application holds. Many methods first test
// whether the manager they need exists and answer null, -1 or nothing at all without it. Dialogs
// share one path: a factory builds them, PlaceDialog sizes them, then they are added under an id
// and given the focus. The current track, the image cache and the board pointer are state that
// several calls share, so the order in which they change matters.
std::string GameApp::GetMusicTrackPath(int track)
{
    switch (track) {
    case MUSIC_LEVEL:
        return "music/level_music.ogg";
    case MUSIC_COMPETITION:
        return "music/contests.ogg";
    default:
        return "music/menu_music.ogg";
    }
}

// Cross-fades from the current track to the requested one. Asking for the track already current
// returns at once, so a screen may repeat the request without restarting its music.
void GameApp::SwitchMusic(int track)
{
    if (track == currentMusic)
        return;
    if (musicInterface) {
        // Opened on the loading thread before the screen that plays it, as a
        // rule; a track whose file could not be opened there is not tried again.
        if (!musicInterface->IsMusicLoaded(track)
            && std::find(musicUnopenable.begin(), musicUnopenable.end(), track) == musicUnopenable.end())
            musicInterface->LoadMusic(track, GetMusicTrackPath(track));
        // The old track fades out at twice the rate at which the new one fades in, 0.008 against
        // 0.004. With MUSIC_NONE current there is nothing to fade out.
        musicInterface->FadeInMusic(track, 0, 0.004, true);
        if (currentMusic != MUSIC_NONE)
            musicInterface->FadeOutMusic(currentMusic, true, 0.008);
    }
    // Recorded even without a music interface, so the same request returns early next time.
    currentMusic = track;
}

const std::u16string& GameApp::GetGameText(int id)
{
    return gameTexts->GetText(id);
}

Image* GameApp::GetCachedImage(const std::string& path)
{
    return imageCache.GetCachedImage(path);
}

bool GameApp::LoadImageIntoCache(const std::string& path)
{
    return imageCache.LoadImageIntoCache(path);
}

bool GameApp::PutImageInCache(Image* image, const std::string& path)
{
    return imageCache.PutImageInCache(image, path);
}

bool GameApp::PutGroupImageInCache(Image* image, const std::string& path)
{
    if (!imageCache.PutImageInCache(image, path))
        return false;
    // Noted only after the cache accepts the image, so the list never names a path whose put
    // failed.
    groupMadeImages.push_back(path);
    return true;
}

Image* GameApp::GetMadeImage(const std::string& path)
{
    // Holds is asked first, so a path that was never made gives null instead of a request to the
    // cache for it.
    return imageCache.Holds(path) ? imageCache.GetCachedImage(path) : nullptr;
}

void GameApp::KeepGeneratedImage(MemoryImage* image)
{
    if (image)
        generatedImages.emplace_back(image);
}

// Draws the group's images and then the cached ones once each, with their top left at the window's
// bottom right corner, so that nothing shows on screen.
void GameApp::WarmUpImages(Graphics* g)
{
    if (resourceManager) {
        int count = resourceManager->CountGroupImages(currentGroup);
        for (int i = 0; i < count; ++i)
            if (Image* image = resourceManager->GetImageByIndex(i))
                g->DrawImage(image, width, height);
    }
    imageCache.ForEachImage([&](Image* image) { g->DrawImage(image, width, height); });
}

const CachedParticleDefinition& GameApp::GetParticleDefinition(const std::string& path)
{
    return particleDefinitions.Find(path);
}

void GameApp::PreloadParticleDefinitions()
{
    // The callback lets the preload ask, while it runs, whether long work should stop.
    particleDefinitions.Preload("particles", [this] { return LongWorkShouldStop(); });
    // Set once Preload returns, whether it ran through or was told to stop.
    particlesTaken = true;
}

// While menuFiles is set, a picture not yet in the cache gives null, so callers must cope with
// having none. Otherwise it is taken through held when the caller passes one, or straight from the
// cache.
Image* GameApp::GetMenuPicture(const std::string& path, HeldImages* held)
{
    if (menuFiles && !imageCache.Holds(path))
        return nullptr;
    return held ? held->Hold(path) : GetCachedImage(path);
}

// Without profiles or a current user the volumes stay as they are.
void GameApp::ApplyUserVolumes()
{
    if (!profiles)
        return;
    if (CUserProfile* user = profiles->GetCurrentUser()) {
        VelaAppBase::SetMusicVolume(user->musicVolume);
        VelaAppBase::SetSfxVolume(user->soundVolume);
    }
}

// Centres the dialog across the window; a negative top centres it vertically too, any other value
// is its upper edge. In a 1024 by 768 window, a 400 by 300 image at scale 1.5 gives 600 by 450,
// placed at 212, 159 when top is -1. Without an image the dialog takes half the window each way.
void GameApp::PlaceDialog(Widget* dialog, Image* image, int top)
{
    int w = image ? static_cast<int>(image->GetWidth() * gScreenScale) : width / 2;
    int h = image ? static_cast<int>(image->GetHeight() * gScreenScale) : height / 2;
    dialog->SetBounds(width / 2 - w / 2, top < 0 ? height / 2 - h / 2 : top, w, h);
}

void GameApp::ShowCreateUserDialog()
{
    if (!factory)
        return;
    Image* image = GetResourceImage("IMAGE_CREATE_USER");
    Dialog* dialog = factory->MakeCreateUserDialog(this, image);
    // The upper edge goes on the window's middle line, so the dialog fills part of the lower half.
    PlaceDialog(dialog, image, height / 2);
    AddDialog(DIALOG_CREATE_USER, dialog);
    widgetManager->SetFocus(dialog);
}

void GameApp::ShowDeleteUserDialog(const std::u16string& name)
{
    if (!factory)
        return;
    Image* image = GetResourceImage("IMAGE_EXIT_DIALOG");
    Dialog* dialog = factory->MakeDeleteUserDialog(this, name, image);
    PlaceDialog(dialog, image, height / 2);
    AddDialog(DIALOG_DELETE_USER, dialog);
    widgetManager->SetFocus(dialog);
}

Image* GameApp::GetResourceImage(const std::string& id)
{
    return resourceManager ? resourceManager->GetImage(id).GetImage() : nullptr;
}

Font* GameApp::GetResourceFont(const std::string& id)
{
    return resourceManager ? resourceManager->GetFont(id) : nullptr;
}

int GameApp::GetSoundNumber(const std::string& id)
{
    return resourceManager ? resourceManager->GetSound(id) : -1;
}

CParticleManager* GameApp::GetBoardParticleManager()
{
    return board ? board->GetParticleManager() : nullptr;
}

void GameApp::PlaySound(const std::string& id, int cooldown)
{
    // The cast comes before the division to keep the fraction: a cooldown of 50 is passed as 0.5,
    // where integer division would give 0.
    CSoundPlayer::Instance()->Play(id, static_cast<float>(cooldown) / 100.0f);
}

Image* GameApp::DuplicateImage(Image* image)
{
    return image ? VelaAppBase::DuplicateImage(image) : nullptr;
}

void GameApp::MirrorImage(Image* image)
{
    VelaAppBase::MirrorImage(image);
}

void GameApp::GetMousePosition(int& mouseX, int& mouseY)
{
    mouseX = widgetManager->lastMouseX;
    mouseY = widgetManager->lastMouseY;
}

SoundInstance* GameApp::CreateSoundInstance(const std::string& id)
{
    const int number = GetSoundNumber(id);
    // GetSoundNumber answers -1 without a resource manager, so a negative number must not reach
    // CreateInstance.
    if (number < 0 || !soundManager)
        return nullptr;
    return soundManager->CreateInstance(number);
}

Widget* GameApp::MakeStartComics(const std::string& path, const std::u16string& comicsName)
{
    return factory ? factory->MakeStartComics(this, path, comicsName) : nullptr;
}

// A dialog that is not open, or is not a DialogTransitionView, casts to null and is skipped. Later
// ids in the list draw over earlier ones.
void GameApp::DrawDialogTransitions(Graphics& g)
{
    // The order in which they lie over each other: help, lose, exit, statistics,
    // no moves, close application.
    for (int id : { DIALOG_HELP, DIALOG_LOSE, DIALOG_EXIT, DIALOG_STATS, DIALOG_NO_TURNS, DIALOG_CLOSE_APP })
        if (auto* dialog = dynamic_cast<DialogTransitionView*>(GetDialog(id)))
            dialog->DrawTransition(g);
}

// Looks for the same six dialogs that DrawDialogTransitions draws; the two profile dialogs do not
// count.
bool GameApp::BoardDialogOpen()
{
    for (int id : { DIALOG_HELP, DIALOG_LOSE, DIALOG_EXIT, DIALOG_STATS, DIALOG_NO_TURNS, DIALOG_CLOSE_APP })
        if (GetDialog(id))
            return true;
    return false;
}

// Returns the dialog already open under this id instead of building a second one, and null when
// there is neither a dialog nor a factory.
Widget* GameApp::ShowStatsDialog(CBaseBoard*)
{
    // The dialog hands back to the board it finds as the current one; the board
    // fills the window, so centring on the window centres on the board.
    if (!factory || GetDialog(DIALOG_STATS))
        return GetDialog(DIALOG_STATS);
    Image* image = GetResourceImage("IMAGE_STATSSCREEN");
    Dialog* dialog = factory->MakeStatsDialog(this, image);
    if (!dialog)
        return nullptr;
    PlaceDialog(dialog, image, -1);
    AddDialog(DIALOG_STATS, dialog);
    widgetManager->SetFocus(dialog);
    return dialog;
}

HelpDialogView* GameApp::MakeHelpDialog(Image* image, const std::u16string& text)
{
    return factory ? factory->MakeHelpDialog(this, image, text) : nullptr;
}

// Valid indexes are 0 to 2; anything else, such as 3 or -1, gives 0 instead of reading outside the
// table.
float GameApp::GetComboThreshold(int index)
{
    return index >= 0 && index < 3 ? gCoolThresholds[index] : 0.0f;
}

void GameApp::ShowCustomCursor(Image* image)
{
    // The image goes into cursor slot 0 before that slot is selected, so the change picks up the
    // new picture.
    SetCustomCursorImage(0, image);
    ChangeCursor(0);
}

// Leaves size and position to the caller, since PlaceDialog is not called here. A null dialog is
// ignored.
void GameApp::AddBoardDialog(int id, Dialog* dialog)
{
    if (!dialog)
        return;
    AddDialog(id, dialog);
    widgetManager->SetFocus(dialog);
}

void GameApp::RemoveBoard(CBaseBoard* leaving)
{
    // Only the board this application keeps can leave, and only once: a second
    // request while its delete is pending finds it off the screen already.
    if (!board || board->AsBaseBoard() != leaving || !widgetManager->HasChild(board))
        return;
    widgetManager->RemoveChild(board);
    // The delete is deferred, so a call that came from the board's own code can still return
    // through it.
    DeferWidgetDelete(board);
    // Cleared last, because both calls above need the pointer; from here GetBoardParticleManager
    // answers null.
    board = nullptr;
}
