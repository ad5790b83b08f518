#pragma once
// Reader of host mesh files: a binary indexed triangle mesh that lists, for every vertex,
// the facets around it. Any file the extension readers could not read is tried as this
// format; it has no header or magic number, so only its counts and its length decide.
//
// Layout, little-endian: u32 F, F facet records of three u32 vertex indexes (0-based),
// u32 V, V vertex records of float32 x, y, z, a u32 count n (at most 1024) and n u32 facet
// indexes (read and dropped). Bytes after the last vertex record are ignored.
//
// The reader keeps the last file's lists until the next read or ClearModelInfo; its
// progress and failure lines go to standard output. It is one unguarded object used from
// the model-load thread only.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CSTLModel;

struct CHostMeshFacet {
    std::uint32_t v[3];
};

struct CHostMeshVertex {
    float x, y, z;
};

inline constexpr std::uint32_t kHostMeshMaxVertexFacets = 1024;

class CMeshFileReader {
public:
    static CMeshFileReader* instance();

    CMeshFileReader() = default;
    ~CMeshFileReader();
    CMeshFileReader(const CMeshFileReader&) = delete;
    CMeshFileReader& operator=(const CMeshFileReader&) = delete;

    // Reads a whole file into the two lists; false (with its message) on any failure.
    bool ReadModelFile(const std::wstring& path);
    // Reads `count` vertex records; true when m_vertexes is not empty afterwards.
    bool ReadModelVertexes(std::uint32_t count, std::FILE* file);
    // Empties both lists (their storage stays).
    void ClearModelInfo();

    std::vector<CHostMeshFacet> m_facets;
    std::vector<CHostMeshVertex> m_vertexes;
};

// Adds one facet per facet record to `model`, corners in the record's order. Records that
// name a vertex outside `vertexes` are skipped; returns how many were.
int AddHostMeshFacets(CSTLModel& model, const std::vector<CHostMeshFacet>& facets,
                      const std::vector<CHostMeshVertex>& vertexes);
