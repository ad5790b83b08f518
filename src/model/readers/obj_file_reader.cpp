#include "model/readers/obj_file_reader.h"

#include <cstdlib>

#include "common/log.h"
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
    return m_Obj.ReadFile(path);
}

bool OBJFileReader::Read(const std::wstring& path, CSTLModel* mesh) {
    if (mesh == nullptr) return false;
    // The parse polls the mesh's abort flag itself, so no watcher outlives the read.
    m_Obj.WatchAbortFlag(&mesh->m_bAbortAll);
    char* utf8 = ReaderPathToUtf8(path);
    const bool ok = utf8 != nullptr && ParseFile(utf8);
    if (!m_Obj.objerror.empty()) WriteLogA("[!]error ===> OBJ file refused, " + m_Obj.objerror + ": ", utf8);
    std::free(utf8);
    m_Obj.WatchAbortFlag(nullptr);

    // Every accepted face has at least three vertices; n of them give n - 2 facets.
    int announced = 0;
    for (std::int32_t n : m_Obj.objfacesizes) announced += n - 2;
    mesh->m_nAnnouncedCount = announced;
    if (!ok) return false;

    // Indexes were checked against the vertex list while parsing.
    size_t at = 0;
    for (std::int32_t n : m_Obj.objfacesizes) {
        if (mesh->m_bAbortAll) return false;
        const std::int32_t* f = &m_Obj.objfaces[at];
        for (std::int32_t k = 2; k < n; ++k) AddTriangle(mesh, m_Obj, f[0], f[k - 1], f[k]);
        at += static_cast<size_t>(n);
    }
    return true;
}
