#pragma once
// CLayer: one slice of a model at one height, its contours (CLoop) and hatch-line sets
// (CHatch). The slicing stages fill layers and nest their contours here; the layer model
// collects them; the task export orders them for travel (slicer/layer_travel.h).
//
// Conventions:
// - Coordinates as in geometry/loop.h (mm, y up). After SortLoops(1) outermost contours and
//   islands inside holes run counter-clockwise with direction 1, holes clockwise with
//   direction 0; `level` counts the enclosing loops.
// - Nesting needs strictly nested boxes and the inner loop's first point inside the outer
//   one: loops whose boxes touch or share a side never nest; open loops never nest.
// - `loops` owns the top-level loops (each owns its subtree); `allLoops` is a flat,
//   non-owning depth-first index (parents before children) that BuildNesting rebuilds
//   after any change of `loops` or a `children` list.
// - Hatch kinds below 1000 are the model's own hatching, 1000 and above supports.

#include <cstdio>
#include <vector>

#include "geometry/geometry_types.h"
#include "geometry/hatch.h"
#include "geometry/loop.h"
#include "geometry/vh_list.h"

// Bits of the `what` argument of CLayer::AppendFrom.
inline constexpr int kAppendLoops = 1;
inline constexpr int kAppendModelHatches = 2;
inline constexpr int kAppendSupportHatches = 4;
inline constexpr int kAppendAll = 0xFF;
// First hatch kind of support material.
inline constexpr int kSupportHatchKind = 1000;

class CLayer {
public:
    CLayer();
    CLayer(const CLayer& other);
    CLayer& operator=(const CLayer& other);
    virtual ~CLayer();

    // Clear, then the other's height + dz, box, units, sums, flags and widths, then all its
    // content shifted by (dx, dy).
    void CopyFrom(const CLayer& other, double dx = 0.0, double dy = 0.0, double dz = 0.0);
    // CopyFrom and then PackHatches, for a layer whose every hatch is packed: its store is
    // copied as it is instead of unpacked and packed again. Returns the hatches' edges, or
    // -1 with nothing done where that would not give the same layer: a hatch unpacked or
    // without edges (the copy leaves it out), an edge end at -0 (the copy's shift by 0
    // makes it +0) or not finite.
    int CopyPackedFrom(const CLayer& other);
    // Deletes all loops and hatches; height, box, widths and the other scalars stay.
    void Clear();
    // Copies of the other's content shifted by (dx, dy), selected by the kAppend* bits.
    // Copied loops are top-level (nesting is not copied) and take this layer's height.
    // The other's hatches may be packed; the copies are not.
    void AppendFrom(const CLayer& other, int what, double dx, double dy);
    // The hatches' edges moved into one byte store while the finished layer waits for its
    // export: a fill line's edge takes 25 bytes there instead of a list node's 64. Every
    // hatch stays, with its kind and flags, and holds no edge meanwhile. UnpackHatches puts
    // the same edges back bit for bit, in their order. Only CopyFrom, AppendFrom, Clear and
    // UnpackHatches read a packed layer's hatches (the layer model unpacks a layer before
    // handing it out). A layer with a hatch on a shared node pool is left as it is.
    void PackHatches();
    void UnpackHatches();
    bool HatchesPacked() const { return !m_packedHatches.empty(); }
    // Bytes the packed edges take (0 when not packed).
    std::size_t PackedHatchBytes() const { return m_packedHatches.size(); }
    // Appends to `loops`; the layer takes ownership.
    void AddLoop(CLoop* loop);

    // Rebuilds `allLoops` from `loops` and the children lists.
    void BuildNesting();
    void CollectLoopTree(CLoop* loop);
    // Nests the closed loops (and with bOrient != 0 recomputes their boxes first and orients
    // them by level afterwards).
    void SortLoops(int bOrient);
    // Puts child below parent, or below the child of parent that encloses it; children of
    // parent that the new child encloses move below it.
    void InsertLoop(CLoop* parent, CLoop* child);
    // Recomputes every loop box and the layer box over loops and hatch end points.
    CBoundBox2D CalcBoundBox();
    // (x, y, 1) times the row-major matrix for every loop point and, unless loopsOnly, every
    // hatch end point; then CalcBoundBox.
    void Transform(const double m[3][3], int loopsOnly);
    // Clamps loop points into the box and/or clips hatch edges to it.
    void ClipToBox(const CBoundBox2D& clip, int clampLoops, int clipHatches);
    // Sum of the loops' doubled signed areas; the total loop length goes to `length`.
    double SumAreaAndLength(double& length);
    // A new layer (caller-owned) holding one hatch of the given kind per loop of two or more
    // points, its edges the loop's consecutive point pairs.
    CLayer* LoopsToHatchLayer(int kind);
    // Even-odd count over `allLoops`; needs a current box.
    int IsInside(const CPoint2D& p);
    // Adds the closed rectangle a, (b.x, a.y), b, (a.x, b.y), a and sorts with orientation.
    void AddRectLoop(const CPoint2D& a, const CPoint2D& b);
    // A new default layer (caller-owned) with copies of all loops, top-level, no hatches.
    CLayer* CloneLoops();
    // Reorder `allLoops` ascending by the centre of the loop boxes.
    void SortLoopsByCentreX();
    void SortLoopsByCentreY();

    // One layer record of the layer file in the given format (slicer/layer_file.cpp).
    // WriteCli always gives 1; ReadCli reads from the current position into this (empty)
    // layer, 1 when a layer start was read, and leaves the file at the next record.
    int WriteCli(FILE* file, int format);
    int ReadCli(FILE* file, int format);

    // Travel ordering (slicer/layer_travel.cpp).
    void ResetLoopMarks();
    // The unmarked direction-1 loop of `allLoops` owning the point nearest to p, or null.
    CLoop* FindNearestLoop(const CPoint2D& p);
    // Greedy orders without joining loops to hatches; the cursor is read and updated.
    void OrderLoops(CPoint2D& cursor, int mode);
    void OrderHatches(CPoint2D& cursor, int mode);

    CLoopList loops{10};
    CLoopList allLoops{10};
    CHatchList hatches{10};
    double height = -1000.0;
    CBoundBox2D box;
    double units = 1.0;
    int areaSum = -1;
    int lengthSum = -1;
    double LoopWidth = 0.1;
    double HatchWidth = 0.1;
    double SupportWidth = 0.1;
    int flags = 0;

private:
    // CopyFrom's part before the content: Clear, then the other's scalars (height + dz).
    void CopyFieldsFrom(const CLayer& other, double dz);

    // PackHatches' store: the number of hatches packed, then each one's edge count and edges.
    std::vector<unsigned char> m_packedHatches;
};

// True when the first loop's box centre lies further right (or up).
bool LoopCentreXGreater(const CLoop* a, const CLoop* b);
bool LoopCentreYGreater(const CLoop* a, const CLoop* b);

// The part of the edge inside the box, ends clamped into it; 0 (out untouched) when the
// edge misses the box.
int ClipEdgeToBox(const CEdge2D& edge, const CBoundBox2D& clip, CEdge2D& out);
