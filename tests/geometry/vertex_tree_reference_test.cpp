// The vertex tree against a plain recursive AVL tree written from its rules alone: the
// snapping descent in z, y, x with tolerance, the exact corners answered without a walk,
// and the rebuild that keeps coincident vertices apart. Every insertion must give the same
// vertex and the same snapped point, and both trees the same shape, balances and
// coordinates, for inputs that make the descent turn, tie and snap in every way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "case_name.h"
#include "geometry/vertex_tree.h"

namespace {

using zq::test::PrintTo;

struct PlainNode {
    double x, y, z;
    int number;
    PlainNode* lower = nullptr;
    PlainNode* higher = nullptr;
    int height = 1;
};

int Height(const PlainNode* n) {
    return n == nullptr ? 0 : n->height;
}

void Fix(PlainNode* n) {
    n->height = 1 + std::max(Height(n->lower), Height(n->higher));
}

// Lifts n's child on the `up` side into n's place; n becomes its child on the other side.
PlainNode* Turn(PlainNode* n, PlainNode* PlainNode::*up, PlainNode* PlainNode::*down) {
    PlainNode* r = n->*up;
    n->*up = r->*down;
    r->*down = n;
    Fix(n);
    Fix(r);
    return r;
}

PlainNode* TurnTowardsLower(PlainNode* n) {
    return Turn(n, &PlainNode::lower, &PlainNode::higher);
}

PlainNode* TurnTowardsHigher(PlainNode* n) {
    return Turn(n, &PlainNode::higher, &PlainNode::lower);
}

PlainNode* Balance(PlainNode* n) {
    Fix(n);
    const int balance = Height(n->higher) - Height(n->lower);
    if (balance > 1) {
        if (Height(n->higher->higher) < Height(n->higher->lower)) n->higher = TurnTowardsLower(n->higher);
        return TurnTowardsHigher(n);
    }
    if (balance < -1) {
        if (Height(n->lower->lower) < Height(n->lower->higher)) n->lower = TurnTowardsHigher(n->lower);
        return TurnTowardsLower(n);
    }
    return n;
}

using Key = std::tuple<double, double, double>;

class PlainTree {
public:
    explicit PlainTree(double tolerance) : m_t(tolerance) {}

    PlainNode* Insert(CPoint3D& p) {
        const Key corner{p.x, p.y, p.z};
        if (auto it = m_byCoordinates.find(corner); it != m_byCoordinates.end()) return it->second;
        if (auto it = m_merged.find(corner); it != m_merged.end()) return it->second;
        PlainNode* found = nullptr;
        const int before = m_count;
        m_root = Place(m_root, p, nullptr, false, found);
        if (m_count != before) m_byCoordinates.emplace(Key{found->x, found->y, found->z}, found);
        if (Key{found->x, found->y, found->z} != corner) m_merged.emplace(corner, found);
        return found;
    }

    // Every node again, in post-order, into an empty tree; a full match moves x by 3 x
    // tolerance and goes lower.
    void Rebuild() {
        std::vector<PlainNode*> order;
        PostOrder(m_root, order);
        m_root = nullptr;
        for (PlainNode* n : order) {
            n->lower = n->higher = nullptr;
            n->height = 1;
            CPoint3D p(n->x, n->y, n->z);
            PlainNode* found = nullptr;
            m_root = Place(m_root, p, n, true, found);
        }
        m_byCoordinates.clear();
        m_merged.clear();
        for (const auto& n : m_made) m_byCoordinates.emplace(Key{n->x, n->y, n->z}, n.get());
    }

    const PlainNode* Root() const { return m_root; }
    int Count() const { return m_count; }

private:
    static void PostOrder(PlainNode* n, std::vector<PlainNode*>& out) {
        if (n == nullptr) return;
        PostOrder(n->lower, out);
        PostOrder(n->higher, out);
        out.push_back(n);
    }

    // -1 lower, 1 higher, 0 the same vertex; snaps p on the way.
    int Compare(const PlainNode* n, CPoint3D& p, bool rebuild) const {
        if (n->z - p.z > m_t) return -1;
        if (n->z - p.z < -m_t) return 1;
        p.z = n->z;
        if (n->y - p.y > m_t) return -1;
        if (n->y - p.y < -m_t) return 1;
        p.y = n->y;
        if (n->x - p.x > m_t) return -1;
        if (n->x - p.x < -m_t) return 1;
        if (!rebuild) return 0;
        p.x = n->x + 3.0 * m_t;
        return -1;
    }

    PlainNode* Place(PlainNode* n, CPoint3D& p, PlainNode* reused, bool rebuild, PlainNode*& found) {
        if (n == nullptr) {
            PlainNode* made = reused;
            if (made == nullptr) {
                m_made.push_back(std::make_unique<PlainNode>());
                made = m_made.back().get();
                made->number = m_count++;
            }
            made->x = p.x;
            made->y = p.y;
            made->z = p.z;
            found = made;
            return made;
        }
        const int dir = Compare(n, p, rebuild);
        if (dir == 0) {
            found = n;
            return n;
        }
        if (dir < 0)
            n->lower = Place(n->lower, p, reused, rebuild, found);
        else
            n->higher = Place(n->higher, p, reused, rebuild, found);
        return Balance(n);
    }

    double m_t;
    PlainNode* m_root = nullptr;
    int m_count = 0;
    std::vector<std::unique_ptr<PlainNode>> m_made;
    std::map<Key, PlainNode*> m_byCoordinates;
    std::map<Key, PlainNode*> m_merged;
};

// Both trees node by node in the same walk: coordinates, creation numbers, balances.
void ExpectSameTree(const CVertexTree& tree, const tagVertexNode* v, const PlainNode* n, int& compared) {
    ASSERT_EQ(v == nullptr, n == nullptr);
    if (v == nullptr) return;
    ASSERT_EQ(v->m_nNumber, n->number);
    EXPECT_EQ(v->x, n->x);
    EXPECT_EQ(v->y, n->y);
    EXPECT_EQ(v->z, n->z);
    EXPECT_EQ(v->m_nBalance, Height(n->higher) - Height(n->lower)) << n->number;
    ++compared;
    ExpectSameTree(tree, tree.Lower(v), n->lower, compared);
    ExpectSameTree(tree, tree.Higher(v), n->higher, compared);
}

struct InputCase {
    const char* name;
    double tolerance;
    // 0: points on a grid finer than the tolerance; 1: rings of rising height, each swept
    // round as a mesh file gives them, with corners given again exactly and slightly off;
    // 2: zig-zag heights with repeats; 3: wide random points and their near copies; 4:
    // points far apart, then three near copies of each (most merge into it, so the merged
    // corners' table grows several times), then every copy again in the other order.
    int kind;
    int count;
};

std::vector<CPoint3D> MakePoints(const InputCase& c) {
    std::mt19937 random(1234 + c.kind);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<CPoint3D> points;
    const double t = c.tolerance;
    auto jitter = [&] { return (unit(random) - 0.5) * 3.0 * t; };
    if (c.kind == 4) {
        const int n = c.count / 7;
        auto lattice = [&] { return std::floor(unit(random) * 2000) * 10 * t; };
        for (int i = 0; i < n; ++i) points.emplace_back(lattice(), lattice(), lattice());
        for (int i = 0; i < 3 * n; ++i) {
            CPoint3D p = points[static_cast<std::size_t>(i % n)];
            p.x += jitter() / 2;
            p.y += jitter() / 2;
            p.z += jitter() / 2;
            points.push_back(p);
        }
        for (int i = 4 * n - 1; i >= n; --i) points.push_back(points[static_cast<std::size_t>(i)]);
        return points;
    }
    while (static_cast<int>(points.size()) < c.count) {
        const int i = static_cast<int>(points.size());
        switch (c.kind) {
            case 0:
                points.emplace_back(std::floor(unit(random) * 40) * 0.6 * t,
                                    std::floor(unit(random) * 40) * 0.7 * t,
                                    std::floor(unit(random) * 40) * 0.9 * t);
                break;
            case 1: {
                const int ring = i / 300;
                const double a = (i % 100) * 0.0628;
                const double r = 10.0 + ring * 0.01;
                CPoint3D p(r * std::cos(a), r * std::sin(a), ring * 0.2);
                const int pick = i % 3;
                if (pick == 1) {
                    p.x = -p.x;
                } else if (pick == 2) {
                    p.x += jitter();
                    p.y += jitter();
                    p.z += jitter();
                }
                points.push_back(p);
                if (i % 5 == 0 && i > 10) points.push_back(points[i - 7]);
                break;
            }
            case 2: {
                const double z = (i % 2 == 0 ? i : 2 * c.count - i) * 0.5 * t;
                points.emplace_back(i % 7 == 0 ? -0.0 : 0.0, (i % 3) * t, z);
                if (i % 4 == 0) points.push_back(points[i / 2]);
                break;
            }
            default: {
                if (i > 0 && unit(random) < 0.4) {
                    CPoint3D p = points[static_cast<std::size_t>(unit(random) * i)];
                    if (unit(random) < 0.5) {
                        p.x += jitter();
                        p.z += jitter();
                    }
                    points.push_back(p);
                } else {
                    points.emplace_back(unit(random) * 100 - 50, unit(random) * 100 - 50,
                                        std::floor(unit(random) * 50) * 0.5);
                }
                break;
            }
        }
    }
    return points;
}

class VertexTreeAgainstPlain : public ::testing::TestWithParam<InputCase> {};

TEST_P(VertexTreeAgainstPlain, SameVerticesSnapsAndShapeAsThePlainTree) {
    const InputCase& c = GetParam();
    const std::vector<CPoint3D> points = MakePoints(c);
    CVertexTree tree;
    tree.m_dTolerance = c.tolerance;
    PlainTree plain(c.tolerance);
    for (std::size_t i = 0; i < points.size(); ++i) {
        CPoint3D p = points[i], q = points[i];
        const tagVertexNode* got = tree.Insert(p);
        const PlainNode* want = plain.Insert(q);
        ASSERT_EQ(got->m_nNumber, want->number) << i;
        ASSERT_EQ(p.x, q.x) << i;
        ASSERT_EQ(p.y, q.y) << i;
        ASSERT_EQ(p.z, q.z) << i;
    }
    ASSERT_EQ(tree.m_nCount, plain.Count());
    // The cases must merge and make vertices alike.
    EXPECT_LT(tree.m_nCount, static_cast<int>(points.size()));
    EXPECT_GT(tree.m_nCount, static_cast<int>(points.size()) / 20);
    int compared = 0;
    ExpectSameTree(tree, tree.m_pRoot, plain.Root(), compared);
    EXPECT_EQ(compared, tree.m_nCount);

    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    tree.Transform(identity);
    plain.Rebuild();
    compared = 0;
    ExpectSameTree(tree, tree.m_pRoot, plain.Root(), compared);
    EXPECT_EQ(compared, tree.m_nCount);
    // After the rebuild the exact corners are indexed again from the vertices.
    for (std::size_t i = 0; i < points.size(); i += 3) {
        CPoint3D p = points[i], q = points[i];
        ASSERT_EQ(tree.Insert(p)->m_nNumber, plain.Insert(q)->number) << i;
        ASSERT_EQ(p.z, q.z) << i;
    }
    EXPECT_EQ(tree.m_nCount, plain.Count());
}

INSTANTIATE_TEST_SUITE_P(Inputs, VertexTreeAgainstPlain,
                         ::testing::Values(InputCase{"fine_grid", 1e-4, 0, 20000},
                                           InputCase{"fine_grid_scene_tolerance", 1e-6, 0, 20000},
                                           InputCase{"rings", 1e-4, 1, 30000},
                                           InputCase{"zig_zag", 1e-4, 2, 20000},
                                           InputCase{"wide_with_near_copies", 1e-4, 3, 30000},
                                           InputCase{"wide_coarse_tolerance", 0.3, 3, 30000},
                                           InputCase{"near_copies_given_again", 1e-4, 4, 28000}),
                         zq::test::CaseName());

}  // namespace
