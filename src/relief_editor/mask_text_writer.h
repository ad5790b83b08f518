#pragma once
// Writes a line of text into an 8-bit mask with FreeType, one monochrome glyph after the
// other, blending the colour into the mask by the writer's opacity. The pen starts at the
// given point on the baseline and moves right by each glyph's bitmap width (a blank by the
// space ratio) plus the separator ratio of the pixel size.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <opencv2/core.hpp>

#include <string>

class MaskTextWriter {
public:
    struct FontSize {
        double pixelSize = 20, spaceRatio = 0.5, separatorRatio = 0.1, rotation = 0;
    };

    // Throws std::runtime_error when the file is no font.
    explicit MaskTextWriter(const std::string& fontPath);
    ~MaskTextWriter();
    MaskTextWriter(const MaskTextWriter&) = delete;
    MaskTextWriter& operator=(const MaskTextWriter&) = delete;

    void setFont(const FontSize& size, float opacity);
    // Returns the characters written.
    int putText(cv::Mat& mask, const std::wstring& text, cv::Point pos, const cv::Scalar& color);

private:
    void putWChar(cv::Mat& mask, wchar_t c, cv::Point& pos, const cv::Scalar& color);

    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    FontSize m_size;
    float m_opacity = 1.0f;
};
