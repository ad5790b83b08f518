#pragma once
// A font of the editor's text tools, opened by its name from the process-wide font table
// (the package's fonts; nothing else is opened) at a size in view units, with the metrics
// the canvas lays text out by.

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <optional>
#include <string>

class CanvasFont {
public:
    // None when the name is not in the font table or the file is no scalable font.
    static std::unique_ptr<CanvasFont> fromTable(const std::string& name, double size);
    // The file that the font table gives for `name`; none for an unknown name.
    static std::optional<std::string> pathForName(const std::string& name);
    ~CanvasFont();
    CanvasFont(const CanvasFont&) = delete;
    CanvasFont& operator=(const CanvasFont&) = delete;

    const std::string& path() const { return m_path; }
    double pointSize() const { return m_size; }
    double ascender() const;
    double descender() const;  // negative below the baseline
    // The x origin of the face's bounding box at this size (negative when glyphs reach left).
    double boundingBoxOriginX() const;
    // The advance width of UTF-8 text laid out in one line.
    double textWidth(const std::string& utf8) const;
    // A Cairo face of the same file that owns its own FreeType face; release with
    // cairo_font_face_destroy.
    cairo_font_face_t* createCairoFace() const;

private:
    CanvasFont(FT_Library library, FT_Face face, std::string path, double size);
    double scaled(FT_Short units) const;

    FT_Library m_library;
    FT_Face m_face;
    std::string m_path;
    double m_size;
};
