#pragma once
// Text in the 3D view, drawn from FreeType glyphs. Two paths: display lists and textures made
// once per code point (the first 128 at initialisation, others on first use) for printf-style
// text, and the label path of the gizmo, which renders each character of a short label into
// its own texture at draw time and draws it as a quad in window pixels (y up), wrapping at a
// right limit. Beside them: a width measure, rounded label boxes and a label bar.
//
// Everything here runs on the thread that owns the GL context. A copy (the gizmo's label font)
// shares the handles and never releases them; the original stays the owner.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

class GLTextRenderer {
public:
    GLTextRenderer() = default;
    GLTextRenderer(const GLTextRenderer& other);
    GLTextRenderer& operator=(const GLTextRenderer& other);
    ~GLTextRenderer() = default;

    // Throws std::runtime_error "FT_Init_FreeType failed" or "FT_New_Face failed (there is
    // probably a problem with your font file)"; glyph failures throw "FT_Load_Glyph failed"
    // or "FT_Get_Glyph failed".
    void Init(const std::string& fontPath, int pixelHeight);
    void Release();
    // Label size in pixels; the FreeType character size becomes its integer part (26.6
    // fixed point) at 96 dots per inch.
    void SetPixelSize(float size);
    bool IsInitialised() const { return m_face != nullptr; }

    // Label path, inside a window projection; the width limit is 900 pixels.
    void DrawLabelText(const std::string& utf8, float x, float y);
    void DrawLabelTextW(const std::wstring& text, float x, float y);
    void DrawWideText(const std::wstring& text, int x, int y, int widthLimit);
    void RenderGlyphTexture(std::uint64_t codePoint, unsigned texture);

    // Display-list path. Print expands the format into at most 255 bytes.
    void Print(float x, float y, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void PrintCodePoints(const std::vector<std::uint64_t>& codePoints);
    void CreateCachedGlyph(std::uint64_t codePoint, unsigned& list, unsigned& texture);
    bool FindCachedGlyph(std::uint64_t codePoint, unsigned& list, unsigned& texture) const;

    // Sum of the glyph advances and default kerning, in whole pixels.
    int MeasureText(const std::string& utf8);
    int MeasureText(const std::wstring& text);
    void DrawLabelBar(float x, float y, float red, float green, float blue);

    float Height() const { return m_height; }
    int LabelWidth() const { return m_labelWidth; }
    unsigned ListBase() const { return m_listBase; }
    // Metrics of the glyph the label path rendered last.
    int GlyphWidth() const { return m_glyphWidth; }
    int GlyphRows() const { return m_glyphRows; }
    int GlyphAdvance() const { return m_glyphAdvance; }
    int GlyphLeft() const { return m_glyphLeft; }
    int GlyphBottom() const { return m_glyphBottom; }

private:
    void MakeGlyphList(std::uint64_t codePoint, unsigned list, unsigned texture);
    void MakeCachedGlyph(std::uint64_t codePoint, unsigned list, unsigned texture);

    FT_LibraryRec_* m_library = nullptr;
    FT_FaceRec_* m_face = nullptr;
    float m_height = 0.0f;
    int m_glyphWidth = 0;
    int m_glyphRows = 0;
    int m_glyphAdvance = 0;
    int m_glyphYppem = 0;
    int m_glyphLeft = 0;
    int m_glyphBottom = 0;
    int m_labelWidth = 0;
    unsigned* m_textures = nullptr;
    unsigned m_listBase = 0;
    std::map<std::uint64_t, std::pair<unsigned, unsigned>> m_glyphCache;
    bool m_owner = true;
};

// A window projection around the label drawing: gluOrtho2D over the viewport.
void BeginWindowProjection();
void EndWindowProjection();

// Style 0 dark, 1 slate, 2 blue; a rounded box of radius 10 with its outline.
void DrawLabelBox(int style, float x, float y, float width, float height);
void DrawRoundedRectOutline(float x, float y, float width, float height, float radius, int segments);
void DrawRoundedRectFill(float x, float y, float width, float height, float radius, int segments);

// -1 for empty text; 0 otherwise, appending the whole text when the delimiter is not empty
// and does not occur in it.
int SplitText(const std::string& text, const std::string& delimiter, std::vector<std::string>& out);
