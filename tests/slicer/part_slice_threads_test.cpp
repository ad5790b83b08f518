// The part slicer on several threads: the layers of real models come out bit for bit as on
// one thread, the progress fields are fed from the pool and a stop request still stops.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../../bench/bench_meshes.h"
#include "common/worker_pool.h"
#include "geometry/mesh_builders.h"
#include "slicer/part_slice.h"
#include "slicer/section_meshes.h"
#include "support/run_program.h"

namespace {

using namespace zq::test;

void Put(std::string& out, const void* data, std::size_t size) {
    out.append(static_cast<const char*>(data), size);
}
void PutDouble(std::string& out, double v) {
    Put(out, &v, sizeof v);
}
void PutInt(std::string& out, int v) {
    Put(out, &v, sizeof v);
}

void PutLoop(std::string& out, const CLoop& loop) {
    PutInt(out, loop.type);
    PutInt(out, loop.level);
    PutInt(out, loop.direction);
    PutInt(out, loop.Closed);
    PutInt(out, loop.flags);
    PutDouble(out, loop.height);
    PutInt(out, loop.GetPointCount());
    if (loop.points != nullptr) {
        for (const CPoint2D& p : *loop.points) {
            PutDouble(out, p.x);
            PutDouble(out, p.y);
        }
    }
    PutInt(out, loop.children.GetCount());
    for (const CLoop* child : loop.children) PutLoop(out, *child);
}

// Every bit of a layer the later stages read: scalars, loop trees and hatch edges in order.
std::string LayerBytes(const CLayer& layer) {
    std::string out;
    PutDouble(out, layer.height);
    PutInt(out, layer.flags);
    PutInt(out, layer.areaSum);
    PutInt(out, layer.lengthSum);
    for (double v : {layer.box.m_ptMin.x, layer.box.m_ptMin.y, layer.box.m_ptMax.x, layer.box.m_ptMax.y})
        PutDouble(out, v);
    PutInt(out, layer.loops.GetCount());
    for (const CLoop* loop : layer.loops) PutLoop(out, *loop);
    PutInt(out, layer.hatches.GetCount());
    for (const CHatch* hatch : layer.hatches) {
        PutInt(out, hatch->type);
        PutInt(out, hatch->GetCount());
        for (const CEdge2D& e : *hatch) {
            for (double v : {e.m_ptStart.x, e.m_ptStart.y, e.m_ptEnd.x, e.m_ptEnd.y}) PutDouble(out, v);
        }
    }
    return out;
}

PartSliceSettings Settings(const CSTLModel& mesh, double thick, double base) {
    PartSliceSettings s;
    s.FirstHeight = mesh.m_VertexTree.m_Box.m_ptMin.z - base;
    s.LastHeight = mesh.m_VertexTree.m_Box.m_ptMax.z;
    s.LayerThick = thick;
    s.LoopWidth = s.HatchWidth = s.SupportWidth = 0.4;
    s.OffsetTime = 2;
    s.SurfAngle = 45;
    s.SurfLayer = 3;
    s.HatchInterval = 6;
    s.SupportInterval = 8;
    s.SupportAngle = 30;
    s.SupportLayer = 3;
    s.SupportArea = 3;
    s.SupportGap = 0.3;
    s.PartSupportHatchScale = 0.8;
    return s;
}

struct Sliced {
    std::vector<std::string> layers;  // lowest first
    // Per layer, lowest first: its loops, and its hatches of support or base kinds.
    std::vector<int> loops, supportHatches;
    int resultFlags = 0;
    int heightsReused = 0;
    int areasReused = 0;
    bool cutterUsed = false;
};

Sliced SliceWith(CSTLModel& mesh, const PartSliceSettings& settings, int threads,
                 const std::function<void(CPartSlice&)>& configure = nullptr) {
    PartSliceSettings s = settings;
    CPartSlice slicer;
    slicer.model = &mesh;
    slicer.settings = &s;
    slicer.threadCount = threads;
    slicer.RaftLayerThick = 0.3;
    slicer.RaftPathWidth = 0.6;
    if (configure) configure(slicer);
    slicer.Slice();
    Sliced out;
    out.resultFlags = slicer.resultFlags;
    out.heightsReused = slicer.heightsReused;
    out.areasReused = slicer.areasReused;
    out.cutterUsed = slicer.cutterUsed;
    // Through the model's accessor, which unpacks layers that wait packed.
    CLayerPosition position = slicer.layerModel.GetHeadPosition();
    while (position != nullptr) {
        CLayer& layer = *slicer.layerModel.GetNextLayer(position);
        out.layers.push_back(LayerBytes(layer));
        layer.BuildNesting();
        out.loops.push_back(layer.allLoops.GetCount());
        int support = 0;
        for (const CHatch* hatch : layer.hatches) support += hatch->type >= kHatchDenseSupport ? 1 : 0;
        out.supportHatches.push_back(support);
    }
    return out;
}

struct ModelCase {
    const char* name;
    std::function<std::unique_ptr<CSTLModel>()> build;
    double thick;
    double base;
    std::function<void(CPartSlice&)> configure;
};

void PrintTo(const ModelCase& c, std::ostream* os) {
    *os << c.name;
}

class PartSliceThreads : public ::testing::TestWithParam<ModelCase> {};

void ExpectSameSlices(const Sliced& want, const Sliced& got, int threads) {
    EXPECT_EQ(want.resultFlags, got.resultFlags);
    ASSERT_EQ(want.layers.size(), got.layers.size()) << threads;
    for (std::size_t k = 0; k < want.layers.size(); ++k) {
        ASSERT_TRUE(want.layers[k] == got.layers[k])
            << "layer " << k << " of " << want.layers.size() << " differs on " << threads << " threads";
    }
}

TEST_P(PartSliceThreads, LayersAreTheSameOnEveryThreadCount) {
    const ModelCase& c = GetParam();
    auto mesh = c.build();
    const PartSliceSettings s = Settings(*mesh, c.thick, c.base);
    const Sliced one = SliceWith(*mesh, s, 1, c.configure);
    ASSERT_GT(one.layers.size(), 10u);
    EXPECT_FALSE(one.cutterUsed);
    // Three gives bands that do not divide the heights evenly; the core count is the default.
    for (int threads : {3, std::max(2, CoreCount())})
        ExpectSameSlices(one, SliceWith(*mesh, s, threads, c.configure), threads);
    // The cuts made on a thread of their own, which only cuts while the others build, and
    // told never to, on the calling thread between its builds.
    for (int cutter : {1, -1}) {
        for (int threads : {2, 3, std::max(2, CoreCount())}) {
            const Sliced got = SliceWith(*mesh, s, threads, [&](CPartSlice& p) {
                if (c.configure) c.configure(p);
                p.cutterThread = cutter;
            });
            EXPECT_EQ(cutter > 0, got.cutterUsed) << threads;
            ExpectSameSlices(one, got, threads);
        }
    }
    // One thread has no cutter of its own, whatever it is told.
    EXPECT_FALSE(SliceWith(*mesh, s, 1, [&](CPartSlice& p) {
                     if (c.configure) c.configure(p);
                     p.cutterThread = 1;
                 }).cutterUsed);
}

// Every facet's corners and normal, in the surfaces' order.
std::string MeshBytes(const CSTLModel& mesh) {
    std::string out;
    for (int k = 0; k < mesh.m_Surfaces.GetSize(); ++k) {
        const auto& surface = *mesh.m_Surfaces[k];
        for (int i = 0; i < surface.GetSize(); ++i) {
            const CFacet* f = surface[i];
            for (const tagVertexNode* v : f->m_pVertex)
                for (double c : {v->x, v->y, v->z}) PutDouble(out, c);
            for (float n : {f->m_Normal.x, f->m_Normal.y, f->m_Normal.z}) Put(out, &n, sizeof n);
        }
    }
    return out;
}

// The overhangs thickened for the cuts are thinned back while the last heights are built:
// the part comes out of a slice on several threads as out of one on one thread, and slices
// the same again.
TEST_P(PartSliceThreads, ThePartComesBackAsFromOneThread) {
    const ModelCase& c = GetParam();
    auto plain = c.build();
    const PartSliceSettings s = Settings(*plain, c.thick, c.base);
    const Sliced one = SliceWith(*plain, s, 1, c.configure);
    auto mesh = c.build();
    const int threads = std::max(3, CoreCount());
    ExpectSameSlices(one, SliceWith(*mesh, s, threads, c.configure), threads);
    EXPECT_TRUE(MeshBytes(*plain) == MeshBytes(*mesh));
    ExpectSameSlices(SliceWith(*plain, s, 1, c.configure), SliceWith(*mesh, s, threads, c.configure),
                     threads);
    EXPECT_TRUE(MeshBytes(*plain) == MeshBytes(*mesh));
}

// The layers sliced the plain way (`plain` sets its switch) equal the default ones on each
// of these thread counts.
void ExpectPlainWayLayers(const ModelCase& c, const std::function<void(CPartSlice&)>& plain,
                          std::initializer_list<int> threadCounts) {
    auto mesh = c.build();
    const PartSliceSettings s = Settings(*mesh, c.thick, c.base);
    const Sliced reference = SliceWith(*mesh, s, 1, [&](CPartSlice& p) {
        if (c.configure) c.configure(p);
        plain(p);
    });
    ASSERT_GT(reference.layers.size(), 10u);
    for (int threads : threadCounts)
        ExpectSameSlices(reference, SliceWith(*mesh, s, threads, c.configure), threads);
}

// The keep-out region made only from the first height with support cuts down, and the
// support filled only where some is carried, give the layers of both done at every height.
TEST_P(PartSliceThreads, SupportWorkWhereNeededGivesTheLayersOfItEverywhere) {
    ExpectPlainWayLayers(GetParam(), [](CPartSlice& p) { p.supportWorkEverywhere = true; },
                         {1, std::max(2, CoreCount())});
}

// The slabs made as the heights come near them and freed once the heights are below give
// the layers of slabs all made first and held to the end, on one thread and on several.
TEST_P(PartSliceThreads, LateAndFreedSlabsGiveTheLayersOfHeldOnes) {
    ExpectPlainWayLayers(GetParam(), [](CPartSlice& p) { p.holdSlabs = true; },
                         {1, 3, std::max(2, CoreCount())});
}

// The skin slabs held in part around the heights being cut, the tall ones or every one,
// give the layers of whole ones.
TEST_P(PartSliceThreads, SlabsHeldInPartGiveTheLayersOfWholeOnes) {
    ExpectPlainWayLayers(GetParam(), [](CPartSlice& p) { p.wholeSlabs = true; }, {1, 3, std::max(2, CoreCount())});
    const ModelCase& c = GetParam();
    ExpectPlainWayLayers(
        ModelCase{c.name, c.build, c.thick, c.base,
                  [&c](CPartSlice& p) {
                      if (c.configure) c.configure(p);
                      p.slabWindowHeight = 0.0;
                      p.slabWindowsOnOneThread = true;
                  }},
        [](CPartSlice& p) {
            p.wholeSlabs = true;
        },
        {1, 3});
}

// The regions traced in place give the layers of regions traced from their union with an
// empty one.
TEST_P(PartSliceThreads, RegionsTracedInPlaceGiveTheLayersOfCopies) {
    ExpectPlainWayLayers(GetParam(), [](CPartSlice& p) { p.copyRegionContours = true; },
                         {1, std::max(2, CoreCount())});
}

// The combinations with a height's empty skin or on-support region left out give the layers
// of every combination made (the models have heights with skin only, with areas on support
// only, with both and with neither).
TEST_P(PartSliceThreads, EmptyRegionsLeftOutOfTheCombinationsGiveTheLayersOfAll) {
    ExpectPlainWayLayers(GetParam(), [](CPartSlice& p) { p.combineEmptyRegions = true; },
                         {1, std::max(2, CoreCount())});
}

// Layers held with packed hatches until the slice ends unpack to the layers held as lists.
TEST_P(PartSliceThreads, PackedLayersUnpackToTheHeldOnes) {
    const ModelCase& c = GetParam();
    ExpectPlainWayLayers(ModelCase{c.name, c.build, c.thick, c.base,
                                   [&c](CPartSlice& p) {
                                       if (c.configure) c.configure(p);
                                       p.packLayers = true;
                                   }},
                         [](CPartSlice& p) { p.packLayers = false; }, {1, 3, std::max(2, CoreCount())});
}

// Facets of every slab the slicer still holds after its run.
int HeldSlabFacets(CPartSlice& slicer) {
    int facets = 0;
    for (const SupportRegion* region : slicer.supportGenerator.regions)
        facets += region->slab.GetFacetCount();
    for (const tagSurfaceRegion* region : slicer.surfaceBuilder.surfaceRegions) {
        facets += region->slab.GetFacetCount();
        if (region->window != nullptr) facets += region->window->HeldFacets();
    }
    return facets;
}

// Support under the lower half of the sphere and skin slabs at both ends: each is made and
// cut, and none is held once the heights have passed below it (the base layers reach below
// the support's slab too).
TEST(PartSliceThreads, NoSlabIsHeldAfterTheHeightsPassedIt) {
    auto mesh = BumpySphere(40, 80);
    for (bool hold : {true, false}) {
        for (int threads : {1, 4}) {
            PartSliceSettings s = Settings(*mesh, 1.25, 6.0);
            CPartSlice slicer;
            slicer.model = mesh.get();
            slicer.settings = &s;
            slicer.threadCount = threads;
            slicer.holdSlabs = hold;
            slicer.Slice();
            ASSERT_FALSE(slicer.supportGenerator.regions.IsEmpty());
            ASSERT_FALSE(slicer.surfaceBuilder.surfaceRegions.IsEmpty());
            if (hold) {
                EXPECT_GT(HeldSlabFacets(slicer), 0) << threads;
            } else {
                EXPECT_EQ(HeldSlabFacets(slicer), 0) << threads;
            }
            bool supported = false;
            for (const CLayer* layer : slicer.layerModel.layers)
                for (const CHatch* hatch : layer->hatches)
                    supported |= hatch->type == kHatchDenseSupport || hatch->type == kHatchSparseSupport;
            EXPECT_TRUE(supported) << threads;
        }
    }
}

// The pages of freed slabs go back to the system only once enough facets have gone; when
// and whether they do leaves the layers as they are.
TEST(PartSliceThreads, PagesOfFreedSlabsGoBackOnceManyFacetsHaveGone) {
    auto mesh = BumpySphere(40, 80);
    const PartSliceSettings s = Settings(*mesh, 1.25, 0.9);
    for (int threads : {1, 3}) {
        int givenBack[3] = {};
        std::vector<Sliced> runs;
        const long long limits[3] = {1, 1 << 16, 1LL << 40};
        for (int k = 0; k < 3; ++k) {
            PartSliceSettings settings = s;
            CPartSlice slicer;
            slicer.model = mesh.get();
            slicer.settings = &settings;
            slicer.threadCount = threads;
            slicer.giveBackFacets = limits[k];
            slicer.giveBackOnOneThread = true;
            slicer.Slice();
            givenBack[k] = slicer.pagesGivenBack;
            Sliced out;
            out.resultFlags = slicer.resultFlags;
            for (const CLayer* layer : slicer.layerModel.layers) out.layers.push_back(LayerBytes(*layer));
            runs.push_back(std::move(out));
        }
        // Every release that frees a slab gives back with a limit of one facet.
        EXPECT_GE(givenBack[0], 2) << threads;
        EXPECT_LE(givenBack[1], givenBack[0]) << threads;
        EXPECT_EQ(givenBack[2], 0) << threads;
        ExpectSameSlices(runs[0], runs[1], threads);
        ExpectSameSlices(runs[0], runs[2], threads);
    }
}

// One thread gives no pages back unless told to, whatever the limit; several do.
TEST(PartSliceThreads, OneThreadGivesNoPagesBackUnlessToldOtherwise) {
    auto mesh = BumpySphere(40, 80);
    struct Case {
        int threads;
        bool onOneThread;
        bool givesBack;
    };
    for (const Case c : {Case{1, false, false}, Case{1, true, true}, Case{3, false, true}}) {
        PartSliceSettings settings = Settings(*mesh, 1.25, 0.9);
        CPartSlice slicer;
        slicer.model = mesh.get();
        slicer.settings = &settings;
        slicer.threadCount = c.threads;
        slicer.giveBackFacets = 1;
        slicer.giveBackOnOneThread = c.onOneThread;
        slicer.Slice();
        EXPECT_EQ(slicer.pagesGivenBack > 0, c.givesBack) << c.threads << " " << c.onOneThread;
    }
}

std::unique_ptr<CSTLModel> FromTriangles(const std::vector<STLTriangle>& triangles) {
    auto mesh = std::make_unique<CSTLModel>();
    AddTriangles(*mesh, triangles);
    return mesh;
}

INSTANTIATE_TEST_SUITE_P(Models, PartSliceThreads,
                         ::testing::Values(
                             // The benchmark's sphere: supports under the lower half, base layers under them.
                             ModelCase{"Sphere", [] { return BumpySphere(40, 80); }, 1.25, 0.9, nullptr},
                             ModelCase{"Gear", [] { return GearWithBore(400); }, 0.25, 0.0, nullptr},
                             // Overhangs carried down with support; raft layers drawn as filled hatches.
                             ModelCase{"T", [] { return FromTriangles(CellSolid(TCells(), 4.0)); }, 0.2, 1.2,
                                       [](CPartSlice& p) { p.bNoZComp = 1; }},
                             ModelCase{"GearOneShellMode", [] { return GearWithBore(200); }, 0.3, 0.0,
                                       [](CPartSlice& p) { p.ShellMode = 1; }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A thread-like ramp: skin slabs as tall as the part, whose moved corners the slabs' trees
// snap onto others.
TEST(PartSliceThreads, SlabsOfARampHeldInPartGiveTheLayersOfWholeOnes) {
    const auto ramp = [] { return FromTriangles(HelicalRampTriangles(2, 4, (0.8 + 5e-5) / 36, 0.6, 72, 150)); };
    auto mesh = ramp();
    const PartSliceSettings s = Settings(*mesh, 0.2, 0.0);
    const Sliced whole = SliceWith(*mesh, s, 1, [](CPartSlice& p) { p.wholeSlabs = true; });
    ASSERT_GT(whole.layers.size(), 10u);
    for (int threads : {1, 3, std::max(2, CoreCount())}) {
        auto fresh = ramp();
        ExpectSameSlices(whole, SliceWith(*fresh, s, threads), threads);
        for (const bool tallOnly : {true, false}) {
            fresh = ramp();
            ExpectSameSlices(whole, SliceWith(*fresh, s, threads, [tallOnly](CPartSlice& p) {
                                 if (!tallOnly) p.slabWindowHeight = 0.0;
                                 p.slabWindowsOnOneThread = true;
                             }),
                             threads);
        }
    }
}

// A print without raft drops its lowest four layers and those under the lowest one with
// loops (SliceModel). Told so, the slicer fills no support or base in the lowest four, under
// the mesh and in a layer without loops just above those: they hold no support or base
// hatch, and every other layer is the one of a slice that fills them.
TEST(PartSliceThreads, LayersTheTakerDropsGetNoSupportAndTheKeptOnesStayTheSame) {
    const auto t = [] { return FromTriangles(CellSolid(TCells(), 4.0)); };
    const auto noZComp = [](CPartSlice& p) { p.bNoZComp = 1; };
    // Base layers under the sphere's supports; support carried down under the T to base
    // layers below it, or to its own lowest four layers.
    for (const ModelCase& c : {ModelCase{"Sphere", [] { return BumpySphere(40, 80); }, 1.25, 0.9, nullptr},
                               ModelCase{"T", t, 0.2, 1.2, noZComp}, ModelCase{"T on the plate", t, 0.2, 0.0, noZComp},
                               ModelCase{"T thickened", t, 0.2, 1.2, nullptr}}) {
        auto mesh = c.build();
        const PartSliceSettings s = Settings(*mesh, c.thick, c.base);
        const Sliced filled = SliceWith(*mesh, s, 1, c.configure);
        std::size_t dropped = 0;
        while (dropped < filled.layers.size() && (dropped < 4 || filled.loops[dropped] == 0)) ++dropped;
        ASSERT_LT(dropped, filled.layers.size()) << c.name;
        int filledBelow = 0;
        for (std::size_t k = 0; k < dropped; ++k) filledBelow += filled.supportHatches[k];
        EXPECT_GT(filledBelow, 0) << c.name << ": nothing under the kept layers to leave out";
        for (int threads : {1, 3, std::max(2, CoreCount())}) {
            const Sliced got = SliceWith(*mesh, s, threads, [&c](CPartSlice& p) {
                if (c.configure) c.configure(p);
                p.dropsLowLayers = true;
            });
            EXPECT_EQ(filled.resultFlags, got.resultFlags) << c.name;
            ASSERT_EQ(filled.layers.size(), got.layers.size()) << c.name << " on " << threads << " threads";
            // The lowest four and those under the mesh.
            std::size_t under = 0;
            while (under < got.layers.size() &&
                   (under < 4 || s.FirstHeight + static_cast<double>(under + 1) * c.thick <
                                     mesh->m_VertexTree.m_Box.m_ptMin.z))
                ++under;
            std::size_t left = 0;
            for (std::size_t k = 0; k < got.layers.size(); ++k) {
                if (k < under || (k == under && filled.loops[k] == 0)) {
                    ASSERT_LT(k, dropped) << c.name;
                    EXPECT_EQ(got.supportHatches[k], 0) << c.name << " layer " << k << " on " << threads << " threads";
                    EXPECT_EQ(got.loops[k] == 0, filled.loops[k] == 0) << c.name << " layer " << k;
                    ++left;
                } else {
                    ASSERT_TRUE(filled.layers[k] == got.layers[k])
                        << c.name << " layer " << k << " differs on " << threads << " threads";
                }
            }
            EXPECT_GE(left, 4u) << c.name;
        }
    }
}

// One thread asked for builds the slabs whole unless told to hold them in part; several
// hold the tall ones in part. What a slab's cut leaves in the slicer tells which way it went:
// a window.
TEST(PartSliceThreads, OneThreadBuildsTheSlabsWholeUnlessToldOtherwise) {
    struct Case {
        int threads;
        bool windowsOnOneThread;
        bool windowed;
    };
    for (const Case c : {Case{1, false, false}, Case{1, true, true}, Case{3, false, true}, Case{3, true, true}}) {
        auto mesh = FromTriangles(HelicalRampTriangles(2, 4, (0.8 + 5e-5) / 36, 0.6, 72, 150));
        PartSliceSettings s = Settings(*mesh, 0.2, 0.0);
        CPartSlice slicer;
        slicer.model = mesh.get();
        slicer.settings = &s;
        slicer.threadCount = c.threads;
        slicer.holdSlabs = true;
        slicer.slabWindowsOnOneThread = c.windowsOnOneThread;
        slicer.Slice();
        ASSERT_FALSE(slicer.surfaceBuilder.surfaceRegions.IsEmpty());
        int windows = 0;
        int wholeFacets = 0;
        for (const tagSurfaceRegion* region : slicer.surfaceBuilder.surfaceRegions) {
            windows += region->window != nullptr ? 1 : 0;
            wholeFacets += region->slab.GetFacetCount();
        }
        EXPECT_EQ(windows > 0, c.windowed) << c.threads << " " << c.windowsOnOneThread;
        if (!c.windowed) EXPECT_GT(wholeFacets, 0) << c.threads;
    }
}

// Slicing thickens the overhangs and undoes it: every height comes back to the bit, so a
// mesh sliced again (the user slices twice) gives the layers of its first slice.
TEST(PartSliceThreads, AMeshSlicedAgainGivesTheSameLayers) {
    auto mesh = FromTriangles(HelicalRampTriangles(2, 4, (0.8 + 5e-5) / 36, 0.6, 72, 150));
    const auto heights = [&mesh] {
        std::vector<double> z;
        mesh->m_VertexTree.ForEachStored([&z](const tagVertexNode* v) { z.push_back(v->z); });
        return z;
    };
    const std::vector<double> before = heights();
    const PartSliceSettings s = Settings(*mesh, 0.2, 0.0);
    const Sliced first = SliceWith(*mesh, s, 1);
    ASSERT_GT(first.layers.size(), 10u);
    const std::vector<double> after = heights();
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(double)), 0);
    ExpectSameSlices(first, SliceWith(*mesh, s, 1), 1);
    ExpectSameSlices(first, SliceWith(*mesh, s, 3), 3);
}

// Slicing leaves the mesh as it was, bit for bit: vertices, vertex tree, key order and
// facets' corners, on one thread and on several, where the thickening lifts corners onto others too
// (the plate as thick as a layer); and a second slice gives the same layers.
TEST(PartSliceThreads, SlicingLeavesTheMeshAsItWas) {
    const std::function<std::unique_ptr<CSTLModel>()> meshes[] = {
        [] { return FromTriangles(HelicalRampTriangles(2, 4, (0.8 + 5e-5) / 36, 0.6, 72, 150)); },
        [] { return FromTriangles(CellSolid(TCells(), 4.0)); },
        [] {
            auto mesh = FromTriangles(BoxTriangles(CPoint3D(0, 0, 0), 2, 2, 3));
            AddBox(*mesh, CPoint3D(-4, -4, 3), 10, 10, 0.2);
            return mesh;
        },
    };
    for (const auto& build : meshes) {
        for (int threads : {1, 3}) {
            auto mesh = build();
            const zq::test::MeshShape before = zq::test::ShapeOf(*mesh);
            const PartSliceSettings s = Settings(*mesh, 0.2, 0.0);
            const Sliced first = SliceWith(*mesh, s, threads);
            ASSERT_GT(first.layers.size(), 10u);
            EXPECT_TRUE(zq::test::ShapeOf(*mesh).SameVertices(before)) << threads;
            ExpectSameSlices(first, SliceWith(*mesh, s, threads), threads);
            EXPECT_TRUE(zq::test::ShapeOf(*mesh).SameVertices(before)) << threads;
        }
    }
}

TEST(PartSliceThreads, OutlineOnlyBaseLayersAreTheSame) {
    CSTLModel mesh;
    AddTriangles(mesh, CellSolid(TCells(), 4.0));
    PartSliceSettings s = Settings(mesh, 0.2, 1.2);
    s.bRaftOutlineOnly = 1;
    s.bStableSupport = 1;
    const Sliced one = SliceWith(mesh, s, 1);
    const Sliced many = SliceWith(mesh, s, 4);
    ASSERT_GT(one.layers.size(), 10u);
    EXPECT_TRUE(one.layers == many.layers);
}

// More threads than heights: every height is cut, built and filled while most threads wait,
// and the slabs of the few surface and support regions are built on the pool at once.
TEST(PartSliceThreads, MoreThreadsThanHeightsGiveTheSameLayers) {
    CSTLModel mesh;
    AddTriangles(mesh, CellSolid(TCells(), 4.0));
    const PartSliceSettings s = Settings(mesh, 0.8, 1.2);
    const Sliced one = SliceWith(mesh, s, 1);
    ASSERT_GE(one.layers.size(), 4u);
    ASSERT_LT(one.layers.size(), 24u);
    const Sliced many = SliceWith(mesh, s, 24);
    EXPECT_EQ(one.resultFlags, many.resultFlags);
    EXPECT_TRUE(one.layers == many.layers);
}

// Threads are taken only as the work gives each its share: the smallest of the cores, the
// work's and the heights' count of shares, and one whatever those are.
TEST(PartSliceThreads, ThreadsFollowTheWork) {
    struct Case {
        int cores, heights;
        long long work;
        int threads;
    };
    const long long w = kSliceWorkPerThread;
    const int h = kSliceHeightsPerThread;
    for (const Case& c : std::initializer_list<Case>{
             {8, 1000, w - 1, 1},         // a small part: one thread however many cores
             {8, 1000, 3 * w, 3},         // the work's shares
             {8, 1000, 3 * w - 1, 2},     // a share not quite full is none
             {8, 1000, 100 * w, 8},       // never more than the cores
             {8, 2 * h + 1, 100 * w, 2},  // few heights: two shares of them
             {8, h - 1, 100 * w, 1},      // fewer than a share of heights
             {1, 1000, 100 * w, 1},
             {0, 1000, 100 * w, 1},  // at least one
             {8, 0, 0, 1},
             {8, -5, -w, 1},
         }) {
        EXPECT_EQ(c.threads, CPartSlice::ThreadsForWork(c.cores, c.heights, c.work))
            << c.cores << " cores, " << c.heights << " heights, work " << c.work;
    }
}

// The threads beyond the first hold their working memory across the grid's lines: together
// at most what the mesh holds, or the spare bytes for a small mesh.
TEST(PartSliceThreads, ThreadsStayWithinTheMemoryTheMeshAllows) {
    struct Case {
        const char* name;
        int threads, lines;
        long long facets;
        int want;
    };
    const long long line = kSliceLineBytesPerThread;
    const long long spare = kSliceSpareBytes;
    const long long facet = kSliceFacetBytes;
    // Grid lines whose working memory is exactly a quarter of the spare bytes' (rounded up,
    // so that four such threads do not quite fit).
    const int quarter = static_cast<int>((spare / 4 + line - 1) / line);
    for (const Case& c : std::initializer_list<Case>{
             {"a narrow part keeps its threads", 15, 10, 300, 15},
             {"a wide part of few facets: the spare bytes' worth", 15, quarter, 300, 4},
             {"a line less per thread: four fit", 15, quarter - 1, 300, 5},
             {"a mesh holding more than the spare bytes allows more",
              15, quarter, 8 * spare / facet, 15},
             {"a mesh of twice the spare bytes: twice the threads beyond the first",
              15, quarter, 2 * spare / facet, 8},
             {"never more than asked", 3, 10, 300, 3},
             {"one thread's working memory above the spare bytes: one thread",
              15, static_cast<int>(spare / line) + 1, 300, 1},
             {"at least one", 0, 10, 300, 1},
             {"no grid line", 6, 0, 0, 6},
             {"nonsense counts", 6, -4, -100, 6},
         }) {
        EXPECT_EQ(c.want, CPartSlice::ThreadsForMemory(c.threads, c.lines, c.facets)) << c.name;
    }
}

// Left to choose, the slicer takes no more threads than the memory allows: a slab 320 mm
// long in y of twelve facets is work for several threads, but its grid's working memory
// allows one; 40 mm long, it keeps what the work and the cores give.
TEST(PartSliceThreads, TheSlicerTakesTheThreadsTheMemoryAllows) {
    for (const double length : {320.0, 40.0}) {
        CSTLModel slab;
        AddTriangles(slab, BoxTriangles(CPoint3D(0, 0, 0), 4, length, 10));
        const PartSliceSettings s = Settings(slab, 0.25, 0.0);
        const int lines = static_cast<int>((length + 10.0) / 0.1);
        const int byWork = CPartSlice::ThreadsForWork(CoreCount(), static_cast<int>(10 / 0.25),
                                                      CPartSlice::SliceWork(slab, 0.25, true));
        const int want = CPartSlice::ThreadsForMemory(byWork, lines, slab.GetFacetCount());
        if (length > 100.0) {
            // The work alone would take more than one, where there are cores for them.
            if (CoreCount() > 1) EXPECT_GT(byWork, 1);
            EXPECT_EQ(1, want);
        } else {
            EXPECT_EQ(byWork, want);
        }
        PartSliceSettings settings = s;
        CPartSlice slicer;
        slicer.model = &slab;
        slicer.settings = &settings;
        slicer.Slice();
        EXPECT_EQ(want, slicer.threadsUsed) << length;
        EXPECT_GT(slicer.layerModel.GetLayerCount(), 10) << length;
    }
}

// The work follows the crossings of the cuts with the grid's lines: a facet spans the lines
// of its y extent at every height of its z extent. Copies of a part in a row share the
// part's grid lines but are as many times the work; an open surface is a quarter more.
TEST(PartSliceThreads, SliceWorkCountsTheCrossingsOfTheCutsWithTheGridLines) {
    CSTLModel box;
    AddTriangles(box, BoxTriangles(CPoint3D(0, 0, 0), 4, 4, 1));
    // Two facets a side: the walls facing y cross one line at 5 heights, the walls facing x
    // 41 lines at 5 heights, the floor and the lid 41 lines at one height.
    const long long one = 2 * (2 * 5 + 2 * 41 * 5 + 2 * 41);
    EXPECT_EQ(one, CPartSlice::SliceWork(box, 0.25, true));
    EXPECT_EQ(one + one / 4, CPartSlice::SliceWork(box, 0.25, false));
    // Layers half as thick: 9 heights for the walls.
    EXPECT_EQ(2 * (2 * 9 + 2 * 41 * 9 + 2 * 41), CPartSlice::SliceWork(box, 0.125, true));
    for (int count : {2, 5}) {
        const auto row = CopiesInARow(box, count);
        EXPECT_EQ(count * one, CPartSlice::SliceWork(*row, 0.25, true)) << count;
    }
    EXPECT_EQ(0, CPartSlice::SliceWork(CSTLModel(), 0.25, false));
}

// The threads' stocks share one budget: a few threads keep a full stock each, many cores
// split it, so that it does not grow with them.
TEST(PartSliceThreads, LineStockSharesOneBudget) {
    const std::size_t full = kSliceLineStockPerThread;
    const std::size_t total = kSliceLineStockBytes;
    ASSERT_GE(total, 2 * full);
    for (int threads : {-3, 0, 1, 2}) EXPECT_EQ(full, CPartSlice::LineStockPerThread(threads)) << threads;
    const int most = static_cast<int>(total / full);
    EXPECT_EQ(full, CPartSlice::LineStockPerThread(most));
    for (int threads : {most + 1, 15, 64, 1000}) {
        const std::size_t each = CPartSlice::LineStockPerThread(threads);
        EXPECT_LT(each, full) << threads;
        EXPECT_LE(each * static_cast<std::size_t>(threads), total) << threads;
        EXPECT_GT((each + 1) * static_cast<std::size_t>(threads), total) << threads;
    }
}

// A facet is cut at every height of its z extent: a box's walls at as many heights as its
// height holds layers and one more, its floor and lid once each; copies in a row add up.
TEST(PartSliceThreads, CutPointsCountEveryFacetAtEveryHeightItSpans) {
    CSTLModel box;
    AddTriangles(box, BoxTriangles(CPoint3D(0, 0, 0), 4, 4, 1));
    // Two facets a side: eight walls at 5 heights, the floor's and the lid's four facets at one.
    EXPECT_EQ(8 * 5 + 4, CPartSlice::CutPoints(box, 0.25));
    EXPECT_EQ(8 * 9 + 4, CPartSlice::CutPoints(box, 0.125));
    // Below the least spacing the cuts are as close as that.
    EXPECT_EQ(CPartSlice::CutPoints(box, kMinScanStep), CPartSlice::CutPoints(box, 0.0));
    for (int count : {2, 5})
        EXPECT_EQ(count * (8 * 5 + 4), CPartSlice::CutPoints(*CopiesInARow(box, count), 0.25));
    EXPECT_EQ(0, CPartSlice::CutPoints(CSTLModel(), 0.25));
}

// The cuts get a thread of their own only with several threads building, a core spare for
// the cutter and cuts of many points on average.
TEST(PartSliceThreads, CutsGetAThreadOfTheirOwnWhereACoreIsSpareAndTheyAreLarge) {
    struct Case {
        const char* name;
        int cores, threads;
        long long points;
        int heights;
        bool own;
    };
    const long long large = kSliceCutPointsForCutter;
    for (const Case& c : std::initializer_list<Case>{
             {"large cuts with a core spare", 15, 7, 57 * large, 57, true},
             {"just large enough", 15, 7, 50 * large, 50, true},
             {"a point short on average", 15, 7, 50 * large - 1, 50, false},
             {"small cuts", 15, 7, 57 * 4000, 57, false},
             {"no core spare", 7, 7, 57 * large, 57, false},
             {"more threads than cores", 4, 7, 57 * large, 57, false},
             {"one thread", 15, 1, 57 * large, 57, false},
             {"two threads on three cores", 3, 2, 57 * large, 57, true},
             {"no heights", 15, 7, 57 * large, 0, false},
             {"nonsense counts", 15, 7, -large, -3, false},
         }) {
        EXPECT_EQ(c.own, CPartSlice::CutsOnThreadOfTheirOwn(c.cores, c.threads, c.points, c.heights))
            << c.name;
    }
}

// Heights whose cuts equal an earlier height's take a copy of its build: the layers are
// those of every height built, on one thread and on several. The open-surface road traces
// each area from its cut's scan, so a prism's heights have equal areas there; a prism
// growing by a millionth of a millimetre over its height has none.
struct ReuseCase {
    const char* name;
    std::function<std::unique_ptr<CSTLModel>()> build;
    std::function<void(CPartSlice&)> configure;
    enum { kSome, kNone, kAny } reused;
};

void PrintTo(const ReuseCase& c, std::ostream* os) {
    *os << c.name;
}

class PartSliceReuse : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(PartSliceReuse, CopiedHeightsGiveTheLayersOfBuiltOnes) {
    const ReuseCase& c = GetParam();
    auto mesh = c.build();
    PartSliceSettings s = Settings(*mesh, 0.25, 0.0);
    s.SolidModel = 0;
    const Sliced built = SliceWith(*mesh, s, 1, [&](CPartSlice& p) {
        if (c.configure) c.configure(p);
        p.reuseEqualHeights = false;
    });
    ASSERT_GT(built.layers.size(), 20u);
    EXPECT_EQ(0, built.heightsReused);
    EXPECT_EQ(0, built.areasReused);
    for (int threads : {1, 3, std::max(2, CoreCount())}) {
        const Sliced copied = SliceWith(*mesh, s, threads, c.configure);
        ExpectSameSlices(built, copied, threads);
        if (threads != 1) continue;
        if (c.reused == ReuseCase::kSome) {
            EXPECT_GT(copied.heightsReused, 10);
            EXPECT_GT(copied.areasReused, 10);
        } else if (c.reused == ReuseCase::kNone) {
            EXPECT_EQ(0, copied.heightsReused);
            EXPECT_EQ(0, copied.areasReused);
        }
    }
}

std::vector<Cell> BlockCells(int nx, int ny, int nz,
                             const std::function<bool(int, int, int)>& empty = nullptr) {
    std::vector<Cell> cells;
    for (int x = 0; x < nx; ++x) {
        for (int y = 0; y < ny; ++y) {
            for (int z = 0; z < nz; ++z) {
                if (!empty || !empty(x, y, z)) cells.push_back({x, y, z});
            }
        }
    }
    return cells;
}

std::unique_ptr<CSTLModel> Prism() {
    return FromTriangles(CellSolid(BlockCells(3, 2, 4), 4.0));
}

// A box whose top's sides lie 1e-7 further out than its bottom's: every height's cut
// differs from every other one's in its last digits.
std::unique_ptr<CSTLModel> GrowingPrism() {
    std::vector<STLTriangle> triangles = BoxTriangles(CPoint3D(0, 0, 0), 10, 10, 10);
    for (STLTriangle& t : triangles) {
        for (CPoint3D& p : t.m_Corner) {
            if (p.z != 10) continue;
            p.x = 5 + (p.x - 5) * (1 + 2e-8);
            p.y = 5 + (p.y - 5) * (1 + 2e-8);
        }
    }
    return FromTriangles(triangles);
}

INSTANTIATE_TEST_SUITE_P(
    Models, PartSliceReuse,
    ::testing::Values(
        ReuseCase{"Prism", Prism, nullptr, ReuseCase::kSome},
        // A hole up to the middle: its roof rests on support carried down inside it.
        ReuseCase{"HoleFromBelow",
                  [] {
                      return FromTriangles(CellSolid(
                          BlockCells(3, 3, 4, [](int x, int y, int z) { return x == 1 && y == 1 && z < 2; }),
                          4.0));
                  },
                  nullptr, ReuseCase::kSome},
        ReuseCase{"HoleFromAbove",
                  [] {
                      return FromTriangles(CellSolid(
                          BlockCells(3, 3, 4, [](int x, int y, int z) { return x == 1 && y == 1 && z >= 2; }),
                          4.0));
                  },
                  nullptr, ReuseCase::kSome},
        ReuseCase{"Steps",
                  [] {
                      return FromTriangles(
                          CellSolid(BlockCells(3, 2, 3, [](int x, int, int z) { return x >= 3 - z; }), 4.0));
                  },
                  nullptr, ReuseCase::kSome},
        // Overhangs on both sides with support; the keep-out region reads the copied section.
        ReuseCase{"T", [] { return FromTriangles(CellSolid(TCells(), 4.0)); },
                  [](CPartSlice& p) { p.bNoZComp = 1; }, ReuseCase::kSome},
        ReuseCase{"SupportWorkEverywhere", [] { return FromTriangles(CellSolid(TCells(), 4.0)); },
                  [](CPartSlice& p) { p.supportWorkEverywhere = true; }, ReuseCase::kSome},
        // Odd heights get a shell more than even ones.
        ReuseCase{"ShellsByParity", Prism, [](CPartSlice& p) { p.settings->OffsetTime = 10001; },
                  ReuseCase::kAny},
        ReuseCase{"GrownFirstShell", Prism, [](CPartSlice& p) { p.settings->OffsetTime = -3; },
                  ReuseCase::kSome},
        ReuseCase{"TwoNozzles", Prism, [](CPartSlice& p) { p.settings->bDoubleNozzle = 1; },
                  ReuseCase::kSome},
        ReuseCase{"NoSkinRegions", Prism, [](CPartSlice& p) { p.settings->HatchInterval = 1; },
                  ReuseCase::kSome},
        ReuseCase{"ShellMode", Prism, [](CPartSlice& p) { p.ShellMode = 1; }, ReuseCase::kSome},
        ReuseCase{"SurfaceMode", Prism, [](CPartSlice& p) { p.SurfaceMode = 1; }, ReuseCase::kSome},
        ReuseCase{"Growing", GrowingPrism, nullptr, ReuseCase::kNone},
        ReuseCase{"SolidRoad", Prism, [](CPartSlice& p) { p.settings->SolidModel = 1; }, ReuseCase::kAny}),
    [](const auto& info) { return std::string(info.param.name); });

// An open mesh is cut on the sweep and its area worked out on the pool.
TEST(PartSliceThreads, AnOpenMeshIsTheSame) {
    CSTLModel mesh;
    for (STLTriangle t : BoxTriangles(CPoint3D(0, 0, 0), 10, 10, 6)) {
        if (t.m_Corner[0].z == 6 && t.m_Corner[1].z == 6 && t.m_Corner[2].z == 6) continue;
        mesh.AddFacet(t);
    }
    PartSliceSettings s = Settings(mesh, 0.2, 0.0);
    s.SolidModel = 0;
    const Sliced one = SliceWith(mesh, s, 1);
    const Sliced many = SliceWith(mesh, s, 5);
    ASSERT_EQ(30u, one.layers.size());
    EXPECT_TRUE(one.layers == many.layers);
}

// Open-surface cuts crossed from their own edges give the layers of the processor's sweep
// over them, on one thread and on several: the gear and sphere of the benchmarks, the T's
// overhangs, a box without a lid, a sphere with a facet missing, two tubes one in the other
// and a torus.
std::unique_ptr<CSTLModel> WithoutFacets(const std::vector<STLTriangle>& triangles,
                                         const std::function<bool(int, const STLTriangle&)>& drop) {
    auto mesh = std::make_unique<CSTLModel>();
    for (int k = 0; k < static_cast<int>(triangles.size()); ++k) {
        STLTriangle t = triangles[static_cast<std::size_t>(k)];
        if (!drop(k, t)) mesh->AddFacet(t);
    }
    return mesh;
}

// A tube of n sides between radii r and R, h high, at height z.
std::vector<STLTriangle> TubeTriangles(double r, double R, double h, double z, int n) {
    std::vector<STLTriangle> out;
    auto at = [](double radius, int k, int n, double zz) {
        const double a = 6.283185307179586 * k / n;
        return CPoint3D(radius * std::cos(a), radius * std::sin(a), zz);
    };
    auto quad = [&out](const CPoint3D& a, const CPoint3D& b, const CPoint3D& c, const CPoint3D& d) {
        STLTriangle t1, t2;
        t1.m_Corner[0] = a, t1.m_Corner[1] = b, t1.m_Corner[2] = c;
        t2.m_Corner[0] = a, t2.m_Corner[1] = c, t2.m_Corner[2] = d;
        out.push_back(t1);
        out.push_back(t2);
    };
    for (int k = 0; k < n; ++k) {
        quad(at(R, k, n, z), at(R, k + 1, n, z), at(R, k + 1, n, z + h), at(R, k, n, z + h));
        quad(at(r, k + 1, n, z), at(r, k, n, z), at(r, k, n, z + h), at(r, k + 1, n, z + h));
        quad(at(r, k, n, z + h), at(R, k, n, z + h), at(R, k + 1, n, z + h), at(r, k + 1, n, z + h));
        quad(at(r, k + 1, n, z), at(R, k + 1, n, z), at(R, k, n, z), at(r, k, n, z));
    }
    return out;
}

// Every run slices a mesh of its own: undoing the overhang thickening need not give back
// a read mesh's vertices bit for bit.
void ExpectOpenSurfaceLayersOfTheSweep(const std::function<std::unique_ptr<CSTLModel>()>& build, double thick) {
    auto first = build();
    ASSERT_TRUE(first != nullptr);
    PartSliceSettings s = Settings(*first, thick, 0.6);
    s.SolidModel = 0;
    const Sliced plain = SliceWith(*first, s, 1, [](CPartSlice& p) { p.sweepOpenSurface = true; });
    ASSERT_GT(plain.layers.size(), 10u);
    for (int threads : {1, 4}) ExpectSameSlices(plain, SliceWith(*build(), s, threads), threads);
}

struct OpenCase {
    const char* name;
    std::function<std::unique_ptr<CSTLModel>()> build;
    double thick;
};

TEST(PartSliceThreads, OpenSurfaceCrossingsFromTheEdgesGiveTheLayersOfTheSweep) {
    const OpenCase cases[] = {
        {"gear", [] { return GearWithBore(400); }, 0.25},
        {"sphere", [] { return BumpySphere(40, 80); }, 1.25},
        {"T", [] { return FromTriangles(CellSolid(TCells(), 4.0)); }, 0.2},
        {"lidless box",
         [] {
             return WithoutFacets(BoxTriangles(CPoint3D(0, 0, 0), 10, 10, 6), [](int, const STLTriangle& t) {
                 return t.m_Corner[0].z == 6 && t.m_Corner[1].z == 6 && t.m_Corner[2].z == 6;
             });
         },
         0.2},
        {"holed sphere",
         [] {
             return WithoutFacets(UvSphere(20, 24, 48),
                                  [](int k, const STLTriangle&) { return k == 500 || k == 501 || k == 700; });
         },
         0.5},
        {"tubes",
         [] {
             std::vector<STLTriangle> t = TubeTriangles(8, 10, 6, 0, 90);
             for (const STLTriangle& inner : TubeTriangles(2, 4, 8, 0, 60)) t.push_back(inner);
             return FromTriangles(t);
         },
         0.2},
        {"torus", [] { return FromTriangles(TorusTriangles(10, 3, 72, 36)); }, 0.3},
        // Most heights crowd a few of the height buckets: those are sorted whole.
        {"torus and a tube far off",
         [] {
             std::vector<STLTriangle> t = TorusTriangles(10, 3, 144, 72);
             for (STLTriangle far : TubeTriangles(2, 4, 8, 0, 12)) {
                 for (CPoint3D& corner : far.m_Corner) corner.y += 3000;
                 t.push_back(far);
             }
             return FromTriangles(t);
         },
         0.3},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectOpenSurfaceLayersOfTheSweep(c.build, c.thick);
    }
}

// The same on meshes Debian's openscad writes: a tube with a ring of holes through its wall,
// a twisted star and a sphere cut open, whose open sections come out of the linker.
TEST(PartSliceThreads, OpenSurfaceCrossingsOfOpenscadMeshesGiveTheLayersOfTheSweep) {
    if (zq::test::RunProgram({"openscad", "--version"}) < 0) GTEST_SKIP() << "openscad is not installed";
    const char* const shapes[][2] = {
        {"tube",
         "$fn=96; difference() { cylinder(h=12, r=15); translate([0,0,-1]) cylinder(h=14, r=11);"
         " for (a=[0:45:359]) rotate([0,0,a]) translate([13,0,6]) rotate([0,90,0]) cylinder(h=6, r=2.5, "
         "center=true); }"},
        {"star",
         "linear_extrude(height=10, twist=60, slices=20) polygon([for (k=[0:19]) (k%2==0?14:6)*[cos(18*k), "
         "sin(18*k)]]);"},
        {"cut sphere", "$fn=64; difference() { sphere(r=12); cube([30,30,10]); }"},
    };
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zq-open-surface-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape[0]);
        const std::filesystem::path scad = dir / "shape.scad", stl = dir / "shape.stl";
        std::ofstream(scad) << shape[1];
        ASSERT_EQ(0, zq::test::RunProgram({"openscad", "-o", stl.string(), scad.string()}));
        ExpectOpenSurfaceLayersOfTheSweep(
            [&stl]() -> std::unique_ptr<CSTLModel> {
                auto mesh = std::make_unique<CSTLModel>();
                if (mesh->ReadSTL(stl.string().c_str(), 0) <= 0) return nullptr;
                return mesh;
            },
            0.5);
    }
    std::filesystem::remove_all(dir);
}

// The heights are built on the pool; the request comes from one of its threads while the
// tenth height is under way. What is left is the top of the part, each layer as a whole run
// makes it, and the run ends within the band it was in.
TEST(PartSliceThreads, AStopRequestStopsThePoolAndKeepsTheLayersMadeSoFar) {
    auto mesh = GearWithBore(200);
    const PartSliceSettings s = Settings(*mesh, 0.2, 0.0);
    const Sliced whole = SliceWith(*mesh, s, 1);
    ASSERT_EQ(whole.layers.size(), 50u);
    for (const auto& [threads, cutter] : {std::pair{1, 0}, std::pair{4, -1}, std::pair{4, 1}}) {
        int stop = 0;
        std::atomic<int> started{0};
        const Sliced part = SliceWith(*mesh, s, threads, [&, cutter = cutter](CPartSlice& p) {
            p.cutterThread = cutter;
            p.stopRequest = &stop;
            p.heightStarted = [&](int index) {
                started.fetch_add(1);
                if (index == 9) std::atomic_ref<int>(stop).store(1);
            };
        });
        ASSERT_GE(part.layers.size(), 10u) << threads;
        EXPECT_LT(part.layers.size(), threads == 1 ? 11u : 10u + 3 * threads) << threads;
        EXPECT_LT(started.load(), 10 + 3 * threads) << threads;
        // The layer model holds the kept heights lowest first: the top of the whole run.
        const std::size_t offset = whole.layers.size() - part.layers.size();
        for (std::size_t k = 0; k < part.layers.size(); ++k)
            EXPECT_TRUE(part.layers[k] == whole.layers[offset + k]) << k;
    }
}

// The sweep lets go of the mesh while the last heights still build, once no slab's build
// that reads it can still run: every facet's sweep count and cutter bits come back cleared
// and the overhangs thinned again, as after a whole run on one thread, on several threads
// and when a stop request cut the heights short.
TEST(PartSliceThreads, TheMeshComesBackAsAfterAWholeRunOnOneThread) {
    struct After {
        std::vector<double> corners;
        int marked = 0;
    };
    auto sliceFresh = [](int threads, int stopAt, int cutter = 0) {
        auto mesh = BumpySphere(40, 80);
        const PartSliceSettings s = Settings(*mesh, 0.3, 0.9);
        int stop = 0;
        SliceWith(*mesh, s, threads, [&](CPartSlice& p) {
            p.cutterThread = cutter;
            p.stopRequest = &stop;
            p.heightStarted = [&stop, stopAt](int index) {
                if (index == stopAt) std::atomic_ref<int>(stop).store(1);
            };
        });
        After out;
        for (int k = 0; k < mesh->m_Surfaces.GetSize(); ++k) {
            const CFeatureSurface& surface = *mesh->m_Surfaces[k];
            for (int i = 0; i < surface.GetSize(); ++i) {
                const CFacet* f = surface[i];
                out.marked += f->m_nMark != 0 || (f->m_nFlags & 0xC) != 0 ? 1 : 0;
                for (int c = 0; c < 3; ++c)
                    for (double v : {f->m_pVertex[c]->x, f->m_pVertex[c]->y, f->m_pVertex[c]->z})
                        out.corners.push_back(v);
            }
        }
        return out;
    };
    const After whole = sliceFresh(1, -1);
    ASSERT_GT(whole.corners.size(), 1000u);
    EXPECT_EQ(0, whole.marked);
    for (int stopAt : {-1, 4, 40}) {
        for (const auto& [threads, cutter] : {std::pair{1, 0}, std::pair{4, -1}, std::pair{4, 1}}) {
            const After got = sliceFresh(threads, stopAt, cutter);
            const std::string where = std::to_string(stopAt) + " on " + std::to_string(threads) +
                                      ", cutter " + std::to_string(cutter);
            EXPECT_EQ(0, got.marked) << where;
            EXPECT_TRUE(got.corners == whole.corners) << where;
        }
    }
}

// The progress fields are written from the pool's threads while they run: a height starts
// after its number was reported, and the number never goes back below it.
TEST(PartSliceThreads, ProgressIsFedFromThePool) {
    auto mesh = GearWithBore(100);
    const PartSliceSettings s = Settings(*mesh, 0.2, 0.0);
    int count = 0, number = 0;
    double height = 0.0;
    std::atomic<int> behind{0};
    Sliced out = SliceWith(*mesh, s, 4, [&](CPartSlice& p) {
        p.heightCount = &count;
        p.heightNumber = &number;
        p.currentHeight = &height;
        p.heightStarted = [&](int index) {
            if (std::atomic_ref<int>(number).load() < index + 1) behind.fetch_add(1);
        };
    });
    EXPECT_EQ(0, behind.load());
    EXPECT_EQ(50, count);
    EXPECT_EQ(50, number);
    EXPECT_NEAR(0.2, height, 1e-9);
    EXPECT_EQ(50u, out.layers.size());
}

}  // namespace
