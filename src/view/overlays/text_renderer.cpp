/*
 * Turns FreeType glyphs into OpenGL textures and draws text and label boxes in window coordinates.
 * Init loads a font and compiles a display list and texture for each code below 128; Print plays
 * these lists back by byte value, and PrintCodePoints caches larger code points as it meets them.
 * The wide-text path instead renders characters afresh into the pool textures and places the quads
 * itself, from the metrics RenderGlyphTexture stores. Copies borrow the font and GL objects of the
 * instance that ran Init. Init, drawing and Release need a current GL context, and window drawing
 * is bracketed by BeginWindowProjection and EndWindowProjection.
 */
#include "view/overlays/text_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

#include "common/log.h"
#include "common/text_conversions.h"
#include "view/gl_headers.h"

namespace {

// One number with four uses: the display lists, the textures, the longest wide label, and the
// first code point that goes to the cache instead of the pool.
constexpr int kGlyphPool = 128;
constexpr int kLabelLimit = 900;

// Doubles from 1, so 20 gives 32 and 32 stays 32. Zero gives 1, which keeps the divisions in
// MakeGlyphList defined for blank glyphs such as the space.
int NextPowerOfTwo(int value) {
    int p = 1;
    while (p < value) p <<= 1;
    return p;
}

}  // namespace

GLTextRenderer::GLTextRenderer(const GLTextRenderer& other) {
    *this = other;
}

GLTextRenderer& GLTextRenderer::operator=(const GLTextRenderer& other) {
    if (this == &other) return *this;
    m_library = other.m_library;
    m_face = other.m_face;
    m_height = other.m_height;
    m_glyphWidth = other.m_glyphWidth;
    m_glyphRows = other.m_glyphRows;
    m_glyphAdvance = other.m_glyphAdvance;
    m_glyphYppem = other.m_glyphYppem;
    m_glyphLeft = other.m_glyphLeft;
    m_glyphBottom = other.m_glyphBottom;
    m_labelWidth = other.m_labelWidth;
    m_textures = other.m_textures;
    m_listBase = other.m_listBase;
    m_glyphCache = other.m_glyphCache;
    // The handles above are shared, not duplicated. Clearing the flag makes Release on the copy
    // return at once, so nothing is freed twice; the owner has to outlive the use of its copies.
    m_owner = false;
    return *this;
}

void GLTextRenderer::Init(const std::string& fontPath, int pixelHeight) {
    m_owner = true;
    // The parentheses zero the array. If a later step throws before glGenTextures runs, Release
    // passes zeros to glDeleteTextures, which ignores them.
    m_textures = new unsigned[kGlyphPool]();
    m_height = static_cast<float>(pixelHeight);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FT_Init_FreeType failed");
    m_library = library;
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face) != 0) {
        throw std::runtime_error("FT_New_Face failed (there is probably a problem with your font file)");
    }
    m_face = face;
    // FreeType takes the size in 1/64 point, and at 96 dpi a point is 4/3 pixel: a pixelHeight of
    // 12 gives an em of 16 pixels, while m_height stays 12.
    FT_Set_Char_Size(face, pixelHeight * 64, pixelHeight * 64, 96, 96);
    m_listBase = glGenLists(kGlyphPool);
    glGenTextures(kGlyphPool, m_textures);
    // The face and its size must be set by now, since MakeGlyphList renders from m_face. List
    // m_listBase + c holds character c, which lets Print use text bytes as list offsets.
    for (unsigned c = 0; c < kGlyphPool; ++c) MakeGlyphList(c, m_listBase + c, m_textures[c]);
}

// Affects glyphs rendered or measured from now on; lists already compiled keep their size. The
// face gets the whole part only, so 14.7 sets 14 there but 14.7 in m_height. The face is shared,
// so copies and their owner change together.
void GLTextRenderer::SetPixelSize(float size) {
    m_height = size;
    if (m_face == nullptr) return;
    const int whole = static_cast<int>(size);
    FT_Set_Char_Size(m_face, whole * 64, whole * 64, 96, 96);
}

void GLTextRenderer::Release() {
    if (!m_owner) return;
    // The face goes before the library, because FT_Done_FreeType also destroys the faces that
    // belong to it.
    if (m_face != nullptr) FT_Done_Face(m_face);
    if (m_library != nullptr) FT_Done_FreeType(m_library);
    m_face = nullptr;
    m_library = nullptr;
    for (const auto& [codePoint, entry] : m_glyphCache) {
        glDeleteLists(entry.first, 1);
        glDeleteTextures(1, &entry.second);
    }
    m_glyphCache.clear();
    if (m_listBase != 0) glDeleteLists(m_listBase, kGlyphPool);
    // Handles are reset as they are freed, so a second call finds nothing left to delete.
    m_listBase = 0;
    if (m_textures != nullptr) {
        glDeleteTextures(kGlyphPool, m_textures);
        delete[] m_textures;
        m_textures = nullptr;
    }
}

// Renders one glyph into a texture and compiles a list that draws it at the current origin, then
// moves the origin on by the glyph's advance. Running such lists in sequence sets a line of text.
// A character the font lacks has index 0 and yields the font's missing-glyph shape.
void GLTextRenderer::MakeGlyphList(std::uint64_t codePoint, unsigned list, unsigned texture) {
    if (FT_Load_Glyph(m_face, FT_Get_Char_Index(m_face, static_cast<FT_ULong>(codePoint)), FT_LOAD_DEFAULT) !=
        0) {
        throw std::runtime_error("FT_Load_Glyph failed");
    }
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(m_face->glyph, &glyph) != 0) throw std::runtime_error("FT_Get_Glyph failed");
    // The final 1 destroys the source glyph and puts the bitmap glyph in its place, so the single
    // FT_Done_Glyph at the end frees what remains.
    FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
    const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    const int width = static_cast<int>(bitmap.width);
    const int rows = static_cast<int>(bitmap.rows);
    const int texWidth = NextPowerOfTwo(width);
    const int texHeight = NextPowerOfTwo(rows);
    std::vector<GLubyte> texels(2 * static_cast<size_t>(texWidth) * texHeight, 0);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < width; ++i) {
            const GLubyte coverage = bitmap.buffer[i + bitmap.pitch * j];
            // Coverage goes into both luminance and alpha. The texture is padded to powers of two,
            // and the padding stays zero, hence transparent.
            texels[2 * (i + j * texWidth)] = coverage;
            texels[2 * (i + j * texWidth) + 1] = coverage;
        }
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texWidth, texHeight, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                 texels.data());
    // The part of the padded texture the glyph fills: a width of 20 in a 32-texel texture gives u
    // = 0.625.
    const float u = static_cast<float>(width) / texWidth;
    const float v = static_cast<float>(rows) / texHeight;
    glNewList(list, GL_COMPILE);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPushMatrix();
    glTranslatef(static_cast<float>(bitmapGlyph->left), 0.0f, 0.0f);
    // Puts the quad's lower edge relative to the baseline: top 7 with 10 rows gives -3, a
    // descender of three pixels.
    glTranslatef(0.0f, static_cast<float>(bitmapGlyph->top - rows), 0.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    // FreeType's first row is the top of the glyph, so v = 0 belongs to the upper edge of the
    // quad.
    glVertex2f(0.0f, static_cast<float>(rows));
    glTexCoord2f(0.0f, v);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(u, v);
    glVertex2f(static_cast<float>(width), 0.0f);
    glTexCoord2f(u, 0.0f);
    glVertex2f(static_cast<float>(width), static_cast<float>(rows));
    glEnd();
    glPopMatrix();
    // Stands after glPopMatrix so that the shift outlives the list and places the next glyph. The
    // advance is in 1/64 pixel, hence the shift by 6.
    glTranslatef(static_cast<float>(m_face->glyph->advance.x >> 6), 0.0f, 0.0f);
    glEndList();
    FT_Done_Glyph(glyph);
}

void GLTextRenderer::MakeCachedGlyph(std::uint64_t codePoint, unsigned list, unsigned texture) {
    MakeGlyphList(codePoint, list, texture);
    // Recorded only once the list is built, so a throw caches nothing. The code point should not
    // be cached yet: an overwritten entry loses the names Release needs to delete.
    m_glyphCache[codePoint] = {list, texture};
}

void GLTextRenderer::CreateCachedGlyph(std::uint64_t codePoint, unsigned& list, unsigned& texture) {
    list = glGenLists(1);
    glGenTextures(1, &texture);
    MakeCachedGlyph(codePoint, list, texture);
}

// On a miss the two outputs are left as they were.
bool GLTextRenderer::FindCachedGlyph(std::uint64_t codePoint, unsigned& list, unsigned& texture) const {
    auto it = m_glyphCache.find(codePoint);
    if (it == m_glyphCache.end()) return false;
    list = it->second.first;
    texture = it->second.second;
    return true;
}

// Saves both matrices and sets up a projection with y pointing up; a viewport at 0,0 of 800 by 600
// gives one unit a pixel. The attribute push keeps the caller's matrix mode. Each call needs its
// EndWindowProjection, and pairs should not nest: OpenGL guarantees a projection stack only two
// deep.
void BeginWindowProjection() {
    glPushAttrib(GL_TRANSFORM_BIT);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(viewport[0], viewport[2], viewport[1], viewport[3]);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPopAttrib();
}

void EndWindowProjection() {
    glPushAttrib(GL_TRANSFORM_BIT);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

void GLTextRenderer::Print(float x, float y, const char* format, ...) {
    if (m_face == nullptr) return;
    char text[256] = {0};
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        // Longer text is cut to 255 characters plus the terminator; a null format leaves the text
        // empty.
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    BeginWindowProjection();
    // With m_height 12 the lines lie about 19 units apart, each lower than the one before.
    const float spacing = m_height / 0.63f;
    std::vector<std::string> lines;
    std::string current;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current.push_back(*p);
        }
    }
    lines.push_back(current);
    // GL_LIST_BIT saves the list base, which PrintCodePoints needs back at its former value. The
    // blend function and the texture binding are not in these groups and stay changed after the
    // call.
    glPushAttrib(GL_LIST_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_CURRENT_BIT);
    const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    if (lighting) glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glListBase(m_listBase);
    float modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    for (size_t i = 0; i < lines.size(); ++i) {
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(x, y - static_cast<float>(i) * spacing, 0.0f);
        glMultMatrixf(modelview);
        // Each byte is added to the list base: 'A', 65, runs list m_listBase + 65. The lists cover
        // codes 0 to 127, so the text should be ASCII.
        glCallLists(static_cast<GLsizei>(lines[i].size()), GL_UNSIGNED_BYTE, lines[i].data());
        glPopMatrix();
    }
    if (lighting) glEnable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // This decides the final state: a depth test that was off on entry is off again, whatever the
    // calls above set.
    glPopAttrib();
    EndWindowProjection();
}

// Draws at the current matrix with the caller's texture and blend state. The names collected are
// absolute, so the GL list base must be 0 here.
void GLTextRenderer::PrintCodePoints(const std::vector<std::uint64_t>& codePoints) {
    if (m_face == nullptr || codePoints.empty()) return;
    std::vector<GLuint> lists;
    lists.reserve(codePoints.size());
    for (std::uint64_t c : codePoints) {
        if (c < kGlyphPool) {
            lists.push_back(m_listBase + static_cast<GLuint>(c));
            continue;
        }
        unsigned list = 0;
        unsigned texture = 0;
        if (!FindCachedGlyph(c, list, texture)) CreateCachedGlyph(c, list, texture);
        lists.push_back(list);
    }
    glCallLists(static_cast<GLsizei>(lists.size()), GL_UNSIGNED_INT, lists.data());
}

// Uploads one glyph as white texels with coverage in alpha, so the current colour tints it, and
// leaves its metrics in the m_glyph fields. DrawWideText positions its quad from them, and
// DrawLabelBar takes its height from m_glyphRows.
void GLTextRenderer::RenderGlyphTexture(std::uint64_t codePoint, unsigned texture) {
    if (m_face == nullptr) return;
    if (FT_Load_Char(m_face, static_cast<FT_ULong>(codePoint), FT_LOAD_FORCE_AUTOHINT) != 0) return;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(m_face->glyph, &glyph) != 0) return;
    FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
    const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    m_glyphWidth = static_cast<int>(bitmap.width);
    m_glyphRows = static_cast<int>(bitmap.rows);
    m_glyphAdvance = static_cast<int>(m_face->glyph->advance.x / 64);
    m_glyphYppem = m_face->size->metrics.y_ppem;
    m_glyphLeft = bitmapGlyph->left;
    m_glyphBottom = bitmapGlyph->top - m_glyphRows;
    std::vector<GLubyte> texels(4 * static_cast<size_t>(m_glyphWidth) * m_glyphRows);
    for (int j = 0; j < m_glyphRows; ++j) {
        // Flipped because DrawWideText maps texture row 0 to the lower edge of its quad.
        const int row = m_glyphRows - 1 - j;  // bottom row first
        for (int i = 0; i < m_glyphWidth; ++i) {
            GLubyte* t = &texels[4 * (static_cast<size_t>(row) * m_glyphWidth + i)];
            t[0] = t[1] = t[2] = 255;
            t[3] = bitmap.buffer[i + bitmap.pitch * j];
        }
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_glyphWidth, m_glyphRows, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    FT_Done_Glyph(glyph);
}

// Lays characters out from x0 with the pen, on the baseline y. Wrapping is by character and is
// tested after drawing, so the last glyph of a line may cross the limit; that case is logged. With
// x0 100 and a limit of 900 the pen wraps once it passes 1000.
void GLTextRenderer::DrawWideText(const std::wstring& textIn, int x0, int y, int widthLimit) {
    if (m_textures == nullptr) return;
    // One texture a character: a label has at most 128.
    const std::wstring text = textIn.substr(0, kGlyphPool);
    glEnable(GL_TEXTURE_2D);
    const int right = x0 + widthLimit;
    int lineHeight = static_cast<int>(m_height);
    int pen = x0;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L' ') {
            // Spaces are not rendered; the pen moves by the advance of the glyph rendered last.
            pen += m_glyphAdvance;
            if (pen > right) {
                pen = x0;
                y += lineHeight + 12;
            }
            continue;
        }
        if (c == L'\n') {
            pen = x0;
            y += lineHeight + 16;
            continue;
        }
        // The texture goes by position in the label, not by character: "AA" is rendered twice,
        // into textures 0 and 1.
        RenderGlyphTexture(static_cast<std::uint64_t>(c), m_textures[i]);
        glBindTexture(GL_TEXTURE_2D, m_textures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const int left = pen + m_glyphLeft;
        const int bottom = y + m_glyphBottom;
        const int quadRight = left + m_glyphWidth;
        const int top = bottom + m_glyphRows;
        lineHeight = std::max(lineHeight, m_glyphRows);
        if (quadRight > right) WriteLog(L"error happen here draw: ", text.substr(i));
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        // z = 1 is the near plane of gluOrtho2D's range, the frontmost depth.
        glVertex3f(static_cast<float>(left), static_cast<float>(bottom), 1.0f);
        glTexCoord2f(1, 0);
        glVertex3f(static_cast<float>(quadRight), static_cast<float>(bottom), 1.0f);
        glTexCoord2f(1, 1);
        glVertex3f(static_cast<float>(quadRight), static_cast<float>(top), 1.0f);
        glTexCoord2f(0, 1);
        glVertex3f(static_cast<float>(left), static_cast<float>(top), 1.0f);
        glEnd();
        pen += m_glyphAdvance;
        if (pen > right) {
            pen = x0;
            y += lineHeight + 12;
        }
        glDisable(GL_BLEND);
    }
    // A running maximum over calls, taken where the pen ends, so a shorter label leaves it
    // unchanged.
    m_labelWidth = std::max(m_labelWidth, pen - x0);
    glDisable(GL_TEXTURE_2D);
}

void GLTextRenderer::DrawLabelTextW(const std::wstring& text, float x, float y) {
    // A font that did not load (or a released one) draws nothing.
    if (!IsInitialised() || m_textures == nullptr) return;
    BeginWindowProjection();
    DrawWideText(text, static_cast<int>(x), static_cast<int>(y), kLabelLimit);
    EndWindowProjection();
}

void GLTextRenderer::DrawLabelText(const std::string& utf8, float x, float y) {
    DrawLabelTextW(Utf8ToWString(utf8.c_str()), x, y);
}

int GLTextRenderer::MeasureText(const std::string& utf8) {
    return MeasureText(Utf8ToWString(utf8.c_str()));
}

// Sums advances and pair kerning in whole pixels, without touching the m_glyph metrics. The
// drawing methods apply no kerning, so a drawn line can differ slightly from this width.
int GLTextRenderer::MeasureText(const std::wstring& text) {
    if (m_face == nullptr) return 0;
    int width = 0;
    FT_UInt previous = 0;
    for (wchar_t c : text) {
        const FT_UInt index = FT_Get_Char_Index(m_face, static_cast<FT_ULong>(c));
        // Index 0 means no previous character or one the font lacks; neither has kerning.
        if (previous != 0 && index != 0) {
            FT_Vector delta{0, 0};
            FT_Get_Kerning(m_face, previous, index, FT_KERNING_DEFAULT, &delta);
            width += static_cast<int>(delta.x >> 6);
        }
        if (FT_Load_Glyph(m_face, index, FT_LOAD_RENDER) == 0)
            width += static_cast<int>(m_face->glyph->advance.x >> 6);
        previous = index;
    }
    return width;
}

void GLTextRenderer::DrawLabelBar(float x, float y, float red, float green, float blue) {
    BeginWindowProjection();
    // Integer halving: 15 rows give 7, a bar 14 units high centred on y.
    const float half = static_cast<float>(m_glyphRows / 2);
    glColor3f(red, green, blue);
    glBegin(GL_QUADS);
    glVertex3f(x, y + half, 1.0f);
    glVertex3f(x + 100.0f, y + half, 1.0f);
    glVertex3f(x + 100.0f, y - half, 1.0f);
    glVertex3f(x, y - half, 1.0f);
    glEnd();
    EndWindowProjection();
}

namespace {

// The rounded outline, counter-clockwise from (x + r, y): bottom edge, corners of `segments`
// steps each.
std::vector<std::pair<float, float>> RoundedOutline(float x, float y, float w, float h, float r,
                                                    int segments) {
    std::vector<std::pair<float, float>> points;
    const float corners[4][3] = {{x + w - r, y + r, -90.0f},
                                 {x + w - r, y + h - r, 0.0f},
                                 {x + r, y + h - r, 90.0f},
                                 {x + r, y + r, 180.0f}};
    // The straight edges come from joining one corner's last point to the next corner's first, and
    // the repeated start point closes a line strip. Twenty segments give 2 + 4 * 21 = 86 points.
    points.emplace_back(x + r, y);
    for (const auto& c : corners) {
        for (int k = 0; k <= segments; ++k) {
            // For a 100 by 40 box at 0,0 with r 10, the first corner runs from (90, 0) at -90
            // degrees to (100, 10) at 0. segments must be at least 1, as 0 / 0 would give NaN
            // points.
            const double a = (c[2] + 90.0 * k / segments) * 3.14159265358979323846 / 180.0;
            points.emplace_back(c[0] + r * static_cast<float>(std::cos(a)),
                                c[1] + r * static_cast<float>(std::sin(a)));
        }
    }
    points.emplace_back(x + r, y);
    return points;
}

}  // namespace

// Draws under the caller's matrices, colour and line width; DrawLabelBox supplies the window
// projection.
void DrawRoundedRectOutline(float x, float y, float width, float height, float radius, int segments) {
    glBegin(GL_LINE_STRIP);
    for (const auto& [px, py] : RoundedOutline(x, y, width, height, radius, segments))
        glVertex3f(px, py, 1.0f);
    glEnd();
}

void DrawRoundedRectFill(float x, float y, float width, float height, float radius, int segments) {
    glFrontFace(GL_CW);
    glBegin(GL_TRIANGLE_FAN);
    // A fan from the centre covers the shape because a rounded rectangle is convex.
    glVertex3f(x + width / 2, y + height / 2, 1.0f);
    for (const auto& [px, py] : RoundedOutline(x, y, width, height, radius, segments))
        glVertex3f(px, py, 1.0f);
    glEnd();
    glFrontFace(GL_CCW);
}

void DrawLabelBox(int style, float x, float y, float width, float height) {
    BeginWindowProjection();
    switch (style) {
        case 0:
            glColor3f(0.0f, 0.0f, 0.0f);
            break;
        case 2:
            glColor3f(0.051f, 0.38f, 0.659f);
            break;
        case 1:
            glColor3f(0.171875f, 0.18359375f, 0.2265625f);
            break;
        default:
            // An unknown style keeps the current colour, for the outline here and for the fill
            // below.
            break;
    }
    glLineWidth(1.0f);
    DrawRoundedRectOutline(x, y, width, height, 10.0f, 20);
    switch (style) {
        case 0:
            // The 0.8 alpha shows only if the caller has blending on; nothing here enables it.
            glColor4f(0.1568f, 0.1568f, 0.1568f, 0.8f);
            break;
        case 2:
            glColor4f(0.271f, 0.318f, 0.365f, 0.8f);
            break;
        case 1:
            glColor4f(0.19921875f, 0.2109375f, 0.26953125f, 0.8f);
            break;
        default:
            break;
    }
    DrawRoundedRectFill(x, y, width, height, 10.0f, 20);
    EndWindowProjection();
}

int SplitText(const std::string& text, const std::string& delimiter, std::vector<std::string>& out) {
    if (text.empty()) return -1;
    if (delimiter.empty() || text.find(delimiter) != std::string::npos) return 0;
    out.push_back(text);
    return 0;
}
