/*
 * Turns a PLY file into facets of a CSTLModel in two stages. ReadPlyFile registers the callbacks,
 * and the PLY reader calls them as it runs through the file, with the PlyReadState passed as user
 * data collecting vertices and index triples. Read then checks the indexes and only afterwards
 * adds facets, so a file that fails the check adds none.
 */
#include "model/readers/ply_file_reader.h"

#include <cmath>
#include <cstdlib>

#include "geometry/stl_model.h"

namespace {

PlyReadState* StateOf(p_ply_argument argument) {
    void* data = nullptr;
    ply_get_argument_user_data(argument, &data, nullptr);
    return static_cast<PlyReadState*>(data);
}

}  // namespace

// One callback serves x, y and z and tells them apart by counting calls: the first two values wait
// in the state and the third completes the vertex.
int PLYFileReader::PlyVertexCallback(p_ply_argument argument) {
    PlyReadState* s = StateOf(argument);
    const auto value = static_cast<float>(ply_get_argument_value(argument));
    switch (s->coordinate) {
        case 0:
            s->x = value;
            s->coordinate = 1;
            break;
        case 1:
            s->y = value;
            s->coordinate = 2;
            break;
        default:
            s->vertices.push_back({s->x, s->y, value});
            s->coordinate = 0;
            break;
    }
    return 1;
}

int PLYFileReader::PlyFaceCallback(p_ply_argument argument) {
    PlyReadState* s = StateOf(argument);
    long position = 0;
    ply_get_argument_property(argument, nullptr, nullptr, &position);
    // The PLY reader reports a list's length at position -1. That call and the entries after the
    // third are passed over, so a face 4 5 6 7 gives the triangle 4 5 6 and a list of two adds no
    // face.
    if (position < 0 || position > 2) return 1;
    const double raw = ply_get_argument_value(argument);
    std::int32_t value = -1;
    // The range test comes before the cast because converting a double that does not fit is
    // undefined; NaN fails it too.
    if (raw >= INT32_MIN && raw <= INT32_MAX) {
        value = static_cast<std::int32_t>(raw);
    } else {
        s->badIndex = true;
    }
    if (position == 0) {
        s->a = value;
    } else if (position == 1) {
        s->b = value;
    } else {
        s->faces.push_back({s->a, s->b, value});
    }
    return 1;
}

bool PLYFileReader::ReadPlyFile(const char* path, PlyReadState& state) {
    p_ply ply = ply_open(path, nullptr, 0, nullptr);
    if (ply == nullptr) return false;
    bool ok = ply_read_header(ply) != 0;
    if (ok) {
        ply_set_read_cb(ply, "vertex", "x", PlyVertexCallback, &state, 0);
        ply_set_read_cb(ply, "vertex", "y", PlyVertexCallback, &state, 0);
        ply_set_read_cb(ply, "vertex", "z", PlyVertexCallback, &state, 0);
        if (ply_set_read_cb(ply, "face", "vertex_indices", PlyFaceCallback, &state, 0) == 0) {
            ply_set_read_cb(ply, "face", "vertex_index", PlyFaceCallback, &state, 0);
        }
        ok = ply_read(ply) != 0;
    }
    ply_close(ply);
    return ok;
}

bool PLYFileReader::Read(const std::wstring& path, CSTLModel* mesh) {
    if (mesh == nullptr) return false;
    PlyReadState state;
    char* utf8 = ReaderPathToUtf8(path);
    bool ok = utf8 != nullptr && ReadPlyFile(utf8, state);
    std::free(utf8);
    // Set even when the read failed, to the number of faces collected up to then.
    mesh->m_nAnnouncedCount = static_cast<int>(state.faces.size());

    const auto vertexCount = static_cast<std::int64_t>(state.vertices.size());
    auto valid = [&](std::int32_t i) { return i >= 0 && i < vertexCount; };
    for (const auto& f : state.faces) {
        if (!valid(f[0]) || !valid(f[1]) || !valid(f[2])) ok = false;
    }
    if (state.badIndex) ok = false;
    if (!ok) return false;
    for (const auto& f : state.faces) {
        // An abort reports failure but keeps the facets added so far in the mesh.
        if (mesh->m_bAbortAll) return false;
        STLTriangle t;
        for (int k = 0; k < 3; ++k) {
            const auto& v = state.vertices[static_cast<size_t>(f[k])];
            t.m_Corner[k] = CPoint3D(v[0], v[1], v[2]);
        }
        mesh->AddFacet(t);
    }
    return true;
}
