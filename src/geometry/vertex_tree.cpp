#include "geometry/vertex_tree.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "common/zq_assert.h"
#include "geometry/avl_rotation.h"
#include "geometry/facet.h"

namespace {

constexpr int kNodesPerBlock = 4096;

}  // namespace

tagVertexNode* CVertexTree::NewNode(const CPoint3D& p) {
    if (m_Blocks.empty() || m_nUsedInBlock == kNodesPerBlock) {
        m_Blocks.emplace_back(::operator new(sizeof(tagVertexNode) * kNodesPerBlock));
        m_nUsedInBlock = 0;
    }
    void* slot = static_cast<tagVertexNode*>(m_Blocks.back().get()) + m_nUsedInBlock++;
    return ::new (slot) tagVertexNode(p, m_nCount);
}

CVertexTree::~CVertexTree() {
    RemoveAll();
}

tagVertexNode* CVertexTree::Insert(CPoint3D& point) {
    return Place(nullptr, point, false);
}

tagVertexNode* CVertexTree::Place(tagVertexNode* node, CPoint3D& p, bool rebuild) {
    const double t = m_dTolerance;
    tagVertexNode* path[kVertexTreeMaxDepth];
    signed char dirs[kVertexTreeMaxDepth];
    int depth = 0;
    tagVertexNode* cur = m_pRoot;
    while (cur != nullptr) {
        int dir;
        double d = cur->z - p.z;
        if (d > t) {
            dir = -1;
        } else if (d < -t) {
            dir = 1;
        } else {
            p.z = cur->z;
            d = cur->y - p.y;
            if (d > t) {
                dir = -1;
            } else if (d < -t) {
                dir = 1;
            } else {
                p.y = cur->y;
                d = cur->x - p.x;
                if (d > t) {
                    dir = -1;
                } else if (d < -t) {
                    dir = 1;
                } else if (!rebuild) {
                    return cur;
                } else {
                    p.x = cur->x + 3.0 * t;
                    dir = -1;
                }
            }
        }
        ZQ_ASSERT_NAMED("CVertexTree::Insert", depth < kVertexTreeMaxDepth);
        path[depth] = cur;
        dirs[depth] = static_cast<signed char>(dir);
        ++depth;
        cur = dir < 0 ? cur->m_pLower : cur->m_pHigher;
    }

    if (node == nullptr) {
        node = NewNode(p);
    } else {
        // Re-inserted nodes are their own point; copy back in case `p` is another object.
        static_cast<CPoint3D&>(*node) = p;
    }
    node->m_pLower = node->m_pHigher = nullptr;
    node->m_nBalance = 0;
    ++m_nCount;
    GrowBoundBox(m_Box, *node);

    if (depth == 0) {
        m_pRoot = node;
        return node;
    }
    (dirs[depth - 1] < 0 ? path[depth - 1]->m_pLower : path[depth - 1]->m_pHigher) = node;

    for (int i = depth - 1; i >= 0; --i) {
        tagVertexNode* n = path[i];
        n->m_nBalance += dirs[i];
        if (n->m_nBalance == 0) break;
        if (n->m_nBalance == 1 || n->m_nBalance == -1) continue;
        tagVertexNode* sub = RotateAvlHeavy(n);
        if (i == 0) {
            m_pRoot = sub;
        } else {
            (dirs[i - 1] < 0 ? path[i - 1]->m_pLower : path[i - 1]->m_pHigher) = sub;
        }
        break;
    }
    return node;
}

void CVertexTree::RemoveAll() {
    ForEach([](tagVertexNode* node) { node->~tagVertexNode(); });
    m_pRoot = nullptr;
    m_Blocks.clear();
    m_nUsedInBlock = 0;
}

void CVertexTree::Rebuild() {
    if (m_pRoot == nullptr) return;
    // Post-order (lower, higher, node) is the reverse of a node-higher-lower walk.
    std::vector<tagVertexNode*> order;
    order.reserve(static_cast<std::size_t>(m_nCount));
    std::vector<tagVertexNode*> stack{m_pRoot};
    while (!stack.empty()) {
        tagVertexNode* n = stack.back();
        stack.pop_back();
        order.push_back(n);
        if (n->m_pLower != nullptr) stack.push_back(n->m_pLower);
        if (n->m_pHigher != nullptr) stack.push_back(n->m_pHigher);
    }
    m_pRoot = nullptr;
    m_nCount = 0;
    m_Box.Reset();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        tagVertexNode* n = *it;
        n->m_pLower = n->m_pHigher = nullptr;
        n->m_nBalance = 0;
        Place(n, *n, true);
    }
}

void CVertexTree::Transform(const double m[16]) {
    ForEach([m](tagVertexNode* v) {
        const double x = v->x, y = v->y, z = v->z;
        v->x = m[0] * x + m[4] * y + m[8] * z + m[12];
        v->y = m[1] * x + m[5] * y + m[9] * z + m[13];
        v->z = m[2] * x + m[6] * y + m[10] * z + m[14];
    });
    Rebuild();
}

void CVertexTree::Translate(double dx, double dy, double dz) {
    ForEach([=](tagVertexNode* v) {
        v->x += dx;
        v->y += dy;
        v->z += dz;
    });
    m_Box.m_ptMin.x += dx;
    m_Box.m_ptMin.y += dy;
    m_Box.m_ptMin.z += dz;
    m_Box.m_ptMax.x += dx;
    m_Box.m_ptMax.y += dy;
    m_Box.m_ptMax.z += dz;
}

void CVertexTree::SwapAxes(int which) {
    ForEach([which](tagVertexNode* v) {
        switch (which) {
            case 1:
                std::swap(v->x, v->z);
                break;
            case 2:
                std::swap(v->y, v->z);
                break;
            case 3:
                std::swap(v->x, v->y);
                break;
            default:
                break;
        }
    });
    Rebuild();
}

CBoundBox3D CVertexTree::GetTransformedBox(const double* m) const {
    CBoundBox3D box;
    ForEach([&](const tagVertexNode* v) {
        if (m == nullptr) {
            GrowBoundBox(box, *v);
            return;
        }
        const CPoint3D p(m[0] * v->x + m[4] * v->y + m[8] * v->z + m[12],
                         m[1] * v->x + m[5] * v->y + m[9] * v->z + m[13],
                         m[2] * v->x + m[6] * v->y + m[10] * v->z + m[14]);
        GrowBoundBox(box, p);
    });
    return box;
}

void CVertexTree::CollectVertices(CVertexList& out, int mode) const {
    ForEach([&](tagVertexNode* v) {
        if (IsVertexLowestOfFacets(v, mode)) out.AddTail(v);
    });
}

void CVertexTree::NumberVertices(int first) {
    ForEach([&first](tagVertexNode* v) { v->m_nIndex = first++; });
}

void CVertexTree::WriteVertices(std::FILE* file, int& counter) {
    ForEach([&](tagVertexNode* v) {
        const float xyz[3] = {static_cast<float>(v->x), static_cast<float>(v->y), static_cast<float>(v->z)};
        std::fwrite(xyz, sizeof(float), 3, file);
        v->m_nIndex = counter++;
    });
}

void CVertexTree::LiftVertices(double thickness) {
    ForEach([thickness](tagVertexNode* v) { LiftVertex(v, thickness); });
}

void CVertexTree::DropVertices() {
    ForEach([](tagVertexNode* v) {
        v->z -= v->m_dLift;
        v->m_dLift = 0.0;
    });
}
