#pragma once
// The pick tree of one render part: a binary tree of axis-aligned boxes over its triangles,
// one triangle per leaf. It answers which triangles a ray hits (model, support and face
// picking; the inside test of voxelization) and which overlap a box (voxel cells).
//
// Conventions: the vertex and index arrays are borrowed from the render part and must not
// move while the tree lives. A ray's hit distance is in units of its direction's length;
// rays through a triangle's edge or corner miss it (barycentric limits 1e-5 and 0.99999).
// Results are keyed by distance alone: a second hit at exactly the same distance is dropped,
// so a box query (every hit at distance 0) keeps only the first overlapping triangle.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class PrimitiveSet {
public:
    void SetVertices(const float* vertices, int vertexCount);
    void SetTriangles(const std::uint32_t* triangles, int triangleCount);
    void SetSegments(const std::uint32_t* segments, int segmentCount);

    // Triangles when an index array is set, else segments, else 0.
    int GetPrimitiveCount() const;
    int GetVertexCount() const { return m_vertexCount; }
    // x min, y min, z min, x max, y max, z max of one triangle.
    void GetPrimitiveBox(int triangle, float box[6]) const;
    float GetCentroid(int triangle, int axis) const;
    // The three corners in index order; nothing without an index array.
    void GetPrimitive(int triangle, float corners[9]) const;
    // The box of every vertex.
    void GetBounds(float box[6]) const;

private:
    const float* m_vertices = nullptr;
    const std::uint32_t* m_triangles = nullptr;
    int m_vertexCount = 0;
    int m_triangleCount = 0;
    const std::uint32_t* m_segments = nullptr;
    int m_segmentCount = 0;
};

// The exact tests of the leaves, offered for a plain scan to compare with.
// Distance of the hit along the ray, or false.
bool RayTriangleIntersect(const float origin[3], const float direction[3], const float a[3], const float b[3],
                          const float c[3], float* distance);
// Separating-axis triangle/box test; touching counts as overlap.
bool TriangleOverlapsBox(const float centre[3], const float halfExtents[3], const float corners[9]);

class AABBTree {
public:
    struct Node {
        float box[6] = {0, 0, 0, 0, 0, 0};
        std::int32_t* first = nullptr;
        std::uint32_t count = 0;
        Node* left = nullptr;
        Node* right = nullptr;
    };

    AABBTree() = default;
    AABBTree(const AABBTree&) = delete;
    AABBTree& operator=(const AABBTree&) = delete;

    void SetPrimitiveSet(std::unique_ptr<PrimitiveSet> set);
    const PrimitiveSet* GetPrimitiveSet() const { return m_set.get(); }
    void SetStopAtFirstHit(bool stop) { m_stopAtFirstHit = stop; }

    // Nothing unless the set has at least two primitives.
    void Build();

    void RayQuery(float ox, float oy, float oz, float dx, float dy, float dz);
    void BoxQuery(const float (&centre)[3], const float (&halfExtents)[3]);
    // The n-th result by ascending distance; -1 past the end.
    float GetHitDistance(int n) const;
    int GetHitTriangle(int n) const;
    int GetHitCount() const { return static_cast<int>(m_results.size()); }
    bool StoppedAtFirstHit() const { return m_stopAtFirstHit && m_hitFound; }

    // Debugging aids; they write to standard output.
    int Depth() const;
    bool IsBalanced() const;
    void printTree() const;

    const Node* Root() const { return m_nodes.empty() ? nullptr : &m_nodes[0]; }
    int NodesUsed() const { return m_nodesUsed; }

private:
    void Allocate(std::uint32_t count);
    void ComputeNodeBox(Node& node);
    // Splits the node's primitives (centroid sum `sum` along the axis) at the mean centroid,
    // those above it first, or in halves when all lie on one side; fills both children's
    // ranges and boxes. True when it also gave the left child's centroid sums along every
    // axis (not for halves).
    bool PartitionPrimitives(Node& node, int axis, float sum, Node& left, Node& right, float leftSums[3]);
    void SplitNode(Node* root);
    bool RayMissesNode(const Node& node) const;
    bool BoxMissesNode(const Node& node) const;
    void RayPrim(const Node& node);
    void AABBPrim(const Node& node);
    template <class Misses, class Leaf>
    void Descend(Misses misses, Leaf leaf);

    // Each primitive's box, centroid and number, computed once for the build and moved with
    // the partitions, so the splits sweep one array instead of gathering the corners of every
    // primitive again on every level; the numbers go to m_permutation at the end.
    struct PrimitiveBounds {
        float box[6];
        float centroid[3];
        std::int32_t primitive;
    };
    // A node waiting to be split, with the sum of its centroids along its split axis when
    // the split of its parent already gave it.
    struct PendingNode {
        Node* node;
        bool hasSum;
        float sum;
    };
    static int SplitAxis(const Node& node);
    PrimitiveBounds* BoundsOf(const Node& node) {
        return m_bounds.data() + (node.first - m_permutation.data());
    }
    std::vector<PrimitiveBounds> m_bounds;
    std::vector<std::int32_t> m_permutation;
    std::uint32_t m_count = 0;
    std::unique_ptr<PrimitiveSet> m_set;
    std::vector<Node> m_nodes;
    int m_nodesUsed = 0;
    float m_rayOrigin[3] = {0, 0, 0};
    float m_rayDirection[3] = {0, 0, 0};
    const float* m_queryCentre = nullptr;
    const float* m_queryHalfExtents = nullptr;
    bool m_stopAtFirstHit = false;
    bool m_hitFound = false;
    std::map<float, int> m_results;
};

// Breadth-first print of the triangle counts, one line per level.
void printTreeImpl(const AABBTree::Node* root);
