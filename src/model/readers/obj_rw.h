#pragma once
// ObjRW: a strict line parser of Wavefront OBJ text. A line with a known keyword ("v", "vt",
// "vn", "f"/"fo", "g", "s", "o", "mtllib", "usemtl") must have exactly its form, otherwise the
// whole parse fails; other keywords are kept as warnings. Face indexes are checked against
// the entries read so far and stored 1-based (relative ones resolved), so every stored
// index names an existing entry.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// Lines longer than this are refused: a face of a hundred thousand corners written with
// texture and normal indexes takes a few MiB, and nothing else on a line comes near.
inline constexpr std::size_t kObjLineLimit = std::size_t{16} << 20;

struct ObjPoint {
    double x = 0, y = 0, z = 0;
};

struct ObjTexPoint {
    double u = 0, v = 0, w = -1;
    bool has_w = false;
};

class ObjRW {
public:
    ObjRW() = default;
    ~ObjRW() = default;

    // A file that cannot be opened parses as empty (true).
    bool ReadFile(const char* path);
    // True when the stream ended without a malformed line, a line longer than lineLimit
    // bytes or an abort; at most one line is held at a time.
    bool ParseStream(std::istream& in, std::size_t lineLimit = kObjLineLimit);

    // The parse also stops at the next line once *flag is non-zero (the mesh's abort flag).
    void WatchAbortFlag(const std::atomic<int>* flag) { m_pWatchedAbort = flag; }

    int GetGeometricVertexNum() const;
    int GetTextureVertexNum() const;
    int GetVertexNormalNum() const;
    // Only valid while every face has the same vertex count (HasUniformFaces).
    int GetFacesNum() const;
    int GetGroupNamesNum() const;
    int GetSmoothGroupsNum() const;
    int GetObjectNameNum() const;
    int GetMaterialLibNum() const;
    int GetMaterialNameNum() const;
    int GetVerticesPerFaceNum() const { return number_of_vertices_per_face; }
    bool HasUniformFaces() const;

    std::vector<ObjPoint> objPnts;
    std::vector<ObjPoint> objNormals;
    std::vector<ObjTexPoint> objTexPnts;
    std::vector<std::int32_t> objfaces;
    std::vector<std::int32_t> objtexindices;
    std::vector<std::int32_t> objnormalindices;
    std::vector<std::string> objgroupnames;
    std::vector<std::string> objobjectnames;
    std::vector<std::int32_t> objsmoothgroup;
    std::vector<std::string> objmtllibnames;
    std::vector<std::string> objmaterialnames;
    std::int32_t number_of_geometric_vertices = 0;
    std::int32_t number_of_texture_vertices = 0;
    std::int32_t number_of_vertex_normals = 0;
    std::int32_t number_of_faces = 0;
    std::int32_t number_of_group_names = 0;
    std::int32_t number_of_smoothing_groups = 0;
    std::int32_t number_of_object_names = 0;
    std::int32_t number_of_material_libraries = 0;
    std::int32_t number_of_material_names = 0;
    std::int32_t number_of_vertices_per_face = 0;
    std::string objnotes;
    std::string objwarnings;
    // Why the parse failed, when a line was refused for its length.
    std::string objerror;
    std::atomic<bool> abort_flag{false};
    // The vertex count of each accepted face, so that files mixing triangles and
    // quadrilaterals are split face by face.
    std::vector<std::int32_t> objfacesizes;

private:
    bool ParseLine(const std::string& line);
    bool ParseFace(const std::string& line, size_t pos);

    const std::atomic<int>* m_pWatchedAbort = nullptr;
};
