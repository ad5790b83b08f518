#pragma once
// The text solid: a line of text in a TrueType font, rendered, outlined and triangulated by
// libglyptor, then scaled to millimetres and centred on the z axis.

#include <vector>

#include "glyptor/relief_types.h"
#include "model/generators/i_generator.h"

// Collects the library's triangles into the caller's vector.
class SufaceFontDelegate : public IVSufaceDelegate {
public:
    void ClearSurfaces(std::vector<Surface>& surfaces) override;
    void AddSurface(std::vector<Surface>& surfaces, const Surface& surface) override;
};

class FontGenerator : public IGenerator {
public:
    // `sizes` is a zero-terminated wide text "text;font path" (the last ";" splits; without
    // one the whole text is the text and the resource font is used), or null for the
    // default text with the resource font.
    bool Generate(const void* sizes, CSTLModel* mesh) override;
    std::wstring DefaultFileName() override { return L"font.zq3"; }

    const wchar_t* m_pDefaultText = L"Vornhelm";
};

// Text and font path of a text-solid parameter.
void SplitFontParameter(const std::wstring& parameter, std::wstring& text, std::wstring& font);
// The resource font "NFonts/Courier MonoThai.ttf"; empty when the package has none.
std::string ResourceFontPath();
// Whether the font file has a glyph for every character of the text that is not white space.
// A font without them would give the empty "missing glyph" boxes instead of the letters.
bool FontCoversText(const std::string& fontPath, const std::wstring& text);
