// Screen previews composed from the built data.
#include "tools/datagen/ScreenPreview.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageFont.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"

#include <map>
#include <memory>

namespace datagen {

namespace {

// Draws one mock-up screen into its own off-screen image. Callers mostly give positions in a 1024
// x 768 design space and the methods multiply by s; width and height are already in target pixels.
// Pictures and fonts are loaded on first use and kept for the life of the object.
class Screen {
public:
    Screen(const std::string& data, float scale)
        : data(data)
        , s(scale)
        , width(static_cast<int>(1024 * scale))
        , height(static_cast<int>(768 * scale))
    {
        target.SetSize(width, height);
        g = std::make_unique<Graphics>(&target);
    }

    // Returns null when the picture can't be loaded. The cache owns the result, so callers must
    // not delete it or keep it longer than this Screen.
    MemoryImage* Picture(const std::string& path)
    {
        // The lookup adds an empty slot for a new path. A failed load leaves that slot empty, so
        // the next call for the same path tries to load it again.
        auto& slot = pictures[path];
        if (!slot) {
            std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage(data + "/" + path, true));
            if (!picture)
                return nullptr;
            slot = std::make_unique<MemoryImage>(nullptr);
            slot->SetPixels(picture->GetBits(), picture->GetWidth(), picture->GetHeight(), true);
        }
        return slot.get();
    }

    // The scale is set once, when the font is created, so the layout code treats measured widths
    // and ascents as target pixels, unlike picture sizes, which are in design units.
    ImageFont* Font(const std::string& stem)
    {
        auto& slot = fonts[stem];
        if (!slot) {
            slot = std::make_unique<ImageFont>(static_cast<GraphicsApp*>(nullptr), data + "/fonts/" + stem + ".txt");
            slot->SetScale(s);
        }
        return slot.get();
    }

    // A picture at design position (x, y) with its own size, all scaled.
    void Draw(const std::string& path, float x, float y, int cel = -1, int cels = 1)
    {
        MemoryImage* p = Picture(path);
        if (!p)
            return;
        // A strip holds its cels side by side at equal width: 240 pixels with 4 cels gives 60
        // each, and cel 2 is read from x = 120. A negative cel draws the whole picture.
        const int w = p->GetWidth() / cels;
        if (cel < 0)
            g->DrawImageScaled(p, static_cast<int>(x * s), static_cast<int>(y * s), static_cast<int>(w * s),
                static_cast<int>(p->GetHeight() * s));
        else
            g->DrawImagePartScaled(p,
                Rect(static_cast<int>(x * s), static_cast<int>(y * s), static_cast<int>(w * s),
                    static_cast<int>(p->GetHeight() * s)),
                Rect(w * cel, 0, w, p->GetHeight()));
    }

    // A picture that can't be loaded counts as 0 wide, in step with Draw, which skips it.
    int Width(const std::string& path) { return Picture(path) ? Picture(path)->GetWidth() : 0; }
    int Height(const std::string& path) { return Picture(path) ? Picture(path)->GetHeight() : 0; }

    // Text with its baseline at design y; centred on design x when asked.
    void Text(const std::string& font, const std::u16string& text, float x, float y, const Color& colour,
        bool centred = false)
    {
        ImageFont* f = Font(font);
        g->SetFont(f);
        g->SetColor(colour);
        // Only x is scaled here, because the measured width already is. At scale 0.5, x = 170
        // becomes 85, and a text 60 pixels wide starts at 55.
        const int px = static_cast<int>(x * s) - (centred ? f->MeasureString(text) / 2 : 0);
        g->DrawText(text, px, static_cast<int>(y * s));
    }

    // The tip box of a given pixel width at design (x, y).
    void TipBox(int pixelWidth, float x, float y)
    {
        const int lw = Width("images/widgets/tips_back_left"), cw = Width("images/widgets/tips_back_center");
        const int rw = Width("images/widgets/tips_back_right");
        // The asked width is in target pixels while the pieces are in design units, hence the
        // factors of s. With s = 0.5, end pieces of 20, a centre piece of 10 and a width of 223,
        // this gives (223 - 10 - 10) / 5 = 40.6, rounded up to 41 centre pieces. A width smaller
        // than the two ends gives no centre piece.
        const float pieces = (pixelWidth - lw * s - rw * s) / (s * cw);
        int n = static_cast<int>(pieces);
        if (pieces > n)
            ++n;
        Draw("images/widgets/tips_back_left", x, y);
        float cursor = x + lw;
        for (int i = 0; i < n; ++i, cursor += cw)
            Draw("images/widgets/tips_back_center", cursor, y);
        Draw("images/widgets/tips_back_right", cursor, y);
    }

    // Tints everything drawn so far, so it has to come after the background and before whatever
    // should stay bright.
    void Dim(int alpha)
    {
        g->SetColor(Color(2, 12, 24, alpha));
        g->FillRect(0, 0, width, height);
    }

    std::string data;
    float s;
    int width, height;
    MemoryImage target { nullptr };
    // Draws into target, so it is declared after it and is therefore destroyed first.
    std::unique_ptr<Graphics> g;
    std::map<std::string, std::unique_ptr<MemoryImage>> pictures;
    std::map<std::string, std::unique_ptr<ImageFont>> fonts;
};

const Color kMenuText(10, 52, 82);
const Color kHover(0, 50, 255);

void MainMenu(Screen& screen, bool withDialog)
{
    screen.Draw("images/menu/background", 0, 0);
    screen.Draw("images/menu/title", 352, 2);
    screen.Draw("images/menu/coral", 690, 500);
    screen.Draw("images/cells/yellow_tang", 230, 330, 1, 4);
    screen.Draw("images/cells/yellow", 520, 420, 2, 4);
    screen.Draw("images/cells/rak", 380, 610, 0, 4);
    screen.Draw("images/menu/kelp", -20, 340);
    const std::string face = "images/menu/profiles_button";
    screen.Draw(face, 170 - screen.Width(face) / 2, 10);
    screen.Text("main_menu", u"Hello, Diver", 170, 65, kMenuText, true);
    screen.Text("main_menu_small", u"Change player", 170, 120, kMenuText, true);
    screen.Draw("images/menu/podloshka", 750, 60);
    const char16_t* labels[] = { u"Play", u"Competitions", u"Options", u"Exit" };
    const float ys[] = { 66, 145, 223, 302 };
    for (int i = 0; i < 4; ++i) {
        const std::string button = i == 1 ? "images/buttons/mainmenu_button_over" : "images/buttons/mainmenu_button";
        screen.Draw(button, 755, ys[i]);
        ImageFont* font = screen.Font("main_menu");
        // The ascent is divided by the scale to bring it back to design units. With a button 80
        // high and an ascent of 20 pixels at scale 0.5, the baseline lies (80 + 40) / 2 - 4 = 56
        // below the button's top.
        const float baseline = ys[i] + (screen.Height(button) + font->GetAscent() / screen.s) / 2 - 4;
        screen.Text(
            "main_menu", labels[i], 755 + screen.Width(button) / 2.0f, baseline, i == 1 ? kHover : kMenuText, true);
    }
    const std::u16string legal = u"\u00A9 2026 Cobaltwhisk. Reefcast: original art, music and texts.";
    const int textWidth = screen.Font("hints")->MeasureString(legal);
    // This x is in target pixels. TipBox needs it divided by the scale, while the text is drawn
    // directly through g, since Text would scale it a second time. The box is 20 pixels wider than
    // the text and starts 10 to its left, whatever the scale.
    const int x = screen.width / 2 - textWidth / 2;
    screen.TipBox(textWidth + 20, x / screen.s - 10 / screen.s, 731);
    screen.g->SetFont(screen.Font("hints"));
    screen.g->SetColor(Color(0, 0, 0));
    screen.g->DrawText(legal, x, static_cast<int>(748 * screen.s));
    if (withDialog) {
        const std::string picture = "images/dialogs/create_user";
        const float w = static_cast<float>(screen.Width(picture));
        // Centred across the 1024 design width, with its top edge at half the height. The buttons
        // are placed back from the right edge, so they follow the picture's width.
        const float left = 512 - w / 2, top = 384;
        screen.Draw(picture, left, top);
        screen.Draw("images/buttons/dialog_ok_disabled", left + w - 61, top + 10);
        screen.Draw("images/buttons/dialog_cancel_disabled", left + w - 101, top + 23);
        screen.Text("dialogs", u"Diver", left + 34, top + 106, Color(0, 0, 0));
        screen.Text("dialogs", u"Type your name above.", 512, top + 170, Color(0, 0, 0), true);
        screen.Text("dialogs", u"That name is taken.", 512, top + 200, Color(0, 0, 0), true);
    }
}

void LoadScreen(Screen& screen)
{
    screen.Draw("images/menu/loadscreenBackground", 0, 0);
    const int x = 512 - screen.Width("images/menu/loadProgres") / 2;
    screen.Draw("images/menu/loadProgres", x, 650);
    MemoryImage* full = screen.Picture("images/menu/loadProgresFull");
    // Shows the bar half full: the left half of the full bar covers the same part of the empty
    // one, and using one width for source and destination keeps it from stretching.
    const int w = full->GetWidth() / 2;
    screen.g->DrawImagePartScaled(full,
        Rect(static_cast<int>(x * screen.s), static_cast<int>(650 * screen.s), static_cast<int>(w * screen.s),
            static_cast<int>(full->GetHeight() * screen.s)),
        Rect(0, 0, w, full->GetHeight()));
}

void BoardDialogs(Screen& screen)
{
    screen.Draw("images/menu/background", 0, 0);
    screen.Dim(120);
    // The exit dialog, with the OK button's tooltip showing.
    const std::string exit = "images/dialogs/exit_dialog";
    float w = static_cast<float>(screen.Width(exit)), h = static_cast<float>(screen.Height(exit));
    float left = 80, top = 120;
    screen.Draw(exit, left, top);
    screen.Draw("images/buttons/dialog_ok_over", left + w - 61, top + 10);
    screen.Draw("images/buttons/dialog_cancel", left + w - 101, top + 23);
    screen.Text("dialogs", u"Leave this level?", left + w / 2, top + h / 2 + 20, Color(0, 0, 0), true);
    const std::u16string tip = u"Leave the level";
    // The box is placed from the OK button's corner, 20 to the right and 46 down. The text below
    // repeats that sum with its own inset, so the two must be moved together.
    screen.TipBox(screen.Font("hints")->MeasureString(tip) + 20, left + w - 61 + 20, top + 10 + 46);
    screen.Text("hints", tip, left + w - 61 + 35, top + 10 + 46 + 19, Color(0, 0, 0));
    // The lose dialog.
    const std::string lose = "images/dialogs/lose_dialog";
    w = static_cast<float>(screen.Width(lose));
    h = static_cast<float>(screen.Height(lose));
    left = 540;
    top = 120;
    screen.Draw(lose, left, top);
    const int bw = screen.Width("images/buttons/dialog_ok");
    screen.Draw("images/buttons/dialog_ok", left + w / 2 - bw / 2, top + h - 70);
    screen.Text("dialogs", u"You ran out of air!", left + 30, top + h / 2 - 14, Color(0, 0, 0));
    screen.Text("dialogs", u"Try this level once more.", left + 30, top + h / 2 + 8, Color(0, 0, 0));
    // The close-application dialog.
    w = static_cast<float>(screen.Width(exit));
    left = 300;
    top = 420;
    screen.Draw(exit, left, top);
    screen.Draw("images/buttons/dialog_ok", left + w - 61, top + 10);
    screen.Draw("images/buttons/dialog_cancel_over", left + w - 101, top + 23);
    screen.Text("dialogs", u"Quit the game now? The progress in this", left + 25, top + 145, Color(0, 0, 0));
    screen.Text("dialogs", u"level will be lost.", left + 25, top + 170, Color(0, 0, 0));
}

} // namespace

bool WriteScreenPreview(const std::string& dataFolder, const std::string& path, float scale)
{
    // Must be worked out just as Screen does it, or the four tiles would not meet exactly on the
    // sheet.
    const int w = static_cast<int>(1024 * scale), h = static_cast<int>(768 * scale);
    MemoryImage sheet(nullptr);
    sheet.SetSize(w * 2, h * 2);
    Graphics g(&sheet);
    for (int i = 0; i < 4; ++i) {
        Screen screen(dataFolder, scale);
        if (i < 2)
            MainMenu(screen, i == 1);
        else if (i == 2)
            LoadScreen(screen);
        else
            BoardDialogs(screen);
        // Fills the sheet row by row: the plain menu and the menu with its dialog on top, the load
        // screen and the board dialogs below. For i = 3 the tile goes to (w, h).
        g.DrawImage(&screen.target, (i % 2) * w, (i / 2) * h);
    }
    ImageLib::Image picture;
    picture.width = w * 2;
    picture.height = h * 2;
    // The pixels are only lent to picture for the write. The pointer is cleared before picture
    // goes out of scope, so its destructor never sees the sheet's buffer.
    picture.bits = sheet.GetPixels();
    const bool written = ImageLib::WritePNGImage(path, picture);
    picture.bits = nullptr;
    return written;
}

} // namespace datagen
