/*
 * Checks the triangle tree by comparing it with slower code that is easy to follow. Random meshes
 * from fixed seeds go through BuildTree; ray and box queries are then compared with a scan over
 * all triangles, and the node layout with PlainBuild, a direct version of the same splitting
 * rules. The scans call the same exact intersection tests as the tree is meant to use, so a
 * difference points to the tree's structure or traversal. Small hand-made meshes at the end fix
 * the edge cases: a single triangle, ties between axes, equal centroids, shared edges and very
 * near hits.
 */
#include "model/aabb_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Flat arrays: three floats per vertex and three indices per triangle, the layout handed to
// PrimitiveSet.
struct Mesh {
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    int TriangleCount() const { return static_cast<int>(indices.size() / 3); }
    void AddTriangle(const std::array<float, 9>& c) {
        // Has to be read before the insert, while it is still the index of the first new vertex.
        // The second triangle gets base 3 and indices 3, 4, 5; corners are never shared between
        // triangles.
        const auto base = static_cast<std::uint32_t>(vertices.size() / 3);
        vertices.insert(vertices.end(), c.begin(), c.end());
        indices.insert(indices.end(), {base, base + 1, base + 2});
    }
};

// Triangles of random size scattered in a box, some of them long and thin.
Mesh RandomSoup(unsigned seed, int count, float extentZ) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f);
    // Bounds the first corner of each triangle only. The other two lie up to s away from it on
    // each axis, so they can reach beyond extentZ.
    std::uniform_real_distribution<float> posZ(-extentZ, extentZ);
    std::uniform_real_distribution<float> size(0.5f, 12.0f);
    Mesh mesh;
    for (int i = 0; i < count; ++i) {
        // The draws happen in written order, here and in the braced list below, so a seed gives
        // the same mesh on each run with the same standard library. Reordering them changes all
        // the meshes.
        const float x = pos(rng), y = pos(rng), z = posZ(rng), s = size(rng);
        std::uniform_real_distribution<float> off(-s, s);
        mesh.AddTriangle(
            {x, y, z, x + off(rng), y + off(rng), z + off(rng), x + off(rng), y + off(rng), z + off(rng)});
    }
    return mesh;
}

std::unique_ptr<AABBTree> BuildTree(const Mesh& mesh) {
    auto set = std::make_unique<PrimitiveSet>();
    set->SetVertices(mesh.vertices.data(), static_cast<int>(mesh.vertices.size() / 3));
    set->SetTriangles(mesh.indices.data(), mesh.TriangleCount());
    auto tree = std::make_unique<AABBTree>();
    // The tree takes over the primitive set, which must be filled before this move and attached
    // before Build.
    tree->SetPrimitiveSet(std::move(set));
    tree->Build();
    return tree;
}

// Writes the corners one after another as x, y, z: out[5] is the z of the second corner.
void Corners(const Mesh& mesh, int t, float out[9]) {
    for (int v = 0; v < 3; ++v) {
        for (int k = 0; k < 3; ++k) out[3 * v + k] = mesh.vertices[3 * mesh.indices[3 * t + v] + k];
    }
}

// The plain scan the tree must agree with: every triangle through the same exact test.
std::map<float, int> ScanRay(const Mesh& mesh, const float o[3], const float d[3]) {
    // Keyed by distance, so the hits come out nearest first, and emplace keeps the first triangle
    // found at a distance. The tree's hit list is expected to have the same form.
    std::map<float, int> hits;
    for (int t = 0; t < mesh.TriangleCount(); ++t) {
        float c[9];
        Corners(mesh, t, c);
        float distance = 0;
        if (RayTriangleIntersect(o, d, c, c + 3, c + 6, &distance)) hits.emplace(distance, t);
    }
    return hits;
}

bool ScanBox(const Mesh& mesh, const float centre[3], const float half[3]) {
    for (int t = 0; t < mesh.TriangleCount(); ++t) {
        float c[9];
        Corners(mesh, t, c);
        // One overlap settles the answer, as the box test below compares only whether there is a
        // hit.
        if (TriangleOverlapsBox(centre, half, c)) return true;
    }
    return false;
}

class TreeAgainstScan : public ::testing::TestWithParam<std::tuple<unsigned, int, float>> {};

TEST_P(TreeAgainstScan, RayAndBoxQueries) {
    const auto [seed, count, extentZ] = GetParam();
    const Mesh mesh = RandomSoup(seed, count, extentZ);
    auto tree = BuildTree(mesh);
    // Leaves hold one triangle and inner nodes have two children, so n triangles need n leaves and
    // n - 1 inner nodes: 999 nodes for 500. The smallest mesh here has two triangles, because a
    // single one gets no nodes.
    EXPECT_EQ(tree->NodesUsed(), 2 * count - 1);
    std::mt19937 rng(seed * 7 + 1);
    std::uniform_real_distribution<float> pos(-60.0f, 60.0f);
    std::normal_distribution<float> dir(0.0f, 1.0f);
    int raysWithHits = 0;
    for (int r = 0; r < 300; ++r) {
        const float o[3] = {pos(rng), pos(rng), pos(rng)};
        float d[3] = {dir(rng), dir(rng), dir(rng)};
        if (r % 3 == 0) {
            // Rays aimed at a vertex's neighbourhood hit more often.
            const int t = static_cast<int>(rng() % count);
            // Direction from the ray's origin to the first corner of triangle t, shifted by 0.3 on
            // each axis so that the ray does not run exactly through the vertex.
            for (int k = 0; k < 3; ++k) d[k] = mesh.vertices[3 * mesh.indices[3 * t] + k] + 0.3f - o[k];
        }
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // With a unit direction the hit distances are lengths in model units.
        for (float& v : d) v /= len;
        tree->RayQuery(o[0], o[1], o[2], d[0], d[1], d[2]);
        const std::map<float, int> expected = ScanRay(mesh, o, d);
        // An ASSERT, because the loop below reads the tree's hits by index and needs both lists to
        // be equally long.
        ASSERT_EQ(tree->GetHitCount(), static_cast<int>(expected.size())) << "ray " << r;
        int n = 0;
        for (const auto& [distance, triangle] : expected) {
            EXPECT_FLOAT_EQ(tree->GetHitDistance(n), distance);
            EXPECT_EQ(tree->GetHitTriangle(n), triangle);
            ++n;
        }
        raysWithHits += expected.empty() ? 0 : 1;
    }
    // Small meshes may be missed by nearly all rays, so the lower bound applies only from 500
    // triangles on.
    if (count >= 500) {
        EXPECT_GT(raysWithHits, 30) << "the rays must exercise hits";
    }
    std::uniform_real_distribution<float> half(0.1f, 6.0f);
    int boxesWithHits = 0;
    for (int b = 0; b < 300; ++b) {
        // Scales z to the mesh's thickness: for extentZ 2 the range of 60 shrinks to 2.4. Without
        // it most boxes would lie far above or below a thin mesh and test nothing.
        const float centre[3] = {pos(rng), pos(rng), pos(rng) * extentZ / 50.0f};
        const float halfExtents[3] = {half(rng), half(rng), half(rng)};
        tree->BoxQuery(centre, halfExtents);
        const bool expected = ScanBox(mesh, centre, halfExtents);
        EXPECT_EQ(tree->GetHitCount() > 0, expected) << "box " << b;
        EXPECT_LE(tree->GetHitCount(), 1) << "box hits all lie at distance 0";
        boxesWithHits += expected ? 1 : 0;
    }
    if (count >= 500) {
        EXPECT_GT(boxesWithHits, 10);
    }
}

INSTANTIATE_TEST_SUITE_P(RandomMeshes, TreeAgainstScan,
                         ::testing::Values(std::make_tuple(1u, 2, 50.0f), std::make_tuple(2u, 37, 50.0f),
                                           std::make_tuple(3u, 500, 50.0f), std::make_tuple(4u, 2000, 2.0f),
                                           // A flat mesh: every triangle in z = 0.
                                           std::make_tuple(5u, 800, 0.0f)));

// The build in its plain form: every split gathers the corners of its triangles again, for
// the mean centroid and for both children's boxes.
struct PlainNode {
    // Minimum x, y, z, then maximum x, y, z.
    float box[6];
    // The node's triangles are permutation[offset] up to, but not including, permutation[offset +
    // count].
    std::uint32_t offset = 0, count = 0;
    // Indices into PlainTree::nodes; -1 on both sides marks a leaf.
    int left = -1, right = -1;
};

struct PlainTree {
    std::vector<PlainNode> nodes;
    std::vector<std::int32_t> permutation;
};

// Expects at least two triangles. It splits the root without checking its count, so for one
// triangle it would still add two children, where the tree has no nodes at all.
PlainTree PlainBuild(const Mesh& mesh) {
    const int n = mesh.TriangleCount();
    PlainTree out;
    for (int t = 0; t < n; ++t) out.permutation.push_back(t);
    auto vertex = [&](int t, int corner, int axis) {
        return mesh.vertices[3 * mesh.indices[3 * t + corner] + axis];
    };
    auto centroid = [&](int t, int axis) {
        return (vertex(t, 0, axis) + vertex(t, 1, axis) + vertex(t, 2, axis)) / 3.0f;
    };
    auto fillBox = [&](PlainNode& node) {
        for (int k = 0; k < 3; ++k) {
            // The box starts inside out, with the largest float as minimum and its negative as
            // maximum, so the first corner replaces both.
            node.box[k] = 3.4028235e38f;
            node.box[k + 3] = -3.4028235e38f;
        }
        for (std::uint32_t i = 0; i < node.count; ++i) {
            const int t = out.permutation[node.offset + i];
            for (int k = 0; k < 3; ++k) {
                node.box[k] =
                    std::min(node.box[k], std::min({vertex(t, 0, k), vertex(t, 1, k), vertex(t, 2, k)}));
                node.box[k + 3] =
                    std::max(node.box[k + 3], std::max({vertex(t, 0, k), vertex(t, 1, k), vertex(t, 2, k)}));
            }
        }
    };
    PlainNode root;
    root.count = static_cast<std::uint32_t>(n);
    fillBox(root);
    out.nodes.push_back(root);
    std::vector<int> pending{0};
    while (!pending.empty()) {
        const int at = pending.back();
        pending.pop_back();
        // A copy, not a reference: the push_back calls below can move the vector's storage while
        // the node's values are still in use.
        const PlainNode node = out.nodes[at];
        const float dx = node.box[3] - node.box[0], dy = node.box[4] - node.box[1],
                    dz = node.box[5] - node.box[2];
        const float m = std::max({dx, dy, dz});
        // The longest side wins, and sides within 1e-4 of it count as equal, with x before y
        // before z. For dx = 9.99995 and dy = 10 the split is along x.
        const int axis = std::fabs(dx - m) < 1e-4f ? 0 : std::fabs(dy - m) < 1e-4f ? 1 : 2;
        std::int32_t* first = out.permutation.data() + node.offset;
        float sum = 0.0f;
        // Float addition depends on the order of its terms, so the sum has to run in the current
        // permutation order for the mean to match the tree's exactly.
        for (std::uint32_t i = 0; i < node.count; ++i) sum += centroid(first[i], axis);
        const float mean = sum / static_cast<float>(node.count);
        std::uint32_t front = 0;
        for (std::uint32_t i = 0; i < node.count; ++i) {
            // Moves centroids above the mean to the front. For 1, 5, 2, 6 the mean is 3.5: 5 swaps
            // with 1, then 6 swaps with that 1, giving 5, 6, 2, 1 and front = 2. As front never
            // passes i, an element swapped back has already been looked at.
            if (centroid(first[i], axis) > mean) std::swap(first[i], first[front++]);
        }
        // Equal centroids leave one side empty, and such a split would never end. Halving by count
        // always makes progress: five triangles become two and three.
        if (front == 0 || front == node.count) front = node.count / 2;
        PlainNode left, right;
        left.offset = node.offset;
        left.count = front;
        right.offset = node.offset + front;
        right.count = node.count - front;
        fillBox(left);
        fillBox(right);
        // Siblings are stored side by side, at l and l + 1.
        const int l = static_cast<int>(out.nodes.size());
        out.nodes[at].left = l;
        out.nodes[at].right = l + 1;
        out.nodes.push_back(left);
        out.nodes.push_back(right);
        // The right child is pushed first so that the left one is popped and split first. With
        // four triangles split two and two, the root's children are nodes 1 and 2, the left one's
        // are 3 and 4, the right one's 5 and 6. Swapping the pushes would renumber the nodes.
        if (right.count >= 2) pending.push_back(l + 1);
        if (left.count > 1) pending.push_back(l);
    }
    return out;
}

class TreeAgainstPlainBuild : public ::testing::TestWithParam<std::tuple<unsigned, int, float>> {};

// Same nodes in the same places, same boxes, same triangle order: the queries, which keep the
// first of equally distant hits, depend on all of it.
TEST_P(TreeAgainstPlainBuild, SameNodesBoxesAndOrder) {
    const auto [seed, count, extentZ] = GetParam();
    Mesh mesh = RandomSoup(seed, count, extentZ);
    // Copies of earlier triangles: equal centroids, down to nodes split in halves.
    for (int t = 0; t < count / 4; ++t) {
        std::array<float, 9> c;
        // Only the first seven triangles are copied, over and over: 64 triangles gain 16 copies.
        // The corners go through c because AddTriangle grows the vector they are read from.
        Corners(mesh, t % 7, c.data());
        mesh.AddTriangle(c);
    }
    auto tree = BuildTree(mesh);
    const PlainTree plain = PlainBuild(mesh);
    ASSERT_EQ(tree->NodesUsed(), static_cast<int>(plain.nodes.size()));
    const AABBTree::Node* nodes = tree->Root();
    for (size_t i = 0; i < plain.nodes.size(); ++i) {
        const AABBTree::Node& fast = nodes[i];
        const PlainNode& want = plain.nodes[i];
        ASSERT_EQ(fast.count, want.count) << "node " << i;
        // The tree keeps a pointer into its triangle order; its distance from the root's pointer
        // is the offset of the plain build.
        EXPECT_EQ(fast.first - nodes[0].first, static_cast<std::ptrdiff_t>(want.offset)) << "node " << i;
        // Compared exactly, not within a tolerance: both builds take minima and maxima of the same
        // floats.
        for (int k = 0; k < 6; ++k) EXPECT_EQ(fast.box[k], want.box[k]) << "node " << i << " box " << k;
        EXPECT_EQ(fast.left == nullptr ? -1 : static_cast<int>(fast.left - nodes), want.left) << "node " << i;
        EXPECT_EQ(fast.right == nullptr ? -1 : static_cast<int>(fast.right - nodes), want.right)
            << "node " << i;
    }
    for (size_t i = 0; i < plain.permutation.size(); ++i) EXPECT_EQ(nodes[0].first[i], plain.permutation[i]);
}

INSTANTIATE_TEST_SUITE_P(RandomMeshes, TreeAgainstPlainBuild,
                         ::testing::Values(std::make_tuple(11u, 2, 50.0f), std::make_tuple(12u, 64, 50.0f),
                                           std::make_tuple(13u, 3000, 50.0f),
                                           std::make_tuple(14u, 1500, 0.0f)));

TEST(AABBTree, SingleTriangleHasNoNodesAndNoHits) {
    Mesh mesh;
    mesh.AddTriangle({0, 0, 0, 10, 0, 0, 0, 10, 0});
    auto tree = BuildTree(mesh);
    EXPECT_EQ(tree->Root(), nullptr);
    EXPECT_EQ(tree->Depth(), 0);
    // This ray goes straight through the triangle, yet without nodes there is nothing to search.
    // Reading hit 0 then gives -1 for both distance and triangle.
    tree->RayQuery(2, 2, 5, 0, 0, -1);
    EXPECT_EQ(tree->GetHitCount(), 0);
    EXPECT_FLOAT_EQ(tree->GetHitDistance(0), -1.0f);
    EXPECT_EQ(tree->GetHitTriangle(0), -1);
}

TEST(AABBTree, SplitAxisPrefersTheLongestThenX) {
    // Long in z: the root splits along z, so its children separate by z.
    Mesh tall;
    for (int i = 0; i < 4; ++i) {
        const float z = 30.0f * i;
        tall.AddTriangle({0, 0, z, 1, 0, z, 0, 1, z + 1});
    }
    auto tree = BuildTree(tall);
    const AABBTree::Node* root = tree->Root();
    ASSERT_NE(root, nullptr);
    // The z centroids are 1/3, 30 1/3, 60 1/3 and 90 1/3 with a mean of 45 1/3. The upper two go
    // left, so the left box starts at z = 60 and the right one ends at 31.
    EXPECT_GE(root->left->box[2], root->right->box[5]) << "greater centroids go left";
    // Equal x and y extents prefer x.
    Mesh square;
    square.AddTriangle({0, 0, 0, 1, 0, 0, 0, 1, 0});
    square.AddTriangle({9, 9, 0, 10, 9, 0, 9, 10, 0});
    square.AddTriangle({9, 0, 0, 10, 0, 0, 9, 1, 0});
    tree = BuildTree(square);
    root = tree->Root();
    EXPECT_GE(root->left->box[0], 9.0f);
    // The count tells the axes apart: two triangles have an x centroid above the mean, but only
    // one has a y centroid above it.
    EXPECT_EQ(root->left->count, 2u);
}

TEST(AABBTree, EqualCentroidsSplitInHalvesByCount) {
    Mesh mesh;
    for (int i = 0; i < 5; ++i) mesh.AddTriangle({0, 0, 0, 4, 0, 0, 0, 4, 0});
    auto tree = BuildTree(mesh);
    EXPECT_EQ(tree->Root()->left->count, 2u);
    EXPECT_EQ(tree->Root()->right->count, 3u);
    EXPECT_EQ(tree->NodesUsed(), 9);
    tree->RayQuery(1, 1, 5, 0, 0, -1);
    EXPECT_EQ(tree->GetHitCount(), 1) << "five hits at one distance keep one result";
    EXPECT_FLOAT_EQ(tree->GetHitDistance(0), 5.0f);
}

TEST(AABBTree, EdgesAndNearOriginMiss) {
    // Two triangles sharing the diagonal of the unit square.
    Mesh mesh;
    mesh.AddTriangle({0, 0, 0, 1, 0, 0, 1, 1, 0});
    mesh.AddTriangle({0, 0, 0, 1, 1, 0, 0, 1, 0});
    auto tree = BuildTree(mesh);
    tree->RayQuery(0.5f, 0.5f, 1, 0, 0, -1);
    EXPECT_EQ(tree->GetHitCount(), 0) << "a ray through the shared edge hits neither";
    tree->RayQuery(0.7f, 0.2f, 1, 0, 0, -1);
    ASSERT_EQ(tree->GetHitCount(), 1);
    // At (0.7, 0.2) y is less than x, which is below the diagonal and so inside triangle 0.
    EXPECT_EQ(tree->GetHitTriangle(0), 0);
    tree->RayQuery(0.7f, 0.2f, 5e-7f, 0, 0, -1);
    EXPECT_EQ(tree->GetHitCount(), 0) << "closer than 1e-6 is no hit";
    // The box spans z from 0 to 0.5, so its bottom face just touches the triangles' plane, and its
    // x and y ranges cross the diagonal.
    const float centre[3] = {0.5f, 0.5f, 0.25f};
    const float half[3] = {0.2f, 0.2f, 0.25f};
    tree->BoxQuery(centre, half);
    EXPECT_EQ(tree->GetHitCount(), 1) << "touching counts, both overlap, one result";
}

TEST(AABBTree, DebugAids) {
    const Mesh mesh = RandomSoup(9, 64, 50.0f);
    auto tree = BuildTree(mesh);
    // A binary tree with 64 leaves needs at least seven levels, since 2 to the power of 6 is 64
    // and the root counts as one.
    EXPECT_GE(tree->Depth(), 7);
    testing::internal::CaptureStdout();
    tree->printTree();
    // Called while stdout is still captured, because it prints a message of its own when the tree
    // is unbalanced.
    const bool balanced = tree->IsBalanced();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("  64  \n", 0), 0u) << out.substr(0, 40);
    if (!balanced) {
        EXPECT_NE(out.find("tree left depth is : "), std::string::npos);
    }
}

}  // namespace
