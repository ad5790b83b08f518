/*
 * Draws strings by walking their characters and stamping one FreeType bitmap after the other into
 * the image. Both constructors go through Open, which leaves a library, a face and the default
 * font settings behind; the drawing methods depend on all three. The putText overloads decode the
 * text and call putWChar for each character, which paints the glyph and advances the pen it gets
 * by reference. The size and spacing ratios in m_fontSize decide how far that pen moves.
 */
#include "cvx_text.h"

#include FT_GLYPH_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// Stops the process instead of throwing, so a null font argument cannot be caught by the caller,
// unlike a font that fails to open.
void Require(bool condition, const char* text) {
    if (!condition) {
        std::fprintf(stderr, "assertion failed: %s\n", text);
        std::abort();
    }
}

// One UTF-8 sequence from s; returns its length (1 for a stray byte, which maps to
// U+FFFD) and stores the character.
int DecodeUtf8(const unsigned char* s, wchar_t& out) {
    const unsigned char c = s[0];
    int length = 1;
    unsigned value = c;
    if (c >= 0xF0 && c < 0xF8) {
        length = 4;
        value = c & 0x07;
    } else if (c >= 0xE0) {
        length = 3;
        value = c & 0x0F;
    } else if (c >= 0xC0) {
        length = 2;
        value = c & 0x1F;
    } else if (c >= 0x80) {
        out = 0xFFFD;
        return 1;
    }
    for (int i = 1; i < length; ++i) {
        // The terminating zero fails this test too, so a sequence cut short by the end of the
        // string is not read past it. Only the bytes before the mismatch are consumed: C3 41 gives
        // U+FFFD and then the letter A.
        if ((s[i] & 0xC0) != 0x80) {
            out = 0xFFFD;
            return i;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        value = (value << 6) | (s[i] & 0x3F);
    }
    out = static_cast<wchar_t>(value);
    return length;
}

}  // namespace

CvxText::CvxText(const char* freeType) {
    Require(freeType != nullptr, "freeType != NULL");
    Open(freeType, nullptr, 0);
}

// FreeType reads a memory face from the buffer itself without copying it, so the buffer must
// outlive this object.
CvxText::CvxText(const unsigned char* buffer, long size) {
    Require(buffer != nullptr, "buffer != NULL");
    Open(nullptr, buffer, size);
}

void CvxText::Open(const char* path, const unsigned char* buffer, long size) {
    if (FT_Init_FreeType(&m_library) != 0) {
        m_library = nullptr;
        throw std::runtime_error("FT_Init_FreeType failed");
    }
    const FT_Error error =
        path ? FT_New_Face(m_library, path, 0, &m_face)
             : FT_New_Memory_Face(m_library, buffer, static_cast<FT_Long>(size), 0, &m_face);
    if (error != 0) {
        // The destructor does not run when a constructor throws, so the library has to be released
        // here.
        FT_Done_FreeType(m_library);
        m_library = nullptr;
        m_face = nullptr;
        throw std::runtime_error("FT_New_Face failed");
    }
    // Needs the open face, because it also sets the face's pixel size.
    restoreFont();
}

CvxText::~CvxText() {
    // The face belongs to the library, so it goes first; closing the library would destroy it as
    // well.
    if (m_face) {
        FT_Done_Face(m_face);
    }
    if (m_library) {
        FT_Done_FreeType(m_library);
    }
}

void CvxText::restoreFont() {
    m_fontType = 0;
    m_fontSize = cvScalar(20, 0.5, 0.1, 0);
    m_fontUnderline = false;
    m_fontDiaphaneity = 1.0f;
    FT_Set_Pixel_Sizes(m_face, static_cast<FT_UInt>(m_fontSize.val[0]), 0);
}

void CvxText::getFont(int* type, CvScalar* size, bool* underline, float* diaphaneity) {
    if (type) {
        *type = m_fontType;
    }
    if (size) {
        *size = m_fontSize;
    }
    if (underline) {
        *underline = m_fontUnderline;
    }
    if (diaphaneity) {
        *diaphaneity = m_fontDiaphaneity;
    }
}

void CvxText::setFont(int* type, CvScalar* size, bool* underline, float* diaphaneity) {
    if (type) {
        m_fontType = *type;
    }
    if (size) {
        for (int i = 0; i < 4; ++i) {
            // Signs are dropped, and all four values are replaced together, so a caller who
            // changes only the size must pass the ratios again.
            m_fontSize.val[i] = std::fabs(size->val[i]);
        }
    }
    if (underline) {
        m_fontUnderline = *underline;
    }
    if (diaphaneity) {
        m_fontDiaphaneity = *diaphaneity;
    }
    // The size is cut to whole pixels, 20.9 to 20, while the spacing in putWChar uses the uncut
    // value. A height of 0 tells FreeType to use the same value as the width.
    FT_Set_Pixel_Sizes(m_face, static_cast<FT_UInt>(m_fontSize.val[0]), 0);
}

int CvxText::putText(IplImage* img, const char* text, CvPoint pos) {
    return putText(img, text, pos, cvScalar(255, 255, 255, 0));
}

int CvxText::putText(IplImage* img, const char* text, CvPoint pos, CvScalar color) {
    if (!img || !text) {
        return -1;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    int i = 0;
    while (bytes[i] != 0) {
        wchar_t wc = 0;
        // DecodeUtf8 consumes at least one byte even for bad input, so the loop reaches the
        // terminator.
        i += DecodeUtf8(bytes + i, wc);
        putWChar(img, wc, pos, color);
    }
    return i;
}

int CvxText::putText(IplImage* img, const wchar_t* text, CvPoint pos) {
    return putText(img, text, pos, cvScalar(255, 255, 255, 0));
}

int CvxText::putText(IplImage* img, const wchar_t* text, CvPoint pos, CvScalar color) {
    if (!img || !text) {
        return -1;
    }
    int i = 0;
    for (; text[i] != 0; ++i) {
        putWChar(img, text[i], pos, color);
    }
    return i;
}

void CvxText::putWChar(IplImage* img, wchar_t wc, CvPoint& pos, CvScalar) {
    const FT_UInt index = FT_Get_Char_Index(m_face, static_cast<FT_ULong>(wc));
    FT_Load_Glyph(m_face, index, FT_LOAD_DEFAULT);
    FT_GlyphSlot slot = m_face->glyph;
    // This FreeType renders an empty outline (a space) as a 1 x 1 bitmap; it has no width.
    const bool blank = slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points == 0;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Outline units are 1/64 pixel, so 32 thickens the strokes by half a pixel. This has to
        // come before rendering, which replaces the outline with a bitmap.
        FT_Outline_Embolden(&slot->outline, 32);
    }
    FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(slot, &glyph) != 0) {
        throw std::runtime_error("FT_Get_Glyph failed");
    }
    FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_MONO, nullptr, 1);
    const FT_Bitmap& copy = reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
    const int rows = static_cast<int>(copy.rows);
    const int width = blank ? 0 : static_cast<int>(copy.width);
    const FT_Bitmap& rendered = slot->bitmap;
    const bool topLeft = img->origin == IPL_ORIGIN_TL;
    for (int i = 0; i < rows && i < static_cast<int>(rendered.rows); ++i) {
        // The bitmap's last row lands on pos.y: with a top-left origin, 10 rows and y = 50, it
        // fills rows 41 to 50. With a bottom-left origin rows count upwards, so the bitmap is read
        // from its last row.
        const int source = topLeft ? i : rows - 1 - i;
        const int row = topLeft ? pos.y + i - (rows - 1) : pos.y + i;
        if (row < 0 || row >= img->height) {
            continue;
        }
        auto* line = reinterpret_cast<unsigned char*>(img->imageData + row * img->widthStep);
        for (int j = 0; j < width; ++j) {
            const int col = pos.x + j;
            if (col < 0 || col >= img->width) {
                continue;
            }
            const unsigned char byte = rendered.buffer[source * rendered.pitch + j / 8];
            // The mask spans two bits, so a pixel is set when its own bit or the next one to the
            // right in the same byte is set; at j % 8 == 7 only its own bit is left.
            if (byte & (0xC0 >> (j % 8))) {
                for (int ch = 0; ch < img->nChannels && ch < 4; ++ch) {
                    line[col * img->nChannels + ch] = 255;
                }
            }
        }
    }
    // With the default font a glyph 12 wide moves the pen 12 + 20 * 0.1 = 14 pixels, and a blank
    // moves it 20 * 0.5 + 2 = 12.
    const double advance = width != 0 ? width : m_fontSize.val[0] * m_fontSize.val[1];
    pos.x += static_cast<int>(advance + m_fontSize.val[0] * m_fontSize.val[2]);
    FT_Done_Glyph(glyph);
}

// Returns FreeType's error code, 0 when both loading and copying the glyph succeed.
int CvxText::putWCharGraph(std::list<std::vector<CvPoint>>&, wchar_t wc, CvPoint&, CvScalar) {
    const FT_UInt index = FT_Get_Char_Index(m_face, static_cast<FT_ULong>(wc));
    FT_Error error = FT_Load_Glyph(m_face, index, FT_LOAD_NO_BITMAP);
    if (error == 0) {
        FT_Glyph glyph = nullptr;
        error = FT_Get_Glyph(m_face->glyph, &glyph);
        if (error == 0) {
            FT_Done_Glyph(glyph);
        }
    }
    return error;
}
