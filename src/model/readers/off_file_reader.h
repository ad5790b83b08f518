#pragma once
// OFFFileReader: Object File Format text. Line 1 is ignored, line 2 gives the vertex and face
// counts, then one vertex per line and one face per line ("3 a b c" or "4 a b c d", the
// quadrilateral split a,b,c + a,c,d). A vertex line that does not parse is (0, 0, 0); a face
// line that does not parse is skipped; a face of another vertex count, a negative vertex
// count or a face index outside the vertex list fails the read.

#include <cstdint>
#include <istream>
#include <vector>

#include "model/readers/i_reader.h"

class OFFFileReader : public IReader {
public:
    ~OFFFileReader() override = default;
    bool Read(const std::wstring& path, CSTLModel* mesh) override;
    bool ReadFile(const char* path, CSTLModel* mesh);
    // Fills m_vertices and m_triangles; the mesh is only asked for its abort flag.
    bool Parse(std::istream& in, CSTLModel* mesh);

    std::vector<float> m_vertices;
    std::vector<std::int32_t> m_triangles;
};
