// Any bytes given to the reader of host mesh files (the format tried for files no extension
// reader took: counts, index records, vertices) and its facets added to a mesh: no crash, no
// index outside the vertex list, no allocation beyond what the file holds.
#include "geometry/stl_model.h"
#include "model/readers/mesh_file_reader.h"
#include "reader_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string path = FuzzFilePath("mesh");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    CMeshFileReader reader;
    if (reader.ReadModelFile(std::wstring(path.begin(), path.end()))) {
        CSTLModel mesh;
        AddHostMeshFacets(mesh, reader.m_facets, reader.m_vertexes);
        mesh.GetFacetCount();
    }
    std::remove(path.c_str());
    return 0;
}
