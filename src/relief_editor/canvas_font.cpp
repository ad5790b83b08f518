/*
 * Finds a font file by name, opens it with FreeType at one size and measures text with that face.
 * Each CanvasFont owns its own library and face, while the Cairo faces it makes reopen the file
 * and can therefore outlive it.
 */
#include "relief_editor/canvas_font.h"

#include "common/text_conversions.h"
#include "view/font_table.h"

#include <cairo-ft.h>

#include <cmath>

std::optional<std::string> CanvasFont::pathForName(const std::string& name) {
    if (name.empty()) return std::nullopt;
    const FontTableMap table = GetFontTable();
    const auto found = table.find(StringToWString(name));
    if (found == table.end()) return std::nullopt;
    return WStringToString(found->second);
}

std::unique_ptr<CanvasFont> CanvasFont::fromTable(const std::string& name, double size) {
    const auto path = pathForName(name);
    // Written as a negation so that a NaN size is refused along with zero and negative ones.
    if (!path || !(size > 0)) return nullptr;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return nullptr;
    FT_Face face = nullptr;
    // FreeType takes the size in 1/64 points, so 12.5 becomes 800; at 72 dpi a point is one pixel,
    // which keeps metrics in view units.
    if (FT_New_Face(library, path->c_str(), 0, &face) != 0 || !FT_IS_SCALABLE(face) ||
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.0)), 72, 72) != 0) {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
        return nullptr;
    }
    return std::unique_ptr<CanvasFont>(new CanvasFont(library, face, *path, size));
}

CanvasFont::CanvasFont(FT_Library library, FT_Face face, std::string path, double size)
    : m_library(library), m_face(face), m_path(std::move(path)), m_size(size) {}

CanvasFont::~CanvasFont() {
    // The face goes first, because closing the library also destroys the faces that belong to it.
    FT_Done_Face(m_face);
    FT_Done_FreeType(m_library);
}

double CanvasFont::scaled(FT_Short units) const {
    // With 2048 units per em and size 24, 1536 units give 18.
    return units * m_size / m_face->units_per_EM;
}
double CanvasFont::ascender() const {
    return scaled(m_face->ascender);
}
double CanvasFont::descender() const {
    return scaled(m_face->descender);
}
double CanvasFont::boundingBoxOriginX() const {
    return scaled(static_cast<FT_Short>(m_face->bbox.xMin));
}

double CanvasFont::textWidth(const std::string& utf8) const {
    double width = 0;
    for (const wchar_t c : StringToWString(utf8)) {
        const FT_UInt index = FT_Get_Char_Index(m_face, static_cast<FT_ULong>(c));
        // The linear advance is 16.16 fixed point, so 786432 adds 12. A character the font lacks
        // has index 0 and counts with the width of the missing-glyph shape; a glyph that fails to
        // load adds nothing.
        if (FT_Load_Glyph(m_face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
            width += m_face->glyph->linearHoriAdvance / 65536.0;
    }
    return width;
}

namespace {

// Cairo keeps faces in caches past any one drawing, so its faces own their FreeType face;
// they share one library, used on the main thread only.
FT_Library CairoFaceLibrary() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

const cairo_user_data_key_t kFaceKey{};

}  // namespace

cairo_font_face_t* CanvasFont::createCairoFace() const {
    FT_Library library = CairoFaceLibrary();
    FT_Face face = nullptr;
    if (!library || FT_New_Face(library, m_path.c_str(), 0, &face) != 0) return nullptr;
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    // Cairo calls the function when it destroys its face, which closes the FreeType face at that
    // moment. If attaching fails, that call won't come, so the face is closed by hand below.
    if (cairo_font_face_set_user_data(cairoFace, &kFaceKey, face, [](void* f) {
            FT_Done_Face(static_cast<FT_Face>(f));
        }) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cairoFace);
        FT_Done_Face(face);
        return nullptr;
    }
    return cairoFace;
}
