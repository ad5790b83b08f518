/*
 * Builds a binary tree of boxes over a mesh's triangles and walks it to find the triangles that
 * meet a ray or a box. SetPrimitiveSet comes first, then Build, then queries; the query results
 * are read through GetHitCount, GetHitDistance and GetHitTriangle. Build gathers per-triangle
 * boxes and centroids, splits them top down around the mean centroid, and leaves each node
 * pointing at its run of triangle numbers in m_permutation. Both queries share Descend, which
 * drops subtrees by a cheap box test and runs the exact triangle test at the leaves. Each query
 * clears the results of the one before.
 */
#include "model/aabb_tree.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iostream>

#include "platform/zq_assert.h"

namespace {

constexpr float kFloatMax = 3.4028235e38f;

void Sub(const float* a, const float* b, float* out) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}
// out must not be the same array as a or b, because its first components are written before the
// last ones are computed.
void Cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
float Dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The box is three minima followed by three maxima: x from 2 to 6 gives centre 4 and half 2.
void BoxCentreAndHalf(const float box[6], float centre[3], float half[3]) {
    for (int k = 0; k < 3; ++k) {
        centre[k] = (box[k] + box[k + 3]) * 0.5f;
        half[k] = (box[k + 3] - box[k]) * 0.5f;
    }
}

// Expects the box centred at the origin and the vertex relative to that centre. By the signs of
// the normal it picks the box corner lying furthest against it and the one furthest along it; the
// plane cuts the box when these two fall on opposite sides or touch it. A zero normal makes both
// products 0 and so counts as overlap, leaving the decision to the other axes.
bool PlaneOverlapsBox(const float normal[3], const float vertex[3], const float half[3]) {
    float vmin[3];
    float vmax[3];
    for (int q = 0; q < 3; ++q) {
        const float v = vertex[q];
        if (normal[q] > 0.0f) {
            vmin[q] = -half[q] - v;
            vmax[q] = half[q] - v;
        } else {
            vmin[q] = half[q] - v;
            vmax[q] = -half[q] - v;
        }
    }
    if (Dot(normal, vmin) > 0.0f) return false;
    return Dot(normal, vmax) >= 0.0f;
}

// Projects the triangle and the box onto axis (edge x box axis); true when they separate.
bool SeparatedOn(const float axis[3], const float* v0, const float* v1, const float* v2,
                 const float half[3]) {
    const float p0 = Dot(axis, v0), p1 = Dot(axis, v1), p2 = Dot(axis, v2);
    const float lo = std::min({p0, p1, p2});
    const float hi = std::max({p0, p1, p2});
    // Half the length of the box's shadow on the axis; the box is centred at 0, so it covers -rad
    // to rad. An all-zero axis gives 0 throughout, and the strict comparisons then report no
    // separation.
    const float rad =
        half[0] * std::fabs(axis[0]) + half[1] * std::fabs(axis[1]) + half[2] * std::fabs(axis[2]);
    return lo > rad || hi < -rad;
}

}  // namespace

// vertexCount counts points, so the array holds 3 * vertexCount floats.
void PrimitiveSet::SetVertices(const float* vertices, int vertexCount) {
    m_vertices = vertices;
    m_vertexCount = vertexCount;
}

void PrimitiveSet::SetTriangles(const std::uint32_t* triangles, int triangleCount) {
    m_triangles = triangles;
    m_triangleCount = triangleCount;
}

void PrimitiveSet::SetSegments(const std::uint32_t* segments, int segmentCount) {
    m_segments = segments;
    m_segmentCount = segmentCount;
}

int PrimitiveSet::GetPrimitiveCount() const {
    if (m_triangles != nullptr) return m_triangleCount;
    if (m_segments != nullptr) return m_segmentCount;
    return 0;
}

void PrimitiveSet::GetPrimitiveBox(int triangle, float box[6]) const {
    float c[9];
    GetPrimitive(triangle, c);
    for (int k = 0; k < 3; ++k) {
        box[k] = std::min({c[k], c[3 + k], c[6 + k]});
        box[k + 3] = std::max({c[k], c[3 + k], c[6 + k]});
    }
}

// Reads the index array without testing it, so triangles must have been set.
float PrimitiveSet::GetCentroid(int triangle, int axis) const {
    const std::uint32_t* t = m_triangles + 3 * static_cast<size_t>(triangle);
    return (m_vertices[3 * t[0] + axis] + m_vertices[3 * t[1] + axis] + m_vertices[3 * t[2] + axis]) / 3.0f;
}

void PrimitiveSet::GetPrimitive(int triangle, float corners[9]) const {
    if (m_triangles == nullptr) return;
    const std::uint32_t* t = m_triangles + 3 * static_cast<size_t>(triangle);
    for (int v = 0; v < 3; ++v) {
        for (int k = 0; k < 3; ++k) corners[3 * v + k] = m_vertices[3 * static_cast<size_t>(t[v]) + k];
    }
}

// Walks the vertex array itself, so vertices that no triangle uses count too. With no vertices the
// box stays inverted, its minima above its maxima.
void PrimitiveSet::GetBounds(float box[6]) const {
    for (int k = 0; k < 3; ++k) {
        box[k] = kFloatMax;
        box[k + 3] = -kFloatMax;
    }
    for (int i = 0; i < m_vertexCount; ++i) {
        for (int k = 0; k < 3; ++k) {
            box[k] = std::min(box[k], m_vertices[3 * i + k]);
            box[k + 3] = std::max(box[k + 3], m_vertices[3 * i + k]);
        }
    }
}

// Möller-Trumbore test: u and v are the hit's weights for b and c, t its place along the ray. For
// a = (0,0,0), b = (1,0,0), c = (0,1,0), origin (0.25,0.25,1) and direction (0,0,-1), det is 1, u
// and v are 0.25 and t is 1; direction (0,0,-2) gives det 2 and t 0.5. The distance is written
// only on a hit.
bool RayTriangleIntersect(const float origin[3], const float direction[3], const float a[3], const float b[3],
                          const float c[3], float* distance) {
    float p[3], q[3], s[3], edge1[3], edge2[3];
    Sub(b, a, edge1);
    Sub(c, a, edge2);
    Cross(direction, edge2, p);
    const float det = Dot(edge1, p);
    // A det near 0 means the ray runs parallel to the triangle or the triangle has no area, and
    // the divisions below would blow up. Both signs pass, so a triangle is hit from either side.
    if (det > -1e-6f && det < 1e-6f) return false;
    Sub(origin, a, s);
    const float u = Dot(s, p) / det;
    if (u < 1e-5f || u > 0.99999f) return false;
    Cross(s, edge1, q);
    const float v = Dot(direction, q) / det;
    if (v < 1e-5f || u + v > 0.99999f) return false;
    const float t = Dot(edge2, q) / det;
    // Drops hits behind the origin or practically at it.
    if (t < 1e-6f) return false;
    *distance = t;
    return true;
}

// Tries 13 possible separating axes, cheapest first: the three box axes, the triangle's normal,
// then the nine products of box axis and edge. One gap proves them apart; overlap is reported only
// after every axis fails to show one. The corners are moved so that the box centre is the origin,
// as both helpers expect.
bool TriangleOverlapsBox(const float centre[3], const float half[3], const float corners[9]) {
    float v0[3], v1[3], v2[3];
    Sub(corners, centre, v0);
    Sub(corners + 3, centre, v1);
    Sub(corners + 6, centre, v2);
    for (int k = 0; k < 3; ++k) {
        const float lo = std::min({v0[k], v1[k], v2[k]});
        const float hi = std::max({v0[k], v1[k], v2[k]});
        if (lo > half[k] || hi < -half[k]) return false;
    }
    float e0[3], e1[3], e2[3], normal[3];
    Sub(v1, v0, e0);
    Sub(v2, v1, e1);
    Sub(v0, v2, e2);
    Cross(e0, e1, normal);
    if (!PlaneOverlapsBox(normal, v0, half)) return false;
    const float* edges[3] = {e0, e1, e2};
    const float boxAxes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const float* e : edges) {
        for (const auto& axisOfBox : boxAxes) {
            float axis[3];
            // An edge parallel to the box axis gives a zero axis here, which SeparatedOn never
            // takes for a gap.
            Cross(axisOfBox, e, axis);
            if (SeparatedOn(axis, v0, v1, v2, half)) return false;
        }
    }
    return true;
}

// Takes ownership. Nodes built from an earlier set stay until Build runs again, while the leaf
// tests read corners from the new one, so Build must follow.
void AABBTree::SetPrimitiveSet(std::unique_ptr<PrimitiveSet> set) {
    m_set = std::move(set);
}

// count must be at least 1, or the node count below would wrap around; Build lets through 2 or
// more.
void AABBTree::Allocate(std::uint32_t count) {
    m_count = count;
    m_permutation.resize(count);
    m_bounds.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // As GetPrimitiveBox and GetCentroid give them, from one read of the corners.
        PrimitiveBounds& b = m_bounds[i];
        float c[9];
        m_set->GetPrimitive(static_cast<int>(i), c);
        for (int k = 0; k < 3; ++k) {
            b.box[k] = std::min({c[k], c[3 + k], c[6 + k]});
            b.box[k + 3] = std::max({c[k], c[3 + k], c[6 + k]});
            b.centroid[k] = (c[k] + c[3 + k] + c[6 + k]) / 3.0f;
        }
        b.primitive = static_cast<std::int32_t>(i);
    }
    // A binary tree with one triangle per leaf has count leaves and count - 1 inner nodes: 5
    // triangles need 9. All are made at once because nodes point at each other, and growing the
    // vector during the split would leave those pointers dangling.
    m_nodes.assign(2 * static_cast<size_t>(count) - 1, Node{});
    m_nodesUsed = 1;
}

namespace {

// Inverted on purpose, so that the first GrowBox replaces every side.
void EmptyBox(float box[6]) {
    for (int k = 0; k < 3; ++k) {
        box[k] = kFloatMax;
        box[k + 3] = -kFloatMax;
    }
}

void GrowBox(float box[6], const float by[6]) {
    for (int k = 0; k < 3; ++k) {
        box[k] = std::min(box[k], by[k]);
        box[k + 3] = std::max(box[k + 3], by[k + 3]);
    }
}

}  // namespace

void AABBTree::ComputeNodeBox(Node& node) {
    EmptyBox(node.box);
    const PrimitiveBounds* bounds = BoundsOf(node);
    for (std::uint32_t i = 0; i < node.count; ++i) GrowBox(node.box, bounds[i].box);
}

// Picks the longest side of the node's box, with x before y before z when sides are within 1e-4:
// sides 2, 2.00005 and 1 give axis 0. The node's box must already be filled.
int AABBTree::SplitAxis(const Node& node) {
    const float dx = node.box[3] - node.box[0];
    const float dy = node.box[4] - node.box[1];
    const float dz = node.box[5] - node.box[2];
    const float m = std::max({dx, dy, dz});
    return std::fabs(dx - m) < 1e-4f ? 0 : std::fabs(dy - m) < 1e-4f ? 1 : 2;
}

// Up to i, the entries before front have centroids above the mean and those from front on do not.
// Centroids 1, 2 and 9 have mean 4, so 9 swaps to the front and the order becomes 9, 2, 1, with
// one on the left and two on the right.
bool AABBTree::PartitionPrimitives(Node& node, int axis, float sum, Node& left, Node& right,
                                   float leftSums[3]) {
    PrimitiveBounds* bounds = BoundsOf(node);
    const float mean = sum / static_cast<float>(node.count);
    // Each primitive is met once, in its place before the swaps reach it: which child it
    // joins follows from its centroid alone, so the children's boxes grow here, and the left
    // child's primitives arrive in their final order, so its sums do too.
    float leftBox[6], rightBox[6];
    float sums[3] = {0.0f, 0.0f, 0.0f};
    EmptyBox(leftBox);
    EmptyBox(rightBox);
    std::uint32_t front = 0;
    for (std::uint32_t i = 0; i < node.count; ++i) {
        if (bounds[i].centroid[axis] > mean) {
            GrowBox(leftBox, bounds[i].box);
            for (int k = 0; k < 3; ++k) sums[k] += bounds[i].centroid[k];
            std::swap(bounds[i], bounds[front]);
            ++front;
        } else {
            GrowBox(rightBox, bounds[i].box);
        }
    }
    std::copy(leftBox, leftBox + 6, left.box);
    std::copy(rightBox, rightBox + 6, right.box);
    std::copy(sums, sums + 3, leftSums);
    left.first = node.first;
    right.first = node.first + front;
    // One side is empty when all centroids are equal, or when rounding puts the mean outside them.
    // Halving gives both children at least one primitive, 5 becoming 2 and 3, so splitting always
    // ends. The boxes grown above fit the other division and are computed again; the sums no
    // longer apply, hence false.
    if (front == 0 || front == node.count) {
        // Nothing moved: halves in the present order.
        front = node.count / 2;
        right.first = node.first + front;
        left.count = front;
        right.count = node.count - front;
        ComputeNodeBox(left);
        ComputeNodeBox(right);
        return false;
    }
    left.count = front;
    right.count = node.count - front;
    return true;
}

// Expects a root with its box filled and at least two primitives. Each split takes two
// neighbouring nodes from m_nodes, and a node with one primitive is never queued, so it keeps null
// children and is a leaf.
void AABBTree::SplitNode(Node* root) {
    std::vector<PendingNode> pending{{root, false, 0.0f}};
    while (!pending.empty()) {
        const PendingNode entry = pending.back();
        pending.pop_back();
        Node* node = entry.node;
        const int axis = SplitAxis(*node);
        float sum = entry.sum;
        // Right children and halves arrive without a sum. A right child's entries are still being
        // moved by the swaps during the partition, so they are added up here in their settled
        // order.
        if (!entry.hasSum) {
            const PrimitiveBounds* bounds = BoundsOf(*node);
            sum = 0.0f;
            for (std::uint32_t i = 0; i < node->count; ++i) sum += bounds[i].centroid[axis];
        }
        Node* left = &m_nodes[m_nodesUsed];
        Node* right = &m_nodes[m_nodesUsed + 1];
        m_nodesUsed += 2;
        float leftSums[3];
        const bool leftSummed = PartitionPrimitives(*node, axis, sum, *left, *right, leftSums);
        node->left = left;
        node->right = right;
        if (right->count >= 2) pending.push_back({right, false, 0.0f});
        // The left box is final by now, so SplitAxis picks the same axis here as when the node is
        // popped, and the sum matches it. After halving the value is passed along but ignored.
        if (left->count > 1) pending.push_back({left, leftSummed, leftSums[SplitAxis(*left)]});
    }
}

void AABBTree::Build() {
    if (!m_set || m_set->GetPrimitiveCount() < 2) return;
    Allocate(static_cast<std::uint32_t>(m_set->GetPrimitiveCount()));
    Node& root = m_nodes[0];
    // Nodes hold pointers into m_permutation from the start, though its numbers are filled in
    // last. BoundsOf turns such a pointer into the same position in m_bounds, so one range serves
    // both arrays.
    root.first = m_permutation.data();
    root.count = m_count;
    ComputeNodeBox(root);
    SplitNode(&root);
    for (std::uint32_t i = 0; i < m_count; ++i) m_permutation[i] = m_bounds[i].primitive;
    // Swapping with an empty vector gives the memory back, which clear() would not. BoundsOf must
    // not be used after this.
    std::vector<PrimitiveBounds>().swap(m_bounds);
}

// Separating-axis test of a ray against a box, with no division, so zero direction components need
// no special case.
bool AABBTree::RayMissesNode(const Node& node) const {
    float c[3], h[3], d[3];
    BoxCentreAndHalf(node.box, c, h);
    Sub(m_rayOrigin, c, d);
    const float* r = m_rayDirection;
    for (int k = 0; k < 3; ++k) {
        // The origin lies outside the box on this axis and the ray moves away or runs parallel
        // (product 0), so it can never reach it.
        if (std::fabs(d[k]) > h[k] && d[k] * r[k] >= 0.0f) return true;
    }
    // The last three tests use the products of the ray with the x, y and z axes, catching rays
    // that head towards the box but pass beside it. For a box from -1 to 1, origin (5,5,0) and
    // direction (-1,-0.1,0), the z test compares 4.5 with 1.1 and reports a miss.
    if (std::fabs(r[1] * d[2] - r[2] * d[1]) > h[2] * std::fabs(r[1]) + h[1] * std::fabs(r[2])) return true;
    if (std::fabs(r[2] * d[0] - r[0] * d[2]) > h[2] * std::fabs(r[0]) + h[0] * std::fabs(r[2])) return true;
    if (std::fabs(r[0] * d[1] - r[1] * d[0]) > h[1] * std::fabs(r[0]) + h[0] * std::fabs(r[1])) return true;
    return false;
}

// Boxes that only touch are not a miss, in line with the leaf test, which counts touching as
// overlap.
bool AABBTree::BoxMissesNode(const Node& node) const {
    float c[3], h[3];
    BoxCentreAndHalf(node.box, c, h);
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(m_queryCentre[k] - c[k]) > m_queryHalfExtents[k] + h[k]) return true;
    }
    return false;
}

void AABBTree::RayPrim(const Node& node) {
    const std::uint32_t nbPrim = node.count;
    // clang-format off
    ZQ_ASSERT_NAMED("RayPrim", 1==nbPrim);
    // clang-format on
    float corners[9];
    // first[0] is a triangle number in the primitive set, not a position in the tree.
    m_set->GetPrimitive(node.first[0], corners);
    float distance = 0.0f;
    if (RayTriangleIntersect(m_rayOrigin, m_rayDirection, corners, corners + 3, corners + 6, &distance)) {
        m_hitFound = true;
        m_results.emplace(distance, node.first[0]);
    }
}

void AABBTree::AABBPrim(const Node& node) {
    const std::uint32_t nbPrim = node.count;
    ZQ_ASSERT_NAMED("AABBPrim", 1 == nbPrim);
    float corners[9];
    m_set->GetPrimitive(node.first[0], corners);
    if (TriangleOverlapsBox(m_queryCentre, m_queryHalfExtents, corners)) {
        m_hitFound = true;
        m_results.emplace(0.0f, node.first[0]);
    }
}

// Depth first, left subtree before right; an explicit stack instead of recursion so that a
// deep tree over a large mesh cannot exhaust the thread's stack.
template <class Misses, class Leaf>
void AABBTree::Descend(Misses misses, Leaf leaf) {
    m_results.clear();
    m_hitFound = false;
    if (m_nodes.empty()) return;
    // Each entry remembers whether it is a right child, which a stop at the first hit skips.
    std::vector<std::pair<const Node*, bool>> stack{{&m_nodes[0], false}};
    while (!stack.empty()) {
        const auto [node, isRight] = stack.back();
        stack.pop_back();
        // Left children are popped straight after being pushed, so at a leaf the stack holds only
        // right children. After a hit they are all skipped and the walk ends with a single result,
        // the first in tree order and not necessarily the nearest.
        if (isRight && m_stopAtFirstHit && m_hitFound) continue;
        if (misses(*node)) continue;
        // SplitNode sets both children together, so testing one is enough to know a leaf.
        if (node->left == nullptr) {
            leaf(*node);
            continue;
        }
        stack.emplace_back(node->right, true);
        stack.emplace_back(node->left, false);
    }
}

void AABBTree::RayQuery(float ox, float oy, float oz, float dx, float dy, float dz) {
    m_rayOrigin[0] = ox;
    m_rayOrigin[1] = oy;
    m_rayOrigin[2] = oz;
    m_rayDirection[0] = dx;
    m_rayDirection[1] = dy;
    m_rayDirection[2] = dz;
    Descend([this](const Node& n) { return RayMissesNode(n); }, [this](const Node& n) { RayPrim(n); });
}

// Takes half extents, not full sizes. The caller's arrays are borrowed only while Descend runs,
// and the pointers are cleared afterwards so that none outlives the call.
void AABBTree::BoxQuery(const float (&centre)[3], const float (&halfExtents)[3]) {
    m_queryCentre = centre;
    m_queryHalfExtents = halfExtents;
    Descend([this](const Node& n) { return BoxMissesNode(n); }, [this](const Node& n) { AABBPrim(n); });
    m_queryCentre = nullptr;
    m_queryHalfExtents = nullptr;
}

// Steps through the map from its beginning, so the cost grows with n. Real distances are never
// negative, which keeps -1 distinct.
float AABBTree::GetHitDistance(int n) const {
    if (n < 0 || n >= GetHitCount()) return -1.0f;
    return std::next(m_results.begin(), n)->first;
}

int AABBTree::GetHitTriangle(int n) const {
    if (n < 0 || n >= GetHitCount()) return -1;
    return std::next(m_results.begin(), n)->second;
}

namespace {

int DepthOf(const AABBTree::Node* node) {
    if (node == nullptr) return 0;
    return 1 + std::max(DepthOf(node->left), DepthOf(node->right));
}

// Goes down the right side by loop and the left by recursion, measuring depths afresh at each node
// and printing the first pair that differs by 2 or more. Splitting at the mean does not promise
// balance: centroids 1, 2, 4 and 100 along x put 100 alone on the left, giving depths 1 and 3, so
// false does not mean a broken tree.
bool BalancedFrom(const AABBTree::Node* node) {
    while (node != nullptr) {
        const int left = DepthOf(node->left);
        const int right = DepthOf(node->right);
        if (std::abs(left - right) >= 2) {
            std::cout << "tree left depth is : " << left << std::endl;
            std::cout << "tree right depth is : " << right << std::endl;
            return false;
        }
        if (!BalancedFrom(node->left)) return false;
        node = node->right;
    }
    return true;
}

}  // namespace

int AABBTree::Depth() const {
    return DepthOf(Root());
}

bool AABBTree::IsBalanced() const {
    return BalancedFrom(Root());
}

void AABBTree::printTree() const {
    // An empty tree prints nothing; printTreeImpl asserts a root.
    if (Root() != nullptr) printTreeImpl(Root());
}

// Nodes of the next level are gathered while the current one prints, and the two lists then trade
// places. Three triangles split 1 and 2 print 3, then 1 and 2, then 1 and 1.
void printTreeImpl(const AABBTree::Node* root) {
    ZQ_ASSERT(root != nullptr);
    std::deque<const AABBTree::Node*> level{root};
    while (!level.empty()) {
        std::deque<const AABBTree::Node*> next;
        for (const AABBTree::Node* node : level) {
            std::cout << "  " << node->count << "  ";
            if (node->left != nullptr) next.push_back(node->left);
            if (node->right != nullptr) next.push_back(node->right);
        }
        std::cout << std::endl;
        level.swap(next);
    }
}
