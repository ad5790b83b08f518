/*
 * Loads a binary indexed triangle mesh into two member lists, which a separate step turns into
 * facets of a CSTLModel. ReadModelFile empties the lists, reads the facet records and passes the
 * still open file to ReadModelVertexes, which carries on at the position where the vertex records
 * start. Facets precede vertices in the file, so their indexes are checked only later, in
 * AddHostMeshFacets.
 */
#include "model/readers/mesh_file_reader.h"

#include <string_view>

#include "common/text_conversions.h"
#include "geometry/mesh_file_io.h"
#include "geometry/stl_model.h"

namespace {

void Say(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool ReadU32(std::FILE* file, std::uint32_t& out) {
    return std::fread(&out, 4, 1, file) == 1;
}

}  // namespace

CMeshFileReader* CMeshFileReader::instance() {
    // Never destroyed: the reader outlives every model-load thread.
    static CMeshFileReader* reader = new CMeshFileReader;
    return reader;
}

CMeshFileReader::~CMeshFileReader() {
    ClearModelInfo();
}

void CMeshFileReader::ClearModelInfo() {
    m_facets.clear();
    m_vertexes.clear();
    Say("ClearModelInfo() Success !");
}

bool CMeshFileReader::ReadModelFile(const std::wstring& path) {
    // Clearing comes first, so even a failed open leaves nothing from the previous file. A failure
    // after the facet block leaves m_facets filled; the return value tells whether the lists are
    // usable.
    ClearModelInfo();
    const std::string utf8 = WCharToString(path.c_str());
    mesh_io::FilePtr file = mesh_io::Open(utf8.empty() ? nullptr : utf8.c_str(), "rb");
    if (!file) {
        Say("ReadModelFile() Fail to open file!");
        return false;
    }
    std::uint32_t facetCount = 0;
    if (!ReadU32(file.get(), facetCount)) {
        Say("ReadModelFile() read factes faile!");
        return false;
    }
    // The records are read in one piece; a count the file cannot hold fails before the
    // list is sized, so a bad count cannot ask for gigabytes.
    const long long size = mesh_io::FileSize(file.get());
    // The 64-bit product cannot wrap: 400,000,000 facets need 4,800,000,000 bytes, more than 32
    // bits hold. With 2 facets, need is 24, so the file must have at least 28 bytes including the
    // count.
    const unsigned long long need = 12ULL * facetCount;
    if (facetCount == 0 || size < 0 || need > static_cast<unsigned long long>(size - 4)) {
        Say("ReadModelFile() read factes vertices number faile!");
        return false;
    }
    m_facets.resize(facetCount);
    if (std::fread(m_facets.data(), 12, facetCount, file.get()) != facetCount) {
        Say("ReadModelFile() read factes vertices number faile!");
        return false;
    }
    std::uint32_t vertexCount = 0;
    if (!ReadU32(file.get(), vertexCount)) {
        Say("ReadModelFile() read vertices faile!");
        return false;
    }
    const bool result = ReadModelVertexes(vertexCount, file.get());
    Say("ReadModelFile() " + std::string(result ? " Success! " : " Faile! ") +
        " nVertices: " + std::to_string(vertexCount) + " nFacets: " + std::to_string(facetCount));
    return result;
}

bool CMeshFileReader::ReadModelVertexes(std::uint32_t count, std::FILE* file) {
    const auto records = static_cast<std::int32_t>(count);
    std::uint32_t scratch[kHostMeshMaxVertexFacets];
    for (std::int32_t i = 0; i < records; ++i) {
        CHostMeshVertex v;
        std::uint32_t n = 0;
        if (std::fread(&v.x, 4, 1, file) != 1 || std::fread(&v.y, 4, 1, file) != 1 ||
            std::fread(&v.z, 4, 1, file) != 1 || !ReadU32(file, n)) {
            return false;
        }
        // Checked before the read below, because scratch has room for exactly this many indexes.
        if (n > kHostMeshMaxVertexFacets) {
            Say("ReadModelVertexes() Get Vertexes facets error: facets_count " + std::to_string(n));
            return false;
        }
        // The indexes are read only to move the file on to the next vertex record; n = 0 reads
        // nothing and passes.
        if (std::fread(scratch, 4, n, file) != n) return false;
        m_vertexes.push_back(v);
    }
    Say("ReadModelVertexes() read vertexes coordinate end ! size: " + std::to_string(m_vertexes.size()));
    return !m_vertexes.empty();
}

int AddHostMeshFacets(CSTLModel& model, const std::vector<CHostMeshFacet>& facets,
                      const std::vector<CHostMeshVertex>& vertexes) {
    int skipped = 0;
    for (const CHostMeshFacet& f : facets) {
        // Indexes are unsigned and 0-based, so one comparison each is enough: with 8 vertexes, 7
        // is kept and 8 skips the whole facet.
        if (f.v[0] >= vertexes.size() || f.v[1] >= vertexes.size() || f.v[2] >= vertexes.size()) {
            ++skipped;
            continue;
        }
        STLTriangle t;
        for (int k = 0; k < 3; ++k) {
            const CHostMeshVertex& v = vertexes[f.v[k]];
            t.m_Corner[k] = CPoint3D(v.x, v.y, v.z);
        }
        model.AddFacet(t);
    }
    return skipped;
}
