#include "model/readers/off_file_reader.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <type_traits>

#include "geometry/stl_model.h"

namespace {

// sscanf-style reading of leading numbers of a line (C locale; LC_NUMERIC is never changed).
template <class T>
int ScanValues(const std::string& line, T* values, int count) {
    const char* p = line.c_str();
    int read = 0;
    while (read < count) {
        char* end = nullptr;
        if constexpr (std::is_same_v<T, float>) {
            values[read] = std::strtof(p, &end);
        } else {
            const long v = std::strtol(p, &end, 10);
            if (end != p && (v < INT32_MIN || v > INT32_MAX)) return read;
            values[read] = static_cast<T>(v);
        }
        if (end == p) break;
        p = end;
        ++read;
    }
    return read;
}

// "OFF V F E" on one line, as several exporters write it: a keyword ending in "OFF"
// ("COFF", "NOFF", "STOFF"...) followed by exactly three integers. Takes V and F.
bool CountsOnKeywordLine(const std::string& line, std::int32_t (&counts)[2]) {
    size_t i = line.find_first_not_of(" \t\r");
    const size_t keywordEnd = line.find_first_of(" \t\r", i);
    if (i == std::string::npos || keywordEnd == std::string::npos) return false;
    const std::string keyword = line.substr(i, keywordEnd - i);
    if (keyword.size() < 3 || keyword.compare(keyword.size() - 3, 3, "OFF") != 0) return false;
    for (size_t k = 0; k + 3 < keyword.size(); ++k) {
        if (!std::isalnum(static_cast<unsigned char>(keyword[k]))) return false;
    }
    const char* p = line.c_str() + keywordEnd;
    long values[3];
    for (long& v : values) {
        char* end = nullptr;
        errno = 0;
        v = std::strtol(p, &end, 10);
        if (end == p || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
        if (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end))) return false;
        p = end;
    }
    for (; *p != '\0'; ++p) {
        if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    }
    counts[0] = static_cast<std::int32_t>(values[0]);
    counts[1] = static_cast<std::int32_t>(values[1]);
    return true;
}

bool Aborted(const CSTLModel* mesh) {
    return mesh != nullptr && mesh->m_bAbortAll;
}

}  // namespace

bool OFFFileReader::Parse(std::istream& in, CSTLModel* mesh) {
    if (mesh != nullptr) mesh->m_shortfall = {};
    std::string line;
    if (!std::getline(in, line)) return false;  // the "OFF" line
    std::int32_t counts[2] = {0, 0};
    // The counts normally follow on a line of their own; any other first line is ignored.
    if (!CountsOnKeywordLine(line, counts)) {
        if (!std::getline(in, line)) return false;
        if (ScanValues(line, counts, 2) != 2) return false;
    }
    if (counts[0] < 0) return false;
    const std::int32_t vertexCount = counts[0];
    const std::int32_t faceCount = counts[1];

    // Grown line by line rather than sized from the count: a short file with a huge count
    // must not allocate for it. Vertices that were never read stay (0, 0, 0).
    m_vertices.clear();
    for (std::int32_t j = 0; j < vertexCount; ++j) {
        if (!std::getline(in, line)) break;
        if (Aborted(mesh)) return false;
        float v[3] = {0, 0, 0};
        if (ScanValues(line, v, 3) != 3) v[0] = v[1] = v[2] = 0;
        m_vertices.insert(m_vertices.end(), v, v + 3);
    }
    const auto readVertices = static_cast<std::int64_t>(m_vertices.size() / 3);
    if (faceCount < 1) return true;

    auto valid = [&](std::int32_t i) { return i >= 0 && i < readVertices; };
    // Face lines that end the file early: those read stay, the rest are missing. A last line
    // without all its numbers was cut too.
    auto cut = [&](std::int32_t whole) {
        if (mesh != nullptr) mesh->m_shortfall = {MeshFileShortfall::kFaces, whole, faceCount};
        return true;
    };
    for (std::int32_t k = 0; k < faceCount; ++k) {
        if (!std::getline(in, line)) return cut(k);
        if (Aborted(mesh)) return false;
        std::int32_t f[5] = {0, 0, 0, 0, 0};
        const int n = ScanValues(line, f, 5);
        if (n < 4 || (f[0] == 4 && n < 5)) {
            if (in.eof()) return cut(k);
            continue;
        }
        if (f[0] == 4) {
            if (!valid(f[1]) || !valid(f[2]) || !valid(f[3]) || !valid(f[4])) return false;
            m_triangles.insert(m_triangles.end(), {f[1], f[2], f[3], f[1], f[3], f[4]});
        } else if (f[0] == 3) {
            if (!valid(f[1]) || !valid(f[2]) || !valid(f[3])) return false;
            m_triangles.insert(m_triangles.end(), {f[1], f[2], f[3]});
        } else {
            return false;
        }
    }
    return true;
}

bool OFFFileReader::ReadFile(const char* path, CSTLModel* mesh) {
    std::ifstream in(path == nullptr ? "" : path);
    if (!in.is_open()) return false;
    return Parse(in, mesh);
}

bool OFFFileReader::Read(const std::wstring& path, CSTLModel* mesh) {
    if (mesh == nullptr) return false;
    char* utf8 = ReaderPathToUtf8(path);
    const bool ok = utf8 != nullptr && ReadFile(utf8, mesh);
    std::free(utf8);
    const size_t triangles = m_triangles.size() / 3;
    mesh->m_nAnnouncedCount = static_cast<int>(triangles);
    if (ok) {
        for (size_t t = 0; t < triangles; ++t) {
            STLTriangle tri;
            for (int k = 0; k < 3; ++k) {
                const float* v = &m_vertices[3 * static_cast<size_t>(m_triangles[3 * t + k])];
                tri.m_Corner[k] = CPoint3D(v[0], v[1], v[2]);
            }
            mesh->AddFacet(tri);
        }
    }
    m_vertices.clear();
    m_triangles.clear();
    return ok;
}
