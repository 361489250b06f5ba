// The widget gallery: the framework application with a panel of the toolkit's
// controls (buttons, a check box, a slider, an edit field, a list with its scroll
// bar) and, after the first update, a modal Yes/No dialog whose answer the
// program prints when it is clicked. Options: -seconds=N ends the run after N
// seconds; -nodialog leaves the controls free to play with.
#include "framework/core/PakInterface.h"
#include "framework/core/VelaAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/SysFont.h"
#include "framework/platform/CommandLine.h"
#include "framework/platform/Platform.h"
#include "framework/platform/ProcessDevice3D.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/Checkbox.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/EditWidget.h"
#include "framework/widgets/ListWidget.h"
#include "framework/widgets/ScrollbarWidget.h"
#include "framework/widgets/Slider.h"
#include "framework/widgets/WidgetManager.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The backdrop: a sea-blue gradient with a title.
class Backdrop : public Widget {
public:
    void Paint(Graphics* g) override
    {
        for (int y = 0; y < height; y += 4) {
            g->SetColor(Color(10, 40 + y * 60 / height, 90 + y * 80 / height));
            g->FillRect(0, y, width, 4);
        }
        if (!font)
            font = std::make_unique<SysFont>("Arial Unicode MS", 16, true);
        g->SetFont(font.get());
        g->SetColor(Color(255, 255, 255));
        DrawCenteredText(g, 40, u"Reefcast widget gallery");
    }
    std::unique_ptr<Font> font;
};

class GalleryApp : public VelaAppBase {
public:
    void HandleCommandOption(const std::string& name, const std::string& value) override
    {
        if (name == "-seconds")
            seconds = std::atoi(value.c_str());
        else if (name == "-nodialog")
            withDialog = false;
        else if (name == "-3d")
            test3D = autoEnable3D = true; // drawn through the 3-D device when its test passes
        else
            VelaAppBase::HandleCommandOption(name, value);
    }

    void UpdateOneFrame() override
    {
        VelaAppBase::UpdateOneFrame();
        ++updates;
        if (seconds > 0 && updates >= seconds * 100)
            RequestShutdown();
        if (updates == 1 && withDialog) {
            Dialog* dialog = ShowDialog(
                4, true, u"Leave the reef?", u"The fish will miss you. Are you sure?", u"", BUTTONS_YES_NO);
            int answer = dialog->WaitForResult(true);
            std::printf("dialog answer: %d\n", answer);
            std::fflush(stdout);
        }
    }

    void OnButtonClick(int id) override { std::printf("button %d clicked\n", id); }

    int seconds = 0;
    int updates = 0;
    bool withDialog = true;
};

} // namespace

int main(int argc, char** argv)
{
    // Started again by itself to hold the hardware test's OpenGL: only that.
    if (platform::Serve3DDeviceWhenAsked())
        return 0;
    new PakInterface();
    platform::SetCommandLineArguments(argc, argv);
    std::string error;
    if (!platform::StartPlatform(error)) {
        std::fprintf(stderr, "widgetgallery: %s\n", error.c_str());
        return 1;
    }
    auto* app = new GalleryApp();
    app->companyName = "Cobaltwhisk";
    app->productName = "Widget_gallery";
    app->title = u"Reefcast widget gallery";
    app->width = 800;
    app->height = 600;
    app->colorDepth = 32;
    app->singleInstance = false;
    app->StartUp();
    std::printf("3-D drawing: %s\n", app->Is3DAccelerated() ? "on" : "off");
    std::fflush(stdout);

    Backdrop backdrop;
    backdrop.SetBounds(0, 0, app->width, app->height);
    ButtonWidget play(1, app), quit(2, app);
    play.label = u"Play";
    quit.label = u"Quit";
    play.SetBounds(40, 80, 120, 28);
    quit.SetBounds(40, 120, 120, 28);
    Checkbox sound(nullptr, nullptr, 3, nullptr);
    sound.SetBounds(40, 170, 16, 16);
    sound.SetChecked(true, false);
    Slider volume(nullptr, nullptr, 4, nullptr);
    volume.SetBounds(40, 200, 200, 16);
    EditWidget name(5, nullptr);
    name.SetBounds(40, 240, 200, 24);
    name.SetText(u"Coral_Queen", true);
    SysFont listFont("Arial Unicode MS", 12);
    ListWidget list(6, &listFont, nullptr);
    ScrollbarWidget bar(7, &list);
    list.scrollbar = &bar;
    list.SetColor(2, Color(255, 255, 255));
    list.SetBounds(560, 80, 180, 160);
    bar.ResizeScrollbar(740, 80, 16, 160);
    for (const char16_t* fish : { u"Angelfish", u"Barracuda", u"Clownfish", u"Damselfish", u"Eel", u"Flounder",
             u"Grouper", u"Hogfish", u"Ide", u"Jack", u"Kingfish" })
        list.AddLine(fish, true);
    list.SetSelection(2);
    for (Widget* widget : std::vector<Widget*> { &backdrop, &play, &quit, &sound, &volume, &name, &list, &bar })
        app->widgetManager->AddChild(widget);
    app->widgetManager->SetFocus(&name);

    app->RunApplication();

    app->widgetManager->RemoveAllChildren(false, false);
    delete app;
    platform::StopPlatform();
    return 0;
}
