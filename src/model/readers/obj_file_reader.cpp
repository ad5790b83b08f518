#include "model/readers/obj_file_reader.h"

#include <cstdlib>

#include "geometry/stl_model.h"

namespace {

// The mesh gets every coordinate rounded to single precision.
CPoint3D ToCorner(const ObjPoint& p) {
    return CPoint3D(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

void AddTriangle(CSTLModel* mesh, const ObjRW& obj, std::int32_t a, std::int32_t b, std::int32_t c) {
    STLTriangle t;
    t.m_Corner[0] = ToCorner(obj.objPnts[a - 1]);
    t.m_Corner[1] = ToCorner(obj.objPnts[b - 1]);
    t.m_Corner[2] = ToCorner(obj.objPnts[c - 1]);
    mesh->AddFacet(t);
}

}  // namespace

bool OBJFileReader::ParseFile(const char* path) {
    if (!m_Obj.ReadFile(path)) return false;
    for (std::int32_t n : m_Obj.objfacesizes) {
        if (n > 4) return false;
    }
    return m_Obj.GetVerticesPerFaceNum() < 5;
}

bool OBJFileReader::Read(const std::wstring& path, CSTLModel* mesh) {
    if (mesh == nullptr) return false;
    // The parse polls the mesh's abort flag itself, so no watcher outlives the read.
    m_Obj.WatchAbortFlag(&mesh->m_bAbortAll);
    char* utf8 = ReaderPathToUtf8(path);
    const bool ok = utf8 != nullptr && ParseFile(utf8);
    std::free(utf8);
    m_Obj.WatchAbortFlag(nullptr);

    int announced = 0;
    if (m_Obj.HasUniformFaces()) {
        const int faces = m_Obj.GetFacesNum();
        announced = m_Obj.GetVerticesPerFaceNum() == 4 ? 2 * faces : faces;
    } else {
        for (std::int32_t n : m_Obj.objfacesizes) announced += n == 4 ? 2 : 1;
    }
    mesh->m_nAnnouncedCount = announced;
    if (!ok) return false;

    // Indexes were checked against the vertex list while parsing.
    size_t at = 0;
    for (std::int32_t n : m_Obj.objfacesizes) {
        if (mesh->m_bAbortAll) return false;
        const std::int32_t* f = &m_Obj.objfaces[at];
        AddTriangle(mesh, m_Obj, f[0], f[1], f[2]);
        if (n == 4) AddTriangle(mesh, m_Obj, f[0], f[2], f[3]);
        at += static_cast<size_t>(n);
    }
    return true;
}
