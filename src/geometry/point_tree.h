#pragma once
// CPointTree: the plane points of a layer's contours in a height-balanced (AVL) search tree
// ordered by y, then x. The slicer's layer processor links each node to its contour
// neighbours (prev / next) and sweeps over the tree; the mesh inspector rotates it.
//
// Conventions:
// - Key order with tolerance 1e-6: higher side when P.y > N.y + 1e-6, lower side when
//   P.y < N.y - 1e-6; otherwise P.y snaps to N.y exactly and x decides the same way.
//   Coincident points stay separate nodes: Insert moves the new point's x by +1e-5 and
//   puts it on the lower side; the rebuild after a transform puts it lower unchanged.
// - Insert writes the snapped coordinates back into the caller's point.
// - Nodes are owned by the tree; rebuilding re-links the same nodes, so the owner's links
//   stay valid. They come from blocks the tree allocates (never delete one yourself); Clear
//   and the destructor release the blocks.
// - LoadApart fills an empty tree in one go where Insert's outcome does not hang on the
//   tree's shape; the shape is then a chain (balanced by Root) instead of Insert's, and the
//   first Insert or Transform re-links the nodes in Insert's shape (the only places where
//   the shape changes an outcome).

#include <utility>
#include <vector>

#include "geometry/geometry_types.h"

struct tagPointNode : public CPoint2D {
    tagPointNode() = default;
    explicit tagPointNode(const CPoint2D& p) : CPoint2D(p) {}

    tagPointNode* m_pHigher = nullptr;  // greater keys
    tagPointNode* m_pLower = nullptr;   // smaller keys and coincident points
    int m_nBalance = 0;                 // -1 lower side taller, +1 higher side taller
    tagPointNode* prev = nullptr;       // free for the owner (contour neighbours)
    tagPointNode* next = nullptr;       // free for the owner
    int m_nMark = 1;                    // free for the owner; 1 on insertion
};

inline constexpr double kPointTreeTolerance = 1e-6;
inline constexpr double kPointTreeNudge = 1e-5;

// CPointTree's key order (see the conventions above): 1 when P belongs to N's lower side, -1
// for the higher side, snapping P.y and, with `nudge`, moving a coincident P.x. Inline: an
// insertion compares on every level of its descent.
inline int ComparePointKeys(const CPoint2D& N, CPoint2D& P, bool nudge) {
    if (P.y > N.y + kPointTreeTolerance) return -1;
    if (P.y < N.y - kPointTreeTolerance) return 1;
    P.y = N.y;
    if (P.x > N.x + kPointTreeTolerance) return -1;
    if (P.x < N.x - kPointTreeTolerance) return 1;
    if (nudge) P.x += kPointTreeNudge;
    return 1;
}

class CPointTree {
public:
    CPointTree() = default;
    virtual ~CPointTree();
    CPointTree(const CPointTree&) = delete;
    CPointTree& operator=(const CPointTree&) = delete;

    // Deletes every node; count and box are left as they were.
    void Clear();
    // Inserts a copy of P (after snapping P in place) and returns the new node.
    tagPointNode* Insert(CPoint2D& P);
    // The points' Inserts one after another into an empty tree, where the outcome does not
    // hang on the tree's shape: points apart from each other in the key order's sense, or
    // groups of near heights whose snaps and nudges a replay of their insertions tells.
    // `nodes` gets each point's node in the points' order, `sorted` the nodes in key order;
    // the points take their nodes' coordinates as with Insert. False, with nothing changed,
    // otherwise (and for a coordinate that is not a finite number).
    struct CLoadKey {
        double y;
        double x;
        int i;
    };
    struct CLoadScratch {
        std::vector<CLoadKey> keys;
        std::vector<int> starts;
        std::vector<int> inOrder;
        std::vector<CLoadKey> group;
        std::vector<std::pair<int, int>> snapped;
    };
    bool LoadApart(CPoint2D* const* points, int n, std::vector<tagPointNode*>& nodes,
                   std::vector<tagPointNode*>& sorted, CLoadScratch& scratch);
    // m_pRoot, balanced first after LoadApart (which leaves the nodes a chain, in order but of
    // a chain's height): for walks over the tree.
    tagPointNode* Root();
    // Appends every node to `out` in key order, lowest first, without recursion (a tree may
    // be deep on one side); `stack` is the walk's scratch.
    void AppendInKeyOrder(std::vector<tagPointNode*>& out, std::vector<tagPointNode*>& stack) const;
    // Maps every point by the 3x3 matrix (rows: x axis, y axis, translation) and rebuilds.
    void Transform(const double M[9]);
    // Adds the offset to every point and both box corners; the order is unchanged.
    void Translate(const double d[2]);
    // 1 when P belongs to N's lower side, -1 for the higher side; snaps P.y and nudges a
    // coincident P.x by +1e-5 (then 1).
    static int Compare(const CPoint2D& N, CPoint2D& P);
    // As Compare without the nudge.
    static int CompareForRebuild(const CPoint2D& N, CPoint2D& P);

    tagPointNode* m_pRoot = nullptr;
    int m_nCount = 0;
    CBoundBox2D m_Box;
    // Counts the rebuilds (Transform): a list of the nodes in key order made before one is
    // out of date.
    int m_nRebuilds = 0;

private:
    // Inserts `node`, counts it and grows the box by it.
    void InsertNode(tagPointNode* node, bool rebuild);
    void Rebuild(tagPointNode* node);
    struct CNodeBlock;
    // The newest block, a new one when it is full.
    CNodeBlock* RoomForNodes();
    // A node from the newest block (a new block when it is full), copied from p.
    tagPointNode* NewNode(const CPoint2D& p);
    // Destroys every node and frees the blocks.
    void ReleaseNodes();
    // After LoadApart: the nodes re-inserted in the order they were made, as Insert made them.
    void RestoreInsertShape();
    bool m_bLoadedShape = false;
    bool m_bChained = false;

    // Nodes are taken from blocks: one allocation per block instead of one per point, and
    // no walk over the tree to free them.
    CNodeBlock* m_pNodeBlocks = nullptr;  // newest first
};
