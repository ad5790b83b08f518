/*
 * Loads the chunk tree into a TDSModel, hands its faces to the mesh and empties the model again.
 * The hand-over happens even when the load failed, so the objects read before a fault reach the
 * mesh and a false result can leave facets behind. AddToMesh therefore tests the indexes itself
 * instead of relying on the check at the end of Load.
 */
#include "model/readers/tds_file_reader.h"

#include <cstdlib>

#include "geometry/stl_model.h"

bool TDSFileReader::Read(const std::wstring& path, CSTLModel* mesh) {
    if (mesh == nullptr) return false;
    TDSModel model;
    bool ok = false;
    {
        TDSChunkReader reader;
        char* utf8 = ReaderPathToUtf8(path);
        ok = utf8 != nullptr && reader.Load(model, utf8);
        std::free(utf8);
        AddToMesh(model, mesh);
        FreeModel(model);
    }
    return ok && !mesh->m_bAbortAll;
}

void TDSFileReader::AddToMesh(const TDSModel& model, CSTLModel* mesh) {
    if (model.objects.empty()) {
        mesh->m_nAnnouncedCount = 0;
        return;
    }
    // An abort at this point leaves the announced count as it was, unlike the empty model above,
    // which sets it to 0.
    if (mesh->m_bAbortAll) return;
    int announced = 0;
    for (const TDSObject& object : model.objects) announced += object.faceCount;
    // Counts the faces left out below for a bad index as well, so fewer facets may follow than
    // were announced.
    mesh->m_nAnnouncedCount = announced;
    for (const TDSObject& object : model.objects) {
        const size_t faces = object.faces.size() / 3;
        for (size_t f = 0; f < faces; ++f) {
            const std::int32_t* idx = &object.faces[3 * f];
            if (idx[0] >= object.vertexCount || idx[1] >= object.vertexCount ||
                idx[2] >= object.vertexCount || idx[0] < 0 || idx[1] < 0 || idx[2] < 0) {
                continue;
            }
            STLTriangle t;
            for (int k = 0; k < 3; ++k) {
                const float* v = &object.vertices[3 * static_cast<size_t>(idx[k])];
                t.m_Corner[k] = CPoint3D(v[0], v[1], v[2]);
            }
            mesh->AddFacet(t);
            // The facets added before an abort stay in the mesh.
            if (mesh->m_bAbortAll) return;
        }
    }
}

void TDSFileReader::FreeModel(TDSModel& model) {
    for (TDSObject& object : model.objects) {
        object.vertices = {};
        object.mapCoords = {};
        object.faces = {};
    }
    model.objects = {};
    model.materials = {};
    model.objectCount = 0;
    model.materialCount = 0;
}
