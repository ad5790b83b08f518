/*
 * Holds the text renderer to two outside measures: widths that FreeType reports for the same font
 * file, and pixels read back from the GL frame after drawing. The fixture opens the font at one
 * size for each test, and a second face opened directly through FreeType supplies the expected
 * advances and kerning. Drawing tests read the glyph metrics from the renderer after the draw and
 * work out from them which pixels must be lit. The wide-text and code-point calls are made between
 * BeginWindowProjection and EndWindowProjection, while labels and Print are called without them.
 */
#include "view/overlays/text_renderer.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>

#include "gl_fixture.h"
#include "support/temp_data_root.h"

namespace {

using zq::test::GLSuite;
using zq::test::Rgba;

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kPixels = 24;

// FreeType asked directly, as an independent measure: the face at h pixels and 96 dpi.
class FreeTypeFace {
public:
    FreeTypeFace() {
        FT_Init_FreeType(&m_library);
        FT_New_Face(m_library, kFont, 0, &m_face);
        // FreeType takes the size in 1/64 point, so 24 * 64 at 96 dpi makes an em of 24 * 96 / 72
        // = 32 pixels. The expected widths hold only while the renderer uses the same size and
        // resolution.
        FT_Set_Char_Size(m_face, kPixels * 64, kPixels * 64, 96, 96);
    }
    ~FreeTypeFace() {
        // The face goes first: closing the library also destroys the faces it still owns.
        FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    int Advance(wchar_t c, FT_Int32 flags) {
        FT_Load_Char(m_face, static_cast<FT_ULong>(c), flags);
        // Advances are in 1/64 pixel; the shift drops the fraction per glyph, before anything is
        // summed.
        return static_cast<int>(m_face->glyph->advance.x >> 6);
    }
    int Kerning(wchar_t a, wchar_t b) {
        FT_Vector d{0, 0};
        // Kerning is looked up by glyph index, not by character code, hence the two conversions.
        FT_Get_Kerning(m_face, FT_Get_Char_Index(m_face, a), FT_Get_Char_Index(m_face, b), FT_KERNING_DEFAULT,
                       &d);
        return static_cast<int>(d.x >> 6);
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

class TextRendererTest : public GLSuite {
protected:
    void SetUp() override {
        GLSuite::SetUp();
        m_text.Init(kFont, kPixels);
    }
    void TearDown() override { m_text.Release(); }
    GLTextRenderer m_text;
    zq::test::TempDataRoot m_root;
};

TEST_F(TextRendererTest, MeasureMatchesFreeTypeAdvancesAndKerning) {
    FreeTypeFace ft;
    for (const std::wstring text : {L"12.50", L"AVATAR", L"(x: 12  ,  y: -3)", L"Wave"}) {
        int expected = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            // Kerning belongs to a pair, so n characters add n advances but only n - 1 kernings.
            if (i > 0) expected += ft.Kerning(text[i - 1], text[i]);
            expected += ft.Advance(text[i], FT_LOAD_RENDER);
        }
        EXPECT_EQ(m_text.MeasureText(text), expected);
    }
    EXPECT_EQ(m_text.MeasureText(std::string()), 0);
}

TEST_F(TextRendererTest, LabelWidthIsTheSumOfAutohintedAdvances) {
    FreeTypeFace ft;
    int expected = 0;
    // Hinting can change a glyph's advance, so the load flag here differs from the one in the
    // measuring test; no kerning is added either.
    for (wchar_t c : std::wstring(L"12.50")) expected += ft.Advance(c, FT_LOAD_FORCE_AUTOHINT);
    m_text.DrawLabelText("12.50", 100, 50);
    EXPECT_EQ(m_text.LabelWidth(), expected);
    // The widest line so far stays.
    m_text.DrawLabelText("1", 100, 50);
    EXPECT_EQ(m_text.LabelWidth(), expected);
}

// A full block glyph is opaque in its middle: the label draws white there.
TEST_F(TextRendererTest, LabelGlyphsAreWhiteQuadsInWindowPixels) {
    m_text.DrawLabelText("\xe2\x96\xa0", 100, 50);  // U+25A0 black square
    // The metrics are read after the draw because they must describe the square; bearing plus half
    // the size gives its middle.
    const int cx = 100 + m_text.GlyphLeft() + m_text.GlyphWidth() / 2;
    const int cy = 50 + m_text.GlyphBottom() + m_text.GlyphRows() / 2;
    ASSERT_GT(m_text.GlyphWidth(), 6);
    const Rgba inside = PixelAt(cx, cy);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[1], 255);
    EXPECT_EQ(PixelAt(cx, cy + 40)[0], 0);
    // A line feed continues at x0, L + 16 pixels higher (L = the pixel height, or taller glyph).
    ClearFrame(0, 0, 0);
    m_text.DrawLabelText("\xe2\x96\xa0\n\xe2\x96\xa0", 100, 50);
    // With a glyph of 24 rows or fewer the step is 24 + 16 = 40 pixels.
    const int lineStep = std::max(kPixels, m_text.GlyphRows()) + 16;
    EXPECT_EQ(PixelAt(cx, cy)[0], 255);
    EXPECT_EQ(PixelAt(cx, cy + lineStep)[0], 255);
    EXPECT_EQ(PixelAt(cx + m_text.GlyphAdvance(), cy)[0], 0) << "the second square is not beside the first";
}

TEST_F(TextRendererTest, GlyphPastTheLimitIsDrawnAndLogged) {
    testing::internal::CaptureStderr();
    BeginWindowProjection();
    m_text.DrawWideText(L"12345", 10, 20, 30);
    EndWindowProjection();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("error happen here draw: "), std::string::npos) << err;
    EXPECT_EQ(err.find("error happen here draw: 1"), std::string::npos) << "the first glyph fits";
}

TEST_F(TextRendererTest, SpacePastTheLimitWrapsTwelvePixelsHigher) {
    BeginWindowProjection();
    m_text.DrawWideText(L"\x25a0 \x25a0", 100, 50, 5);
    EndWindowProjection();
    const int cx = 100 + m_text.GlyphLeft() + m_text.GlyphWidth() / 2;
    const int cy = 50 + m_text.GlyphBottom() + m_text.GlyphRows() / 2;
    // With 24 rows or fewer this is 36, so two wraps put the second square 72 pixels up.
    const int step = std::max(kPixels, m_text.GlyphRows()) + 12;
    // The first square passes the limit, so the pen wraps after it; the space wraps again.
    EXPECT_EQ(PixelAt(cx, cy)[0], 255);
    EXPECT_EQ(PixelAt(cx, cy + 2 * step)[0], 255);
}

TEST_F(TextRendererTest, DisplayListsAndTheGlyphCache) {
    unsigned list = 0, texture = 0;
    EXPECT_FALSE(m_text.FindCachedGlyph(0x25a0, list, texture));
    BeginWindowProjection();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The translation sets the pen, so the pixel read at (50, 50) lies 10 right of and above the
    // glyph's origin.
    glTranslatef(40, 40, 0);
    m_text.PrintCodePoints({0x25a0, 127, 0x25a0});
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    EndWindowProjection();
    ASSERT_TRUE(m_text.FindCachedGlyph(0x25a0, list, texture));
    unsigned again = 0, againTexture = 0;
    // Another code point must get a list of its own, not the one cached for the first square.
    m_text.CreateCachedGlyph(0x25a1, again, againTexture);
    EXPECT_NE(again, list);
    EXPECT_TRUE(glIsList(m_text.ListBase() + 127));
    EXPECT_EQ(PixelAt(40 + 10, 40 + 10)[0], 255) << "the square drawn from its cached list";
}

TEST_F(TextRendererTest, PrintPutsTheSecondLineHeightOverPointSixThreeLower) {
    glColor3f(1, 1, 1);
    m_text.Print(20, 150, "%s\n%s", "I", "I");
    // Scan the column of the first "I" for lit rows: two runs, one line spacing apart.
    std::vector<int> lit;
    for (int y = 0; y < kHeight; ++y) {
        // The band of 14 columns finds the stem wherever its bearing puts it; the break counts
        // each row once.
        for (int x = 20; x < 34; ++x) {
            if (PixelAt(x, y)[0] > 128) {
                lit.push_back(y);
                break;
            }
        }
    }
    ASSERT_FALSE(lit.empty());
    // Tops of the runs of lit rows, from the top of the frame down.
    std::vector<int> runTops;
    for (size_t i = lit.size(); i-- > 0;) {
        // Walking down, a row starts a run if it is the topmost or more than 2 below the lit row
        // above it. Rows 100-102 and 140-142 give tops 142 and 102.
        if (i + 1 == lit.size() || lit[i + 1] - lit[i] > 2) runTops.push_back(lit[i]);
    }
    ASSERT_EQ(runTops.size(), 2u);
    const int top = runTops[0];
    const int secondTop = runTops[1];
    // 24 / 0.63 is about 38.1 pixels; the tolerance allows for whole-pixel rows.
    EXPECT_NEAR(top - secondTop, kPixels / 0.63f, 1.5f);
}

TEST(TextRendererInit, MissingFontThrows) {
    GLTextRenderer text;
    try {
        text.Init("/nonexistent/font.ttf", 12);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "FT_New_Face failed (there is probably a problem with your font file)");
    }
    // Release must also cope with a renderer whose Init threw.
    text.Release();
}

TEST(SplitTextTest, Rules) {
    // One vector serves all the calls, so each check also sees whatever earlier calls left in it.
    std::vector<std::string> out;
    EXPECT_EQ(SplitText("", ",", out), -1);
    EXPECT_EQ(SplitText("a,b", ",", out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(SplitText("ab", "", out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(SplitText("ab", ",", out), 0);
    EXPECT_EQ(out, std::vector<std::string>{"ab"});
}

TEST_F(TextRendererTest, LabelBoxFillAndOutline) {
    DrawLabelBox(2, 50, 50, 100, 60);
    glFinish();
    // Fill (0.271, 0.318, 0.365) at alpha 0.8 without blending shows at full strength.
    const Rgba centre = PixelAt(100, 80);
    EXPECT_NEAR(centre[0], 69, 2);
    EXPECT_NEAR(centre[1], 81, 2);
    EXPECT_NEAR(centre[2], 93, 2);
    EXPECT_EQ(PixelAt(51, 51)[0], 0) << "the corner is rounded off";
    EXPECT_EQ(PixelAt(200, 80)[2], 0);
}

}  // namespace
