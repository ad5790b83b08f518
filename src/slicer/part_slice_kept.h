#pragma once
// The build a part slicer keeps for heights whose cuts equal an earlier one's
// (slicer/part_slice.h): what a build makes before its fills and the cuts it was made of.
// For the slicer's own files.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "geometry/layer.h"
#include "slicer/part_slice.h"

// What a height's build makes before its fills: the layer with its shells (and the
// surface's own loops) and the regions to fill, each as its loops. Nothing here depends on
// the height's index but the number of shells and whether the skin is split by width, so
// it is what heights with equal cuts share.
struct CPartSlice::LayerShapes {
    std::unique_ptr<CLayer> L;
    std::unique_ptr<CLayer> onSupport;              // none with two nozzles
    std::unique_ptr<CLayer> skin;                   // whole, or split into these two
    std::unique_ptr<CLayer> skinWide, skinNarrow;
    std::unique_ptr<CLayer> interior;               // whole without skin regions, else split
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
    // each as the first height of its kind that copied the shapes made them.
    mutable std::mutex fillsMutex;
    mutable std::shared_ptr<const CLayer> fills[2];
};
