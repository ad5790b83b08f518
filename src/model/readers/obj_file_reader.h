#pragma once
// OBJFileReader: Wavefront OBJ files through ObjRW. Only geometric vertices and face vertex
// indexes reach the mesh. A face of n vertices a, b, c, d, ... becomes the fan (a, b, c),
// (a, c, d), ..., n - 2 facets, each face split by its own vertex count.

#include "model/readers/i_reader.h"
#include "model/readers/obj_rw.h"

class OBJFileReader : public IReader {
public:
    bool Read(const std::wstring& path, CSTLModel* mesh) override;
    // ReadFile on the record.
    bool ParseFile(const char* path);

    const ObjRW& Record() const { return m_Obj; }

private:
    ObjRW m_Obj;
};
