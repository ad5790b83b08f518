#pragma once
// What a part slicer keeps for heights whose cuts equal an earlier one's (slicer/part_slice.h):
// a build, what it makes before its fills with the cuts it was made of, and an open
// surface's area with the scan it was traced from. For the slicer's own files.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "geometry/layer.h"
#include "slicer/hatch_offseter.h"
#include "slicer/part_slice.h"

// What a height's build makes before its fills: the layer with its shells (and the
// surface's own loops) and the regions to fill, each as its loops. Nothing here depends on
// the height's index but the number of shells and whether the skin is split by width, so
// it is what heights with equal cuts share.
struct CPartSlice::LayerShapes {
    std::unique_ptr<CLayer> L;
    std::unique_ptr<CLayer> onSupport;  // none with two nozzles
    std::unique_ptr<CLayer> skin;       // whole, or split into these two
    std::unique_ptr<CLayer> skinWide, skinNarrow;
    std::unique_ptr<CLayer> interior;  // whole without skin regions, else split
    std::unique_ptr<CLayer> interiorWide, interiorNarrow;
};

// A build kept for the heights whose cuts equal its own: the cuts as the build took them
// (an open surface's section as its area), the section as the keep-out region reads it
// after the build, and copies of the shapes.
struct CPartSlice::KeptBuild {
    std::uint64_t hash = 0;
    int shells = 0;
    std::unique_ptr<CLayer> section;
    std::vector<std::unique_ptr<CLayer>> skinCuts, onSupportCuts;
    std::unique_ptr<CLayer> builtSection;
    LayerShapes shapes;
    // The hatches the fills add at even and at odd heights (the lines turn with the index),
    // each as the first height of that kind to use the build made them.
    mutable std::mutex fillsMutex;
    mutable std::shared_ptr<const CLayer> fills[2];
};

// The areas of an open surface's sections (CPartSlice::OpenSurfaceArea) kept for sections
// whose scans equal an earlier one's, bit for bit: a prism's cuts differ where they cross
// its sides' diagonals, their scans and so their areas do not. One area is kept at a time;
// a scan is looked at only when the cut's loops have the point counts and boxes of the last
// cut's or of the kept one's, so that a part whose sections all differ pays next to nothing.
class CKeptAreas {
public:
    struct Area;
    CKeptAreas();
    ~CKeptAreas();
    CKeptAreas(const CKeptAreas&) = delete;
    CKeptAreas& operator=(const CKeptAreas&) = delete;

    // Before the scan of `cut` is traced: true when a kept area's scan equals it, its loops
    // then replace the cut's. Otherwise `pending` gets a copy of the scan when the last cut
    // and scan were like it (the area is likely met again), for Keep.
    bool Find(const CHatchOffseter& scan, CLayer& cut, std::unique_ptr<Area>& pending);
    // The area worked out from the pending scan: the cut's loops as they came out.
    void Keep(std::unique_ptr<Area> pending, const CLayer& cut);
    void Clear();
    int Found() const { return m_found; }

private:
    std::mutex m_mutex;
    std::vector<double> m_lastOutline;
    static constexpr int kSampleStride = 16;
    std::optional<std::uint64_t> m_lastSample;
    std::shared_ptr<const Area> m_kept;
    int m_found = 0;
};

struct CKeptAreas::Area {
    std::uint64_t hash = 0, sample = 0;  // of all lines, of every kSampleStride-th
    std::vector<double> outline;         // the cut's loops' point counts and boxes
    int lines = 0;
    double firstY = 0.0, step = 0.0;
    // The scan's lines one after the other, and where each ends.
    std::vector<CPoint2D> points;
    std::vector<std::size_t> ends;
    std::unique_ptr<CLayer> area;
};
