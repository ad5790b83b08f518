#pragma once
// TMFFileReader: 3D Manufacturing Format packages. The zip is extracted (entries that would
// land outside the folder are refused) into a folder of its own below
// <Temp>/"3mfFileTempDir", the model part "3D/3dmodel.model" (found without regard to
// letter case) is parsed with RapidXml, and the vertices and triangles of every mesh object
// go to the mesh in the object's own coordinates; units, build items, transforms,
// components and materials are not read. The folder is deleted before Read returns.
//
// Malformed content (no model or resources element, bad XML, an attribute that is no
// number, a vertex or triangle with fewer than three attributes, a mesh without vertices
// or triangles, a triangle index outside its mesh's vertices) fails the read with the mesh
// emptied. The mesh's m_nAnnouncedCount is not set.

#include <string>
#include <vector>

#include "model/readers/i_reader.h"

class TMFFileReader : public IReader {
public:
    // Element nesting beyond this is refused before parsing (the XML parser recurses).
    static constexpr int kMaxXmlDepth = 256;

    bool Read(const std::wstring& path, CSTLModel* mesh) override;
    // Extracts the archive into a new folder (handed back in `tempFolder`, empty when none
    // could be made) and returns the path of its model part; the part may be missing.
    static std::wstring ExtractModelPart(const std::wstring& path, std::wstring& tempFolder);
    static bool ParseModel(const char* path, CSTLModel* mesh);
    // The model part's text (changed in place by the parser).
    static bool ParseModelText(std::vector<char>& text, CSTLModel* mesh);
};
