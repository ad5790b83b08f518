/*
 * Stores a triangle mesh as strips whose vertices are written in full once and then called up by
 * number. ReadCSM checks the header, reads origin, scale and count, and lets StripDecoder turn
 * each corner into a point while the model gains one facet per step. WriteCSM walks from facet to
 * facet over shared edges, with m_nMark at 1 on those not yet written. Both sides number full
 * vertices from 1 in file order, so a vertex must get its number just when its coordinates go out,
 * or later references would point elsewhere.
 */
#include "geometry/compact_mesh_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/indexed_mesh_file.h"
#include "geometry/mesh_file_io.h"
#include "geometry/stl_model.h"

namespace {

struct Origin {
    double x = 0.0, y = 0.0, z = 0.0;
    double scale = 0.0;
};

// A vertex given in full: three float32, or three u16 quanta when scale is not 0.
bool ReadFullVertex(mesh_io::Reader& in, const Origin& o, CPoint3D& p) {
    if (o.scale == 0.0) return ReadFloatPoint(in, p);
    std::uint16_t q[3];
    if (!in.Bytes(q, sizeof q)) return false;
    p.x = static_cast<float>(q[0] / o.scale + o.x);
    p.y = static_cast<float>(q[1] / o.scale + o.y);
    p.z = static_cast<float>(q[2] / o.scale + o.z);
    return true;
}

// The value is cut off, not rounded, so a coordinate reads back up to one quantum lower. With
// origin 10 and scale 655.36, 12.5 gives 1638.4, is stored as 1638 and returns as about 12.4994.
// The clamp matters for extents above 65535, whose far side would no longer fit the 16 bits.
std::uint16_t Quantise(double c, double origin, double scale) {
    const double q = std::trunc((static_cast<double>(static_cast<float>(c)) - origin) * scale);
    return static_cast<std::uint16_t>(std::clamp(q, 0.0, 65535.0));
}

void WriteFullVertex(mesh_io::Writer& out, const Origin& o, const tagVertexNode* v) {
    if (o.scale == 0.0) {
        WriteFloatPoint(out, *v);
        return;
    }
    const std::uint16_t q[3] = {Quantise(v->x, o.x, o.scale), Quantise(v->y, o.y, o.scale),
                                Quantise(v->z, o.z, o.scale)};
    out.Bytes(q, sizeof q);
}

// Decodes the strips into triangles; the vertex table holds the full vertices read so far.
class StripDecoder {
public:
    // Holds references to the reader and the origin, so both must outlive the decoder.
    StripDecoder(mesh_io::Reader& in, const Origin& origin, int announced)
        : m_in(in), m_origin(origin), m_announced(announced) {
        // The table grows up to the announced count but never beyond what the rest of the
        // file can hold, so a lying count cannot make a large allocation.
        const long long bytesPerVertex = origin.scale == 0.0 ? 12 : 6;
        const long long fits = in.Remaining() / bytesPerVertex;
        m_table.reserve(static_cast<std::size_t>(std::min<long long>(announced, fits)));
    }

    // A full vertex (appended to the table) or a reference to one.
    bool Full(CPoint3D& p) {
        if (static_cast<int>(m_table.size()) >= m_announced) return false;
        if (!ReadFullVertex(m_in, m_origin, p)) return false;
        m_table.push_back(p);
        return true;
    }
    bool Numbered(std::uint32_t number, CPoint3D& p) const {
        // The test for 0 comes first because number - 1 is unsigned and would wrap to a huge
        // index. A number above the table size names a vertex that has not been read yet.
        if (number < 1 || number > m_table.size()) return false;
        p = m_table[number - 1];
        return true;
    }

private:
    mesh_io::Reader& m_in;
    const Origin& m_origin;
    int m_announced;
    std::vector<CPoint3D> m_table;
};

void AddTriangle(CSTLModel& model, const CPoint3D& a, const CPoint3D& b, const CPoint3D& c) {
    STLTriangle t;
    t.m_Corner[0] = a;
    t.m_Corner[1] = b;
    t.m_Corner[2] = c;
    model.AddFacet(t);
}

}  // namespace

int CSTLModel::ReadCSM(const char* path, int countOnly) {
    mesh_io::FilePtr file = mesh_io::Open(path, "rb");
    if (!file) return 0;
    SetPath(path);
    std::memset(m_szHeader, 0, kCsmHeaderLength + 1);
    if (std::fread(m_szHeader, 1, kCsmHeaderLength, file.get()) !=
        static_cast<std::size_t>(kCsmHeaderLength)) {
        return 0;
    }
    // strstr needs terminated text, and fread adds no terminator.
    m_szHeader[kCsmHeaderLength - 1] = '\0';
    const bool v5 = std::strstr(m_szHeader, "CSM5.0") != nullptr;
    if (!v5 && std::strstr(m_szHeader, "CSM3.0") == nullptr && std::strstr(m_szHeader, "CSM4.0") == nullptr)
        return 0;
    // The long header includes the 80 bytes already read, so reading starts over; the origin then
    // follows at byte 4096 instead of 80.
    if (v5) {
        std::rewind(file.get());
        if (std::fread(m_szHeader, 1, kCsmLongHeaderLength, file.get()) !=
            static_cast<std::size_t>(kCsmLongHeaderLength)) {
            return 0;
        }
        // Callers search the colour line as text; keep the block terminated.
        m_szHeader[kCsmLongHeaderLength - 1] = '\0';
    }

    mesh_io::Reader in(file.get());
    Origin origin;
    std::int32_t count = 0;
    if (!in.F64(origin.x) || !in.F64(origin.y) || !in.F64(origin.z) || !in.F64(origin.scale) ||
        !in.I32(count)) {
        return 0;
    }
    // The upper limit is the largest number a step code can carry; it also keeps 2 * count within
    // an int.
    if (count < 0 || count > kCsmMaxVertices) return 0;
    // An estimate of the facets, not their count: a closed surface has nearly twice as many
    // triangles as vertices (a cube has 8 vertices and 12 triangles, and 16 is announced).
    m_nAnnouncedCount = 2 * count;
    if (countOnly) return m_nAnnouncedCount;

    StripDecoder strips(in, origin, count);
    CPoint3D s[3];
    while (!m_bAbortRead) {
        std::uint8_t flag;
        // Running out of bytes where a start flag is due is the normal end, as nothing follows the
        // last strip.
        if (!in.U8(flag)) break;
        for (int i = 0; i < 3; ++i) {
            // Flag 5, for example, has bits 0 and 2 set: corners 0 and 2 come in full, corner 1 as
            // a number.
            if (flag & (1 << i)) {
                if (!strips.Full(s[i])) return 0;
            } else {
                std::uint32_t number;
                if (!in.U24(number) || !strips.Numbered(number, s[i])) return 0;
            }
        }
        AddTriangle(*this, s[0], s[1], s[2]);
        for (;;) {
            if (m_bAbortRead) return 0;
            std::uint8_t code;
            if (!in.U8(code) || code == 0) break;
            CPoint3D q;
            if (code & kCsmStepFullVertex) {
                if (!strips.Full(q)) return 0;
            } else {
                std::uint8_t b[2];
                if (!in.Bytes(b, 2)) return 0;
                // Five low bits come from the code byte and eight from each of the other two, 21
                // in all. Number 1000 arrives as 8 in the code's upper bits, then 31 and 0: 8 | 31
                // << 5 = 1000.
                const std::uint32_t number = (static_cast<std::uint32_t>(code) >> 3) |
                                             (static_cast<std::uint32_t>(b[0]) << 5) |
                                             (static_cast<std::uint32_t>(b[1]) << 13);
                if (!strips.Numbered(number, q)) return 0;
            }
            // Either way the new triangle runs through the shared edge against the direction of
            // the previous one, which keeps the whole strip wound alike.
            if (code & kCsmStepShareS1S2) {
                const CPoint3D s1 = s[0];
                s[0] = q;
                s[2] = s1;
                // s[1] stays S2
            } else {
                const CPoint3D s1 = s[0];
                s[0] = q;
                s[1] = s1;
                // s[2] stays S3
            }
            AddTriangle(*this, s[0], s[1], s[2]);
        }
    }
    // Facets added before an abort stay in the model.
    return m_bAbortRead ? 0 : 1;
}

// Starts a strip at each facet still marked and extends it while a marked neighbour is found.
// Overwrites the facets' marks and the tree's written indices.
int CSTLModel::WriteCSM(int /*mode*/, const char* path, int compress, const char* header, int headerLength) {
    if (m_VertexTree.m_nCount > kCsmMaxVertices) return 0;
    if (headerLength < 0 || headerLength > kCsmLongHeaderLength) return 0;
    const auto file = mesh_io::OpenReplacement(path);
    if (!file) return 0;
    mesh_io::Writer out(file->Stream());

    if (header != nullptr) {
        // A length of 0 stands for the short header, so `header` must then hold 80 bytes.
        out.Bytes(header, static_cast<std::size_t>(headerLength == 0 ? kCsmHeaderLength : headerLength));
    } else {
        out.PaddedText(compress ? kCsmHeaderCompressed : kCsmHeaderFloat, kCsmHeaderLength);
    }
    const CBoundBox3D& box = m_VertexTree.m_Box;
    Origin origin{box.m_ptMin.x, box.m_ptMin.y, box.m_ptMin.z, 0.0};
    if (compress) {
        const double extent = std::max(
            {box.m_ptMax.x - box.m_ptMin.x, box.m_ptMax.y - box.m_ptMin.y, box.m_ptMax.z - box.m_ptMin.z});
        // The added 1 avoids a division by zero for a single point and keeps the far side below
        // 65536: extent 99 gives scale 655.36 and a top value of 64880.64.
        origin.scale = 65536.0 / (extent + 1.0);
    }
    out.F64(origin.x);
    out.F64(origin.y);
    out.F64(origin.z);
    out.F64(origin.scale);
    out.I32(m_VertexTree.m_nCount);

    m_nWrittenVertices = 0;
    // Index 0 means "not in this file yet", so the indices of an earlier write have to go.
    m_VertexTree.ClearWrittenIndices();
    std::vector<CFacet*> work;
    work.reserve(static_cast<std::size_t>(GetFacetCount()));
    ForEachFacet([&work](CFacet* f) {
        f->m_nMark = 1;
        work.push_back(f);
    });

    auto writeStartVertex = [&](tagVertexNode* v) {
        const int index = m_VertexTree.WrittenIndex(v);
        if (index == 0) {
            WriteFullVertex(out, origin, v);
            m_VertexTree.SetWrittenIndex(v, ++m_nWrittenVertices);
        } else {
            out.U24(static_cast<std::uint32_t>(index));
        }
    };
    auto writeStart = [&](tagVertexNode* a, tagVertexNode* b, tagVertexNode* c) {
        // The flag is complete before any corner goes out, because writing a corner gives it an
        // index and would clear its bit.
        std::uint8_t flag = 0;
        if (m_VertexTree.WrittenIndex(a) == 0) flag |= 1;
        if (m_VertexTree.WrittenIndex(b) == 0) flag |= 2;
        if (m_VertexTree.WrittenIndex(c) == 0) flag |= 4;
        out.U8(flag);
        writeStartVertex(a);
        writeStartVertex(b);
        writeStartVertex(c);
    };

    enum Edge { kNone, kAB, kBC, kCA };
    for (CFacet* h : work) {
        if (m_bAbortAll) break;
        if (h->m_nMark == 0) continue;
        h->m_nMark = 0;
        tagVertexNode* a = h->m_pVertex[0];
        tagVertexNode* b = h->m_pVertex[1];
        tagVertexNode* c = h->m_pVertex[2];
        CFacet* current = h;
        bool started = false;
        for (;;) {
            CFacet* next = nullptr;
            Edge edge = kNone;
            if (!m_bAbortAll) {
                auto tryEdge = [&](tagVertexNode* x, tagVertexNode* y, Edge which) {
                    if (next != nullptr) return;
                    CFacet* n = current->GetOrientedAdjacentFacet(x, y);
                    if (n != nullptr && n->m_nMark == 1) {
                        next = n;
                        edge = which;
                    }
                };
                tryEdge(a, b, kAB);
                // From the second triangle on, b-c is the edge just crossed, and a step code
                // cannot name it. The first triangle may still leave over it, as its corners are
                // not written yet.
                if (!started) tryEdge(b, c, kBC);
                tryEdge(c, a, kCA);
            }
            if (next == nullptr) {
                if (!started) writeStart(h->m_pVertex[0], h->m_pVertex[1], h->m_pVertex[2]);
                out.U8(0);
                break;
            }
            next->m_nMark = 0;
            // The start waits until the first exit edge is known, since steps leave only over S1S2
            // or S3S1. For an exit over b-c the corners go out as (b, c, a), which makes that edge
            // S1S2.
            if (!started) {
                if (edge == kBC) {
                    writeStart(h->m_pVertex[1], h->m_pVertex[2], h->m_pVertex[0]);
                } else {
                    writeStart(h->m_pVertex[0], h->m_pVertex[1], h->m_pVertex[2]);
                }
                started = true;
            }
            // The corner of the new facet that is not on the shared edge.
            const tagVertexNode* e0 = edge == kAB ? a : edge == kBC ? b : c;
            const tagVertexNode* e1 = edge == kAB ? b : edge == kBC ? c : a;
            int k = 0;
            while (next->m_pVertex[k] == e0 || next->m_pVertex[k] == e1) ++k;
            tagVertexNode* q = next->m_pVertex[k];
            std::uint8_t code = kCsmStepFirst;
            if (edge == kAB || edge == kBC) code |= kCsmStepShareS1S2;
            const int index = m_VertexTree.WrittenIndex(q);
            if (index == 0) {
                out.U8(code | kCsmStepFullVertex);
                WriteFullVertex(out, origin, q);
                m_VertexTree.SetWrittenIndex(q, ++m_nWrittenVertices);
            } else {
                const auto number = static_cast<std::uint32_t>(index);
                out.U8(static_cast<std::uint8_t>(code | ((number & 0x1F) << 3)));
                out.U8(static_cast<std::uint8_t>(number >> 5));
                out.U8(static_cast<std::uint8_t>(number >> 13));
            }
            // This is the corner order the reader arrives at: `next` holds the shared edge
            // reversed, so Q is followed by S2, S1 or by S1, S3. Any other order would make the
            // following codes name the wrong edges.
            a = q;
            b = next->m_pVertex[(k + 1) % 3];
            c = next->m_pVertex[(k + 2) % 3];
            current = next;
        }
    }
    // An aborted write is never committed: the old file stays.
    if (!out.Finish() || m_bAbortAll) return 0;
    return file->Commit() ? 1 : 0;
}
