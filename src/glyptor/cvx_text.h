#pragma once
// CvxText: draws text into an 8-bit picture with FreeType, one monochrome glyph after the
// other, for the text relief. The text is decoded without touching the process locale.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <opencv2/core/types_c.h>

#include <list>
#include <vector>

class CvxText {
public:
    // Throw std::runtime_error when FreeType or the face cannot be opened.
    explicit CvxText(const char* freeType);
    CvxText(const unsigned char* buffer, long size);
    virtual ~CvxText();
    CvxText(const CvxText&) = delete;
    CvxText& operator=(const CvxText&) = delete;

    void restoreFont();
    // Null pointers skip their item.
    void getFont(int* type, CvScalar* size = nullptr, bool* underline = nullptr,
                 float* diaphaneity = nullptr);
    void setFont(int* type, CvScalar* size = nullptr, bool* underline = nullptr,
                 float* diaphaneity = nullptr);

    // Return the bytes (UTF-8 text) or characters (wide text) consumed; -1 without image
    // or text. The pen starts at pos and moves right; pos itself is not changed.
    int putText(IplImage* img, const char* text, CvPoint pos);
    int putText(IplImage* img, const char* text, CvPoint pos, CvScalar color);
    int putText(IplImage* img, const wchar_t* text, CvPoint pos);
    int putText(IplImage* img, const wchar_t* text, CvPoint pos, CvScalar color);

    void putWChar(IplImage* img, wchar_t wc, CvPoint& pos, CvScalar color);
    // Loads the glyph's outline only; adds nothing to `outlines` and leaves the pen.
    int putWCharGraph(std::list<std::vector<CvPoint>>& outlines, wchar_t wc, CvPoint& pos, CvScalar color);

private:
    void Open(const char* path, const unsigned char* buffer, long size);

    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    int m_fontType = 0;
    CvScalar m_fontSize;  // pixel size, space ratio, gap ratio, fourth value
    bool m_fontUnderline = false;
    float m_fontDiaphaneity = 1.0f;
};
