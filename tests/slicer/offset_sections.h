#pragma once
// Sections of a bumpy sphere and a gear with a bore at a few heights, for the offsetter tests
// that compare a way of offsetting with the plain one it replaced.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../bench/bench_meshes.h"
#include "geometry/stl_slicer.h"

namespace slicer_test {

// visit(name, height, section) for every height of both meshes.
inline void ForEachOffsetSection(const std::function<void(const std::string&, double, CLayer&)>& visit) {
    struct Mesh {
        const char* name;
        std::unique_ptr<CSTLModel> model;
        std::vector<double> heights;
    };
    std::vector<Mesh> meshes;
    meshes.push_back({"bumpy sphere", BumpySphere(40, 80), {-41.3, 0.3, 37.9}});
    meshes.push_back({"gear", GearWithBore(300), {0.1, 4.9}});
    for (Mesh& mesh : meshes) {
        CSTLSlicer cutter;
        cutter.model = mesh.model.get();
        for (double h : mesh.heights) {
            double at = h;
            cutter.SliceAt(&at);
            ASSERT_GT(cutter.layer.loops.GetCount(), 0) << mesh.name << " at " << h;
            visit(mesh.name, h, cutter.layer);
        }
        double below = -1e20;
        cutter.SliceAt(&below);
    }
}

}  // namespace slicer_test
