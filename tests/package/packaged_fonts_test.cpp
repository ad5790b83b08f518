// The fonts of the package's "NFonts" folder: every name the program looks up is there, and
// text solids and editor texts in Chinese, Korean and Thai come out with shapes.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <opencv2/core.hpp>

#include <filesystem>
#include <string>

#include "common/text_conversions.h"
#include "geometry/stl_model.h"
#include "model/generators/i_generator.h"
#include "model/t_model.h"
#include "platform/bundle.h"
#include "relief_editor/cg_draw_view.h"
#include "view/font_table.h"

namespace {

namespace fs = std::filesystem;

const fs::path kResources = ZQ_TEST_PACKAGE_RESOURCES;

class PackageResources : public ::testing::Test {
protected:
    void SetUp() override { platform::SetResourceFolder(kResources.string()); }
    // Besides the folder, the font table is emptied here, because the tests that call
    // RefillFontTable leave their entries in shared state.
    void TearDown() override {
        platform::SetResourceFolder("");
        SetFontTable({});
    }
};

// FreeType's glyph index of every character of `text` in the font file; false when one has none.
bool FontCovers(const fs::path& font, const std::wstring& text, std::wstring& missing) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    // A font that does not open makes the result false while `missing` stays empty, so a failure
    // message that lists no characters points to the file and not to its glyphs.
    bool opened = FT_New_Face(library, font.c_str(), 0, &face) == 0;
    bool all = opened;
    if (opened) {
        // Glyph index 0 is FreeType's mark for a character the font does not have. The loop goes
        // on after a miss, so the message lists the missing characters together; spaces are
        // skipped and need no glyph.
        for (wchar_t c : text)
            if (c != L' ' && FT_Get_Char_Index(face, static_cast<FT_ULong>(c)) == 0) {
                missing += c;
                all = false;
            }
        // The face belongs to the library and is released first; a face that failed to open has
        // nothing to release.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return all;
}

// One font file with a sample of the scripts it must cover. The text mixes Latin letters, digits
// and punctuation with the local script, as a label does.
struct FontCase {
    const char* file;  // under NFonts
    const wchar_t* text;
};

class LookedUpFonts : public PackageResources, public ::testing::WithParamInterface<FontCase> {};

// The label sets, the text solid's fonts: each opens and has the glyphs of its languages.
TEST_P(LookedUpFonts, TheFileIsThereAndCoversItsLanguages) {
    const fs::path font = kResources / "NFonts" / GetParam().file;
    ASSERT_TRUE(fs::is_regular_file(font)) << font;
    std::wstring missing;
    EXPECT_TRUE(FontCovers(font, GetParam().text, missing))
        << GetParam().file << " lacks " << WStringToString(missing);
}

INSTANTIATE_TEST_SUITE_P(Names, LookedUpFonts,
                         ::testing::Values(FontCase{"Monaco_Yahei.ttf",
                                                    L"X: 12.50 mm 中文 繁體 日本語 Größe français Русский"},
                                           FontCase{"Malgun Gothic.ttf", L"X: 12.50 mm 한국어"},
                                           FontCase{"Courier MonoThai.ttf", L"X: 12.50 mm ภาษาไทย"},
                                           FontCase{"\u82f9\u65b9.ttf", L"ABC 中文 한국어"},
                                           FontCase{"DejaVu Sans.ttf", L"ABC Größe Русский"}));

// Every font has its licence beside it.
TEST_F(PackageResources, EveryFontHasItsLicenceBesideIt) {
    // The two counts are checked separately. Five or more fonts share exactly three licence files,
    // so one licence may serve several fonts, and adding another licence file means changing the
    // number below.
    int fonts = 0, licences = 0;
    for (const auto& entry : fs::directory_iterator(kResources / "NFonts")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".ttf") ++fonts;
        if (name.find(".copyright") != std::string::npos) {
            ++licences;
            // More than 100 bytes are wanted, so that an empty or token file does not pass as a
            // licence.
            EXPECT_GT(fs::file_size(entry.path()), 100u) << name;
        }
    }
    EXPECT_GE(fonts, 5);
    EXPECT_EQ(licences, 3) << "WenQuanYi, TLWG and DejaVu";
}

struct TextCase {
    const wchar_t* text;
    const char* font;  // a font-table name; empty: the solid's own fallback
};

class TextSolids : public PackageResources, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextSolids, GiveAMesh) {
    // The table is filled after SetUp has chosen the resource folder, and before the lookup by
    // name below.
    RefillFontTable();
    std::wstring parameter = GetParam().text;
    // The solid takes its text and font in one string, split by a semicolon. With a named font the
    // table's value follows, giving "text;value"; with an empty name the string ends at the
    // semicolon and the solid picks the font itself.
    parameter += L";";
    if (*GetParam().font != '\0') {
        // Working on one local table keeps the iterator from find and the end it is compared with
        // in the same map.
        const FontTableMap table = GetFontTable();
        const auto found = table.find(StringToWString(GetParam().font));
        // This must stop the test, as the next use reads through the iterator.
        ASSERT_NE(found, table.end()) << GetParam().font;
        parameter += found->second;
    }
    TModel model;
    model.m_nPrimitiveType = kPrimitiveText;
    ASSERT_TRUE(model.CreatePrimitive(kPrimitiveText, parameter.c_str()));
    ASSERT_NE(model.m_pMesh, nullptr);
    // Every letter has its outline (the box of a missing glyph is 32 facets).
    EXPECT_GT(model.m_pMesh->GetFacetCount(), 200) << WStringToString(GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Languages, TextSolids,
                         ::testing::Values(TextCase{L"中文", "Monaco_Yahei"},
                                           TextCase{L"한국어", "Malgun Gothic"},
                                           TextCase{L"ภาษาไทย", "Courier MonoThai"},
                                           // No font: the package's Thai font, then its own CJK one.
                                           TextCase{L"ภาษาไทย", ""}, TextCase{L"中文", ""},
                                           TextCase{L"한국어", ""}));

class EditorTexts : public PackageResources, public ::testing::WithParamInterface<TextCase> {};

TEST_P(EditorTexts, DrawIntoTheMask) {
    RefillFontTable();
    CanvasHost host;
    CGDrawView view{{{0, 0}, {200, 100}}, host};
    CGDrawTypedef text;
    text.m_drawNameType = 206;
    // Here the view gets the table's name for the font and resolves it itself, unlike the text
    // solid above, which is handed the value found under that name.
    text.Font_Name = GetParam().font;
    text.Font_Info = WStringToString(GetParam().text);
    text.Font_Color = {0, 0, 0, 1};
    text.Font_Size = 30;
    text.Font_frame = {{10, 20}, {180, 40}};
    view.DrawPenArray.push_back(text);
    // The mask asked for is 400 by 200, twice the view's 200 by 100 in both directions, so the
    // text is not drawn at the view's own size.
    const cv::Mat mask = view.MapCallBack_Dr_IplImageWithDrawPenArray(view.DrawPenArray, cv::Size(400, 200));
    // The text colour is black, so a pixel whose first channel is below 128 counts as ink. Reading
    // through Vec3b requires a mask of three 8-bit channels.
    int inked = 0;
    for (int y = 0; y < mask.rows; ++y)
        for (int x = 0; x < mask.cols; ++x) inked += mask.at<cv::Vec3b>(y, x)[0] < 128 ? 1 : 0;
    // More than 150 of the 80000 pixels have to be dark, so a blank mask fails for any of the
    // fonts.
    EXPECT_GT(inked, 150) << GetParam().font;
}

INSTANTIATE_TEST_SUITE_P(Languages, EditorTexts,
                         ::testing::Values(TextCase{L"中文", "Monaco_Yahei"},
                                           TextCase{L"한국어", "Malgun Gothic"},
                                           TextCase{L"ภาษาไทย", "Courier MonoThai"}));

}  // namespace
