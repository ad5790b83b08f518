#pragma once
// OBJFileReader: Wavefront OBJ files through ObjRW. Only geometric vertices and face vertex
// indexes reach the mesh; triangles and quadrilaterals (split a,b,c + a,c,d) are read,
// a file with a face of five or more vertices fails.

#include "model/readers/i_reader.h"
#include "model/readers/obj_rw.h"

class OBJFileReader : public IReader {
public:
    bool Read(const std::wstring& path, CSTLModel* mesh) override;
    // ReadFile on the record; false as well when a face has more than four vertices.
    bool ParseFile(const char* path);

    const ObjRW& Record() const { return m_Obj; }

private:
    ObjRW m_Obj;
};
