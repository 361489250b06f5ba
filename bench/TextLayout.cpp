// The word-wrap on texts far longer than their boxes: a help text of 200 "words"
// of 6000 characters without a glyph (U+0001), single spaces between them, in the
// help dialog's text area (235 pixels, the 40 lines a 768-pixel screen shows at 20
// pixels a line), and a lose message of 16 million units of ordinary words in the
// lose dialog's (355 pixels, 40 lines). The font is 10 pixels a character and 0
// for U+0001, measured character by character as a bitmap font is; the counters
// give the characters measured for one layout.
#include "framework/graphics/Font.h"
#include "framework/graphics/TextWrap.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

class BenchFont : public Font {
public:
    int MeasureString(const std::u16string& text) override
    {
        int width = 0;
        for (char16_t ch : text)
            width += MeasureChar(ch);
        return width;
    }
    int MeasureChar(char16_t ch) override
    {
        ++measured;
        return ch == u'\x01' ? 0 : 10;
    }
    Font* Clone() override { return new BenchFont(*this); }

    long measured = 0;
};

const std::u16string& HelpText()
{
    static const std::u16string text = [] {
        std::u16string made;
        for (int i = 0; i < 200; ++i)
            made += std::u16string(6000, u'\x01') + u" ";
        return made;
    }();
    return text;
}

const std::u16string& LoseText()
{
    static const std::u16string text = [] {
        std::u16string made;
        made.reserve(16000020);
        while (made.size() < 16000000)
            made += u"the air runs out ";
        return made;
    }();
    return text;
}

void Run(benchmark::State& state, const std::u16string& text, textwrap::WrapBox box)
{
    BenchFont font;
    size_t lines = 0;
    for (auto _ : state) {
        textwrap::JustifiedText laidOut = textwrap::LayOutJustified(text, &font, box);
        lines = laidOut.lines.size();
        benchmark::DoNotOptimize(laidOut);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["measured/layout"] = static_cast<double>(font.measured) / static_cast<double>(state.iterations());
    state.counters["text units"] = static_cast<double>(text.size());
}

void BM_HelpOfGlyphlessWords(benchmark::State& state)
{
    Run(state, HelpText(), { 235, 40 });
}
BENCHMARK(BM_HelpOfGlyphlessWords)->Unit(benchmark::kMicrosecond);

void BM_LoseMessageOf16Megabytes(benchmark::State& state)
{
    Run(state, LoseText(), { 355, 40 });
}
BENCHMARK(BM_LoseMessageOf16Megabytes)->Unit(benchmark::kMicrosecond);

// The question dialog's and the widgets' tagged rules on the same texts.
void BM_TaggedHelpOfGlyphlessWords(benchmark::State& state)
{
    BenchFont font;
    for (auto _ : state)
        benchmark::DoNotOptimize(textwrap::LayOutTagged(HelpText(), &font, true, { 235, 40 }));
    state.counters["measured/layout"] = static_cast<double>(font.measured) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TaggedHelpOfGlyphlessWords)->Unit(benchmark::kMicrosecond);

void BM_TaggedLoseMessageOf16Megabytes(benchmark::State& state)
{
    BenchFont font;
    for (auto _ : state)
        benchmark::DoNotOptimize(textwrap::LayOutTagged(LoseText(), &font, true, { 355, 40 }));
    state.counters["measured/layout"] = static_cast<double>(font.measured) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TaggedLoseMessageOf16Megabytes)->Unit(benchmark::kMicrosecond);

} // namespace
