#include "geometry/indexed_mesh_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "geometry/stl_model.h"

namespace {

constexpr int kHeaderLength = 80;
constexpr int kTextLineLimit = 10240;         // 10239 characters and the NUL
constexpr double kQuantumRange = 16777216.0;  // 2^24

std::uint32_t Quantum(double c, double origin, double step) {
    const double v = std::trunc((c - origin) / step);
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, kQuantumRange - 1.0));
}

// The number after the n-th "=" of the line, behind one skipped character; 0 when missing.
template <class T>
T ValueAfterEquals(const char* line, int n) {
    const char* p = line;
    for (int i = 0; i <= n; ++i) {
        p = std::strchr(p, '=');
        if (p == nullptr) return T{};
        ++p;
    }
    if (*p == '\0') return T{};
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+') ++p;
    T value{};
    std::from_chars(p, p + std::strlen(p), value);
    return value;
}

}  // namespace

void WriteFloatPoint(mesh_io::Writer& out, const CPoint3D& p) {
    out.F32(static_cast<float>(p.x));
    out.F32(static_cast<float>(p.y));
    out.F32(static_cast<float>(p.z));
}

bool ReadFloatPoint(mesh_io::Reader& in, CPoint3D& p) {
    float v[3];
    if (!in.Bytes(v, sizeof v)) return false;
    p.x = v[0];
    p.y = v[1];
    p.z = v[2];
    return true;
}

void WriteQuantizedPoint(mesh_io::Writer& out, const CQuantizer& q, const CPoint3D& p) {
    out.U24(Quantum(p.x, q.m_Origin.x, q.m_dStep));
    out.U24(Quantum(p.y, q.m_Origin.y, q.m_dStep));
    out.U24(Quantum(p.z, q.m_Origin.z, q.m_dStep));
}

bool ReadQuantizedPoint(mesh_io::Reader& in, const CQuantizer& q, CPoint3D& p) {
    std::uint32_t v[3];
    if (!in.U24(v[0]) || !in.U24(v[1]) || !in.U24(v[2])) return false;
    p.x = v[0] * q.m_dStep + q.m_Origin.x;
    p.y = v[1] * q.m_dStep + q.m_Origin.y;
    p.z = v[2] * q.m_dStep + q.m_Origin.z;
    return true;
}

int CSTLModel::WriteIndexedModel(const char* path) {
    const auto file = mesh_io::OpenReplacement(path);
    if (!file) return 0;
    mesh_io::Writer out(file->Stream());
    out.PaddedText(kIndexedMeshHeader, kHeaderLength);
    out.U32(static_cast<std::uint32_t>(m_VertexTree.m_nCount));
    int counter = 0;
    m_VertexTree.WriteVertices(file->Stream(), counter);
    m_nFacetCount = GetFacetCount();
    out.U32(static_cast<std::uint32_t>(m_nFacetCount));
    ForEachFacet([this, &out](const CFacet* f) {
        for (const tagVertexNode* v : f->m_pVertex) out.I32(m_VertexTree.WrittenIndex(v));
    });
    return out.Finish() && file->Commit() ? 1 : 0;
}

int CSTLModel::ReadIndexedModel(const char* path) {
    mesh_io::FilePtr file = mesh_io::Open(path, "rb");
    if (!file) return 0;
    SetPath(path);
    std::memset(m_szHeader, 0, kHeaderLength + 1);
    if (std::fread(m_szHeader, 1, kHeaderLength, file.get()) != static_cast<std::size_t>(kHeaderLength))
        return 0;
    if (std::strstr(m_szHeader, "CSM2.0") != nullptr) {
        file.reset();
        return ReadCSM(path, 0);
    }
    mesh_io::Reader in(file.get());
    // Both counts are checked against the bytes left before anything is sized by them.
    std::uint32_t vertexCount = 0;
    if (!in.U32(vertexCount) || vertexCount > static_cast<std::uint64_t>(in.Remaining()) / 12) return 0;
    std::vector<CPoint3D> vertices(vertexCount);
    for (CPoint3D& v : vertices) {
        if (!ReadFloatPoint(in, v)) return 0;
    }
    std::uint32_t facetCount = 0;
    if (!in.U32(facetCount) || facetCount > static_cast<std::uint64_t>(in.Remaining()) / 12) return 0;
    for (std::uint32_t i = 0; i < facetCount; ++i) {
        if (m_bAbortRead) return 0;
        std::int32_t index[3];
        if (!in.Bytes(index, sizeof index)) return 0;
        STLTriangle t;
        for (int k = 0; k < 3; ++k) {
            if (index[k] < 0 || static_cast<std::uint32_t>(index[k]) >= vertexCount) return 0;
            t.m_Corner[k] = vertices[static_cast<std::size_t>(index[k])];
        }
        AddFacet(t);
    }
    return 1;
}

namespace {

// One directed edge of a CSM2.0 region's boundary loop with the facet beyond it.
struct LoopEdge {
    tagVertexNode* from;
    tagVertexNode* to;
    CFacet* apexFacet;  // null when none
    tagVertexNode* apex;
};

// The last facet of `from`'s array with work mark 1 that uses both ends.
LoopEdge MakeEdge(tagVertexNode* from, tagVertexNode* to) {
    LoopEdge e{from, to, nullptr, nullptr};
    for (int i = from->m_nFacets - 1; i >= 0; --i) {
        CFacet* f = from->m_ppFacets[i];
        if (f->m_nMark == 1 && f->HasVertex(to)) {
            e.apexFacet = f;
            for (tagVertexNode* v : f->m_pVertex) {
                if (v != from && v != to) e.apex = v;
            }
            break;
        }
    }
    return e;
}

// The apex, or null when there is none or its facet was taken since the edge was made.
tagVertexNode* ApexOf(const LoopEdge& e) {
    return e.apexFacet != nullptr && e.apexFacet->m_nMark == 1 ? e.apex : nullptr;
}

struct RegionEntry {
    signed char s;
    std::uint8_t n;
};

}  // namespace

int CSTLModel::WriteCSM2(const char* path) {
    const auto file = mesh_io::OpenReplacement(path);
    if (!file) return 0;
    mesh_io::Writer out(file->Stream());
    out.PaddedText(kCsm2Header, kHeaderLength);
    const CBoundBox3D& box = m_VertexTree.m_Box;
    CQuantizer quant;
    quant.m_Origin = box.m_ptMin;
    const double extent = std::max(
        {box.m_ptMax.x - box.m_ptMin.x, box.m_ptMax.y - box.m_ptMin.y, box.m_ptMax.z - box.m_ptMin.z});
    quant.m_dStep = (extent + 1.0) / kQuantumRange;
    out.F64(quant.m_Origin.x);
    out.F64(quant.m_Origin.z);
    out.F64(quant.m_Origin.y);
    out.F64(quant.m_dStep);

    std::vector<CFacet*> work;
    ForEachFacet([&work](CFacet* f) {
        f->m_nMark = 1;
        work.push_back(f);
    });
    std::deque<LoopEdge> loop;
    std::vector<const tagVertexNode*> points;
    std::vector<RegionEntry> entries;
    for (CFacet* h : work) {
        if (h->m_nMark == 0) continue;
        h->m_nMark = 0;
        points.assign({h->m_pVertex[0], h->m_pVertex[1], h->m_pVertex[2]});
        entries.clear();
        loop.clear();
        for (int k = 0; k < 3; ++k) loop.push_back(MakeEdge(h->m_pVertex[k], h->m_pVertex[(k + 1) % 3]));

        while (!loop.empty()) {
            tagVertexNode* apex = ApexOf(loop.front());
            const int size = static_cast<int>(loop.size());
            if (apex == nullptr) {
                int n = 0;
                while (n < size && n < 127 && ApexOf(loop[static_cast<std::size_t>(n)]) == nullptr) ++n;
                entries.push_back({0, static_cast<std::uint8_t>(n)});
                loop.erase(loop.begin(), loop.begin() + n);
                continue;
            }
            int r = 0;
            while (r < size && ApexOf(loop[static_cast<std::size_t>(r)]) == apex) ++r;
            int t = 0;
            while (t < size - r && t < 126 && ApexOf(loop[static_cast<std::size_t>(size - 1 - t)]) == apex)
                ++t;
            int s;
            int n;
            if (size == 1) {
                s = 1;
                n = 1;
            } else if (r == size) {
                s = 1;
                n = std::min(size, 127);
            } else if (t > 0) {
                s = -t;
                n = std::min(t + r, 127);
            } else {
                s = 1;
                n = std::min(r, 127);
            }
            for (int i = 0; i < -s; ++i) {
                loop.push_front(loop.back());
                loop.pop_back();
            }
            tagVertexNode* p = loop.front().from;
            tagVertexNode* end = nullptr;
            for (int i = 0; i < n; ++i) {
                LoopEdge e = loop.front();
                loop.pop_front();
                if (e.apexFacet != nullptr) e.apexFacet->m_nMark = 0;
                end = e.to;
            }
            entries.push_back({static_cast<signed char>(s), static_cast<std::uint8_t>(n)});
            points.push_back(apex);
            loop.push_front(MakeEdge(apex, end));
            loop.push_front(MakeEdge(p, apex));
        }

        out.I32(static_cast<std::int32_t>(entries.size()));
        for (int k = 0; k < 3; ++k) WriteQuantizedPoint(out, quant, *points[static_cast<std::size_t>(k)]);
        std::size_t nextPoint = 3;
        for (const RegionEntry& e : entries) {
            out.U8(static_cast<std::uint8_t>(e.s));
            out.U8(e.n);
            if (e.s != 0 && e.n != 0) WriteQuantizedPoint(out, quant, *points[nextPoint++]);
        }
    }
    return out.Finish() && file->Commit() ? 1 : 0;
}

int CSTLModel::ReadTextMesh(const char* path) {
    mesh_io::FilePtr file = mesh_io::Open(path, "r");
    if (!file) return 0;
    SetPath(path);
    std::vector<CPoint3D> vertices;
    const long long size = mesh_io::FileSize(file.get());
    if (size > 0) vertices.reserve(static_cast<std::size_t>(size / 60));
    auto line = std::make_unique<char[]>(kTextLineLimit);
    enum { kVertices, kTriangles, kDone } section = kVertices;
    while (section != kDone && !m_bAbortRead &&
           std::fgets(line.get(), kTextLineLimit, file.get()) != nullptr) {
        for (char* p = line.get(); *p != '\0'; ++p) {
            if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
        }
        if (section == kVertices) {
            if (std::strstr(line.get(), "/VERTICES") != nullptr) {
                section = kTriangles;
            } else if (std::strstr(line.get(), "VERTEX") != nullptr) {
                vertices.emplace_back(ValueAfterEquals<double>(line.get(), 0),
                                      ValueAfterEquals<double>(line.get(), 1),
                                      ValueAfterEquals<double>(line.get(), 2));
            }
            continue;
        }
        if (std::strstr(line.get(), "/TRIANGLES") != nullptr) {
            section = kDone;
        } else if (std::strstr(line.get(), "TRIANGLE ") != nullptr) {
            STLTriangle t;
            bool valid = true;
            for (int k = 0; k < 3; ++k) {
                const long long index = ValueAfterEquals<long long>(line.get(), k);
                if (index < 0 || index >= static_cast<long long>(vertices.size())) {
                    valid = false;
                    break;
                }
                t.m_Corner[k] = vertices[static_cast<std::size_t>(index)];
            }
            if (valid) AddFacet(t);
        }
    }
    return 1;
}
