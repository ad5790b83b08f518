// The snapping a point tree (CPointTree::Insert) does to a group of points, worked out
// without the tree where its outcome does not depend on the tree's shape.
#pragma once

#include <vector>

#include "geometry/avl_rotation.h"
#include "geometry/point_snap_replay.h"
#include "geometry/point_tree.h"

// A point of SnapLikeTree's tree: its group stands for its height against other groups.
struct CGroupedNode : CPoint2D {
    int group = 0;
    int m_nBalance = 0;
    CGroupedNode* m_pLower = nullptr;
    CGroupedNode* m_pHigher = nullptr;
};

// The points `at(k)` (k < n, in the order of insertion, members `x` and `y`) snapped and
// nudged as CPointTree::Insert would leave them inserted one after another, where
// `group(k)` numbers the runs of ForEachNearGroup in height order (a point alone is a run
// of its own). The cheaper comparisons across groups leave the tree's shape as it was.
// `nodes` is the tree's room.
template <class At, class Group>
void SnapLikeTree(int n, At at, Group group, std::vector<CGroupedNode>& nodes) {
    nodes.resize(static_cast<std::size_t>(n));
    CGroupedNode* root = nullptr;
    for (int k = 0; k < n; ++k) {
        auto& p = at(k);
        CGroupedNode& node = nodes[static_cast<std::size_t>(k)];
        node = CGroupedNode{};
        node.x = p.x;
        node.y = p.y;
        node.group = group(k);
        // Points of different groups compare by their groups' order (their heights lie apart,
        // so the tree's comparisons would give the same and snap nothing), points of one
        // group by the tree's own comparison.
        InsertAvlNode(root, &node, [](const CGroupedNode* q, CGroupedNode* in) {
            return q->group != in->group ? in->group < q->group : ComparePointKeys(*q, *in, true) == 1;
        });
        p.x = node.x;
        p.y = node.y;
    }
}
