#pragma once
// TDSFileReader: 3D Studio mesh files. Every object's faces go to the mesh in the object's
// stored coordinates (local axes, smoothing groups and the keyframer are not applied).

#include "model/readers/i_reader.h"
#include "model/readers/tds_chunk_reader.h"

class TDSFileReader : public IReader {
public:
    bool Read(const std::wstring& path, CSTLModel* mesh) override;
    // Adds the faces of every object; faces with an index outside their object's vertex
    // list are left out.
    static void AddToMesh(const TDSModel& model, CSTLModel* mesh);
    static void FreeModel(TDSModel& model);
};
