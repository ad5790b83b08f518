#pragma once
// PLYFileReader: Polygon File Format (ascii, binary little and big endian) through our PLY
// reader. Vertices come from "x", "y", "z" of "vertex", faces from the list "vertex_indices"
// of "face" ("vertex_index", which several writers use, when the file has no
// "vertex_indices"); a face contributes the triangle of its first three vertices. A face
// index outside the vertex list fails the read.
//
// The lists live in a PlyReadState per read, so PLY files can be read on several threads.

#include <array>
#include <cstdint>
#include <vector>

#include "ext/ply/ply_reader.h"
#include "model/readers/i_reader.h"

struct PlyReadState {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<std::int32_t, 3>> faces;
    int coordinate = 0;  // which coordinate the next vertex value is: 0 x, 1 y, 2 z
    float x = 0, y = 0;
    std::int32_t a = 0, b = 0;
    bool badIndex = false;  // an index value that is no int32
};

class PLYFileReader : public IReader {
public:
    bool Read(const std::wstring& path, CSTLModel* mesh) override;
    // Runs the PLY reader over the file into `state`; true when the whole file was read.
    static bool ReadPlyFile(const char* path, PlyReadState& state);
    static int PlyVertexCallback(p_ply_argument argument);
    static int PlyFaceCallback(p_ply_argument argument);
};
