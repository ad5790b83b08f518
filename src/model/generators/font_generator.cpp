/*
 * Turns a line of text into a solid mesh. Generate splits its parameter into text and font path,
 * falls back to the resource font when no path is given, and checks that the font has the needed
 * glyphs. The image engine then delivers triangles through the delegate into a local vector. Only
 * when that vector holds something is the mesh emptied, filled, scaled and moved, so a failure
 * leaves the caller's mesh as it was.
 */
#include "model/generators/font_generator.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cwctype>
#include <exception>
#include <filesystem>

#include "common/text_conversions.h"
#include "geometry/stl_model.h"
#include "glyptor/image_process.h"
#include "platform/bundle.h"

void SufaceFontDelegate::ClearSurfaces(std::vector<Surface>& surfaces) {
    std::vector<Surface>().swap(surfaces);
}

void SufaceFontDelegate::AddSurface(std::vector<Surface>& surfaces, const Surface& surface) {
    surfaces.push_back(surface);
}

void SplitFontParameter(const std::wstring& parameter, std::wstring& text, std::wstring& font) {
    // Searching from the end lets the text itself contain semicolons: "a;b;c.ttf" gives the text
    // "a;b" and the font "c.ttf".
    const size_t split = parameter.rfind(L';');
    if (split == std::wstring::npos) {
        text = parameter;
        font.clear();
    } else {
        text = parameter.substr(0, split);
        font = parameter.substr(split + 1);
    }
}

std::string ResourceFontPath() {
    const std::filesystem::path path =
        std::filesystem::path(platform::ResourceFolder()) / "NFonts" / "Courier MonoThai.ttf";
    // With the error code a failed file test counts as no font instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? path.string() : std::string();
}

bool FontCoversText(const std::string& fontPath, const std::wstring& text) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    // A file that FreeType cannot open counts as not covering, even for an empty text.
    bool covered = FT_New_Face(library, fontPath.c_str(), 0, &face) == 0;
    for (size_t i = 0; covered && i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (std::iswspace(static_cast<wint_t>(c))) continue;
        // Glyph index 0 is FreeType's answer for a character the font does not map; the loop ends
        // at the first one.
        covered = FT_Get_Char_Index(face, static_cast<FT_ULong>(c)) != 0;
    }
    if (face != nullptr) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return covered;
}

namespace {

constexpr double kFontPixels = 250;
constexpr double kSpaceRatio = 0.5;
constexpr double kGapRatio = 0.1;
constexpr double kFourthFontValue = 90;
constexpr double kLetterThickness = 15;

}  // namespace

bool FontGenerator::Generate(const void* sizes, CSTLModel* mesh) {
    std::wstring text, font;
    if (sizes != nullptr)
        SplitFontParameter(static_cast<const wchar_t*>(sizes), text, font);
    else
        text = m_pDefaultText;
    std::string fontPath = WStringToString(font);
    if (fontPath.empty()) {
        fontPath = ResourceFontPath();
        if (fontPath.empty()) return false;
    }

    // Letters the font lacks would come out as boxes: that is no solid of the text, and the
    // caller then tries the package's own font.
    if (fontPath.size() >= 2 && !FontCoversText(fontPath, text)) return false;

    std::vector<Surface> surfaces;
    if (fontPath.size() >= 2 && !text.empty()) {
        SufaceFontDelegate delegate;
        CImageProcess engine;
        // The library throws for a font it cannot open; that is a font without outlines
        // here, so the caller can fall back to the package's font.
        try {
            engine.OpenImage(fontPath.c_str(), text.c_str(), static_cast<int>(text.size()), surfaces,
                             &delegate, kFontPixels, kSpaceRatio, kGapRatio, kFourthFontValue,
                             kLetterThickness);
        } catch (const std::exception&) {
            // Triangles may have arrived before the throw; dropping them keeps half a text from
            // being taken for a result.
            surfaces.clear();
        }
    }
    if (surfaces.empty()) return false;

    mesh->Clear();
    mesh->m_nAnnouncedCount = static_cast<int>(surfaces.size());
    for (const Surface& s : surfaces) {
        STLTriangle t;
        t.m_Corner[0] = CPoint3D(s.p1[0], s.p1[1], s.p1[2]);
        t.m_Corner[1] = CPoint3D(s.p2[0], s.p2[1], s.p2[2]);
        t.m_Corner[2] = CPoint3D(s.p3[0], s.p3[1], s.p3[2]);
        mesh->AddFacet(t);
    }
    std::vector<Surface>().swap(surfaces);

    // translate(0, 0, mn.z - cz) x scale(0.1) x translate(-cx, -cy, -mn.z), in floats.
    const CBoundBox3D box = mesh->m_VertexTree.m_Box;
    const auto cx = static_cast<float>((box.m_ptMin.x + box.m_ptMax.x) / 2);
    const auto cy = static_cast<float>((box.m_ptMin.y + box.m_ptMax.y) / 2);
    const auto cz = static_cast<float>((box.m_ptMin.z + box.m_ptMax.z) / 2);
    const auto minZ = static_cast<float>(box.m_ptMin.z);
    // Stored by columns, with the translation in the last four values. For x from 0 to 500, cx is
    // 250 and the result runs from -25 to 25. The lowest z ends at minZ - cz.
    const float m[16] = {
        0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.1f, 0, -cx * 0.1f, -cy * 0.1f, -minZ * 0.1f + (minZ - cz), 1};
    double matrix[16];
    for (int i = 0; i < 16; ++i) matrix[i] = m[i];
    mesh->Transform(matrix);
    return true;
}
