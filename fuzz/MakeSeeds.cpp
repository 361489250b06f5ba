// Writes a few small valid files of every format into <folder>/<format>/ as
// starting corpora for the fuzzers: pictures made with the same fixtures as the
// reader tests (the libraries under the PNG, JPEG and JPEG 2000 readers carry no
// coverage instrumentation, so the fuzzers find their way in far sooner from valid
// files), a pak archive, XML documents, a demo file, a font descriptor, a settings
// file, the game's profile file, texts and XML tree, and a resource manifest.
#include "ImageLibFixtures.h"

#include "framework/core/DemoFile.h"
#include "framework/core/PakFormat.h"
#include "game/app/XmlTree.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void WriteSeed(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes)
{
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Ramp(size_t count)
{
    std::vector<uint8_t> samples;
    for (size_t i = 0; i < count; ++i)
        samples.push_back(static_cast<uint8_t>(i * 29 + i / 7));
    return samples;
}

void WriteText(const std::filesystem::path& folder, const std::string& name, const std::string& text)
{
    WriteSeed(folder, name, Bytes(text.begin(), text.end()));
}

Bytes PakArchive(const std::vector<std::pair<std::string, std::string>>& files)
{
    Bytes plain;
    auto put32 = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            plain.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    put32(kPakMagic);
    put32(kPakVersion);
    for (const auto& [name, data] : files) {
        plain.push_back(0);
        plain.push_back(static_cast<uint8_t>(name.size()));
        plain.insert(plain.end(), name.begin(), name.end());
        put32(static_cast<uint32_t>(data.size()));
        put32(0xD53E8000); // a FILETIME in 2001
        put32(0x01C0E1A5);
    }
    plain.push_back(kPakEndOfDirectoryFlag);
    for (const auto& file : files)
        plain.insert(plain.end(), file.second.begin(), file.second.end());
    for (uint8_t& byte : plain)
        byte = ScramblePakByte(byte);
    return plain;
}

void WriteDemoSeed(const std::filesystem::path& folder)
{
    DemoStream stream;
    stream.WriteMouseMoveTo(0, 0, 0, 300, 200);
    stream.WriteMouseButton(0, true, 1);
    stream.WriteSmallMouseMove(2, 5, -3);
    stream.WriteMouseButton(3, false, 1);
    stream.WriteKeyDown(20, 'A');
    stream.WriteChar(20, u'\u263A');
    stream.WriteKeyUp(21, 'A');
    stream.WriteMouseWheel(22, -240);
    stream.WriteRegistryRead(22, true, 4, { 1, 0, 0, 0 });
    stream.WriteFileExists(23, false);
    stream.WriteDisplayMode(23, true, 60);
    stream.WriteCommand(24, DemoCommand::Close);
    std::filesystem::create_directories(folder);
    WriteDemoFile((folder / "seed.dmo").string(), 12345, "1.0", { { "start", 3 } }, 25, stream.Bits());
}

// Text as UTF-16LE bytes, optionally behind a byte-order mark.
Bytes Utf16(const std::u16string& text, bool byteOrderMark)
{
    Bytes bytes;
    if (byteOrderMark)
        bytes = { 0xFF, 0xFE };
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

Bytes Narrow(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];

    WriteSeed(root / "tga", "seed-2x2.tga", MakeTGA(2, 2, { 0xFF000000, 0x80FF0000, 0x4000FF00, 0x000000FF }));

    GifTable table { { 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255 } };
    std::vector<uint8_t> indices;
    for (int i = 0; i < 64; ++i)
        indices.push_back(static_cast<uint8_t>((i / 3) % 4));
    WriteSeed(root / "gif", "seed-87a.gif",
        GifHeader("GIF87a", 8, 8, &table) + GifDescriptor(8, 8, nullptr, false) + GifImageData(indices, 2)
            + Bytes { ';' });
    WriteSeed(root / "gif", "seed-89a-interlaced.gif",
        GifHeader("GIF89a", 8, 8, &table) + GifGraphicControl(true, 1) + GifDescriptor(8, 8, &table, true)
            + GifImageData(indices, 2) + Bytes { ';' });

    PngSpec rgba;
    rgba.width = rgba.height = 4;
    rgba.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba.rows = Ramp(4 * 4 * 4);
    WriteSeed(root / "png", "seed-rgba.png", MakePNG(rgba));
    PngSpec palette;
    palette.width = palette.height = 9;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.bitDepth = 4;
    palette.interlaced = true;
    palette.rows = Ramp(5 * 9);
    palette.palette = Ramp(16 * 3);
    palette.transparency = { 0, 128, 255 };
    WriteSeed(root / "png", "seed-palette-interlaced.png", MakePNG(palette));
    PngSpec grey16;
    grey16.width = grey16.height = 3;
    grey16.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    grey16.bitDepth = 16;
    grey16.rows = Ramp(3 * 3 * 4);
    WriteSeed(root / "png", "seed-grey-alpha-16.png", MakePNG(grey16));

    WriteSeed(root / "jpeg", "seed-rgb.jpg", MakeJPEG(16, 16, 3, Ramp(16 * 16 * 3), 75));
    WriteSeed(root / "jpeg", "seed-grey.jpg", MakeJPEG(8, 8, 1, Ramp(64), 75));
    const Bytes progressive = MakeJPEG(24, 16, 3, Ramp(24 * 16 * 3), 75, true);
    WriteSeed(root / "jpeg", "seed-progressive.jpg", progressive);
    WriteSeed(root / "jpeg", "seed-progressive-grey.jpg", MakeJPEG(16, 16, 1, Ramp(16 * 16), 75, true));
    WriteSeed(root / "jpeg", "seed-repeated-scans.jpg", RepeatFirstJpegScan(progressive, 12));

    WriteSeed(root / "jpeg2000", "seed-rgb.j2k", MakeJPEG2000(8, 8, 3, Ramp(8 * 8 * 3), false));
    // Headers that declare much decoding from a small file: pictures of empty packets
    // in small code blocks, one within the decoder's memory bound and one far past
    // it (run fuzz_jpeg2000 with -rss_limit_mb=1024 so that a way around the bound
    // shows up as a fault).
    WriteSeed(root / "jpeg2000", "seed-empty-512-blocks-4.j2k", MakeEmptyJPEG2000(512, 4, 4, 6));
    WriteSeed(root / "jpeg2000", "seed-empty-4096-blocks-4.j2k", MakeEmptyJPEG2000(4096, 4, 4, 6));
    WriteSeed(root / "jpeg2000", "seed-grey.jp2", MakeJPEG2000(8, 8, 1, Ramp(64), true));
    // Tiles whose headers repeat component styles, the last asking for small code
    // blocks: the check weighs the last alone.
    Bytes tiled = MakeEmptyJPEG2000(1024, 3, 64, 6);
    SetJPEG2000TileSide(tiled, 64);
    Bytes styles;
    for (int component : { 0, 1, 2, 0, 1, 2, 0 }) {
        const Bytes style = JPEG2000ComponentStyle(tiled, static_cast<uint8_t>(component), 5, component == 0 ? 2 : 6);
        styles.insert(styles.end(), style.begin(), style.end());
    }
    WriteSeed(root / "jpeg2000", "seed-repeated-styles.j2k",
        WithJPEG2000Segments(WithJPEG2000Segments(tiled, styles, false), styles, true));

    WriteSeed(root / "pak", "seed.pak",
        PakArchive({ { "DATA\\A.XML", "<a b=\"1\"/>\r\n" }, { "images\\fish.txt", "two\nlines" }, { "EMPTY", "" } }));

    WriteText(root / "xml", "seed-byte.xml",
        "<?xml version=\"1.0\"?>\n<!-- levels -->\n<Levels count=\"2\">\n  <Level name=\"A &amp; B\" "
        "size = 3 />\n  <Level name='x'>text &lt;here&gt;</Level>\n</Levels>\n");
    WriteText(root / "xml", "seed-utf8.xml", "\xEF\xBB\xBF<a x=\"\xC3\xA9\"><b/>\xE2\x98\xBA</a>");
    Bytes utf16 { 0xFF, 0xFE };
    for (char c : std::string("<a k=\"v\">t</a>")) {
        utf16.push_back(static_cast<uint8_t>(c));
        utf16.push_back(0);
    }
    WriteSeed(root / "xml", "seed-utf16.xml", utf16);

    WriteDemoSeed(root / "demo");

    WriteText(root / "descriptor", "seed.txt",
        "# a small font\nDefine Digits (\"0\", \"1\", \"2\");\nSetDefaultPointSize 12;\n"
        "CreateHorzSpanRectList Cells (0, 0, 30, 9) (10, 10);\nCreateLayer Body;\n"
        "LayerSetImageMap Body Digits Cells;\nLayerSetCharWidths Body Digits (9, 10, 11);\n"
        "LayerSetKerningPairs Body (\"01\") (-1);\nLayerSetColorMult Body (1, 0.5, 0, 1);\n"
        "CreateLayerFrom Shade Body;\nLayerSetOffset Shade (1, 1);\nLayerRequireTags Shade (\"bold\");\n");

    WriteText(root / "settings", "seed.ini",
        "; settings\n\n[SOFTWARE\\Maker\\Game]\n\"Volume\"=dword:0000004b\n\"Name\"=\"Sam \\\"the\\\" fish\"\n"
        "\"Blob\"=hex(3):01,ff,7e\n\n[SOFTWARE\\Maker\\Game\\Empty]\n");
    // The game's own text and XML readers.
    WriteSeed(root / "profilefile", "seed-player",
        Utf16(u"active user\nPlayer\nusers info\nname\nPlayer\ncomplete levels\nlevel name\n"
              u"data/configs/level_1.xml\nlevel rank\ngold\ncomplete levels end\nflags\ndisable_tips\n1\n"
              u"flags end\nscores\n120\nmoney\n0\nsound_volume\n0.800000\nmusic_volume\n0.500000\nuser end\n",
            false));
    const std::u16string texts = u"-1 Reef title\r\n25 first\\nsecond\r\n7  word\r\n12\r\n30 \x444\tend\r\n";
    WriteSeed(root / "gametexts", "seed-utf16", Utf16(texts, true));
    WriteSeed(root / "gametexts", "seed-utf8",
        Narrow("\xEF\xBB\xBF-1 Reef title\r\n25 first\\nsecond\r\n30 \xD1\x84\tend\r\n"));
    WriteSeed(root / "xmltree", "seed-level.xml",
        Narrow("<?xml version=\"1.0\"?>\n<Level kind=\"pairs\" a=\"&amp;&lt;&#65;\">text<!-- c -->"
               "<PairsConfig columns=\"4\"><Deep x='1'/></PairsConfig></Level><Extra/>"));
    // Attributes in every quoting the parser takes, up to the bound of one element,
    // and markup that only looks like attributes.
    std::string attributes;
    for (size_t i = 0; i < kMaxXmlTreeAttributes; ++i)
        attributes += " a" + std::to_string(i) + (i % 3 == 0 ? "=\"v\"" : i % 3 == 1 ? "='>'" : "=v");
    WriteSeed(root / "xmltree", "seed-attributes.xml",
        Narrow("<?xml version='1>' encoding=\"x\" other=\"?><Root_Element" + attributes
            + "><Child a=\"1\"b=\"2\"/><![CDATA[<x y=\"1\">]]><!-- <z w=\"1\"/> --></Root_Element>"));
    // Character references that run over what looks like a comment's or a CDATA
    // section's start, with elements after them.
    WriteSeed(root / "xmltree", "seed-references.xml",
        Narrow("<Root_Element v=\"&#x\"><!--x41;\">&#<!--#65;<a b='1'/>--><c d=\"2\"/>&#x<![CDATA[x41;<e/>]]>"
               "</Root_Element>"));

    const std::string manifest = "<?xml version=\"1.0\"?>\n<ResourceManifest>\n<Resources id=\"Menu\">\n"
                                 "<SetDefaults path=\"images\\\" idprefix=\"IMAGE_\"/>\n"
                                 "<Image id=\"FISH\" path=\"fish.png\" cols=\"4\" anim=\"pingpong\" "
                                 "perframedelay=\"5,10,5\" framemap=\"0,1\" alphacolor=\"ff00ff\" nobits=\"\"/>\n"
                                 "<Sound path=\"pop\" volume=\"0.5\" pan=\"-300\"/>\n"
                                 "<Font id=\"HUD\" path=\"!sys:Arial\" size=\"12\" bold=\"\"/>\n"
                                 "<Font id=\"COPY\" path=\"!ref:HUD\" tags=\"a, b\"/>\n"
                                 "<!-- a comment --></Resources>\n</ResourceManifest>\n";
    WriteSeed(root / "manifest", "seed-menu.xml", Bytes(manifest.begin(), manifest.end()));
    return 0;
}
