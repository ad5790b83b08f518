/*
 * Draws text by asking FreeType for one glyph bitmap at a time and blending its set bits into the
 * mask. The constructor opens the library and then the face, which every later call uses. setFont
 * changes the size and opacity for the putText calls after it, and putWChar moves the pen that
 * putText carries from glyph to glyph.
 */
#include "relief_editor/mask_text_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

MaskTextWriter::MaskTextWriter(const std::string& fontPath) {
    if (FT_Init_FreeType(&m_library) != 0) throw std::runtime_error("FT_Init_FreeType failed");
    if (FT_New_Face(m_library, fontPath.c_str(), 0, &m_face) != 0) {
        // The destructor does not run when a constructor throws, so the library is released here.
        FT_Done_FreeType(m_library);
        throw std::runtime_error("FT_New_Face failed");
    }
    FT_Set_Pixel_Sizes(m_face, static_cast<FT_UInt>(m_size.pixelSize), 0);
}

MaskTextWriter::~MaskTextWriter() {
    // The face belongs to the library and has to go first.
    FT_Done_Face(m_face);
    FT_Done_FreeType(m_library);
}

void MaskTextWriter::setFont(const FontSize& size, float opacity) {
    m_size = {std::fabs(size.pixelSize), std::fabs(size.spaceRatio), std::fabs(size.separatorRatio),
              std::fabs(size.rotation)};
    m_opacity = opacity;
    // A size of 0 leaves FreeType's previous size; the text then writes nothing visible.
    FT_Set_Pixel_Sizes(m_face, static_cast<FT_UInt>(std::max(1.0, m_size.pixelSize)), 0);
}

int MaskTextWriter::putText(cv::Mat& mask, const std::wstring& text, cv::Point pos, const cv::Scalar& color) {
    for (const wchar_t c : text) putWChar(mask, c, pos, color);
    return static_cast<int>(text.size());
}

void MaskTextWriter::putWChar(cv::Mat& mask, wchar_t c, cv::Point& pos, const cv::Scalar& color) {
    const FT_UInt index = FT_Get_Char_Index(m_face, static_cast<FT_ULong>(c));
    // A glyph that fails to load or render draws nothing and leaves the pen where it was.
    if (FT_Load_Glyph(m_face, index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(m_face->glyph, FT_RENDER_MODE_MONO) != 0)
        return;
    const FT_GlyphSlot slot = m_face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const bool blank = slot->outline.n_points == 0;
    const int rows = static_cast<int>(bitmap.rows);
    const int cols = blank ? 0 : static_cast<int>(bitmap.width);
    const int channels = mask.channels();
    if (mask.depth() == CV_8U) {
        for (int i = 0; i < rows; ++i) {
            const int row = pos.y - slot->bitmap_top + i;
            if (row < 0 || row >= mask.rows) continue;
            unsigned char* line = mask.ptr<unsigned char>(row);
            for (int j = 0; j < cols; ++j) {
                const int col = pos.x + slot->bitmap_left + j;
                if (col < 0 || col >= mask.cols) continue;
                // Eight pixels share a byte, leftmost in the highest bit: j = 10 tests 0x20 of
                // byte 1.
                if (!(bitmap.buffer[i * bitmap.pitch + j / 8] & (0x80 >> (j % 8)))) continue;
                for (int k = 0; k < channels && k < 4; ++k) {
                    unsigned char& sample = line[col * channels + k];
                    sample =
                        cv::saturate_cast<unsigned char>(sample * (1 - m_opacity) + color[k] * m_opacity);
                }
            }
        }
    }
    // At the default sizes a 12-pixel glyph moves the pen 12 + 2 = 14, a blank 10 + 2 = 12.
    const double advance = cols != 0 ? cols : m_size.pixelSize * m_size.spaceRatio;
    pos.x += static_cast<int>(advance + m_size.pixelSize * m_size.separatorRatio);
}
