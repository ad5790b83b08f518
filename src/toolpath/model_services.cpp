#include "toolpath/model_services.h"

#include <algorithm>
#include <cmath>

#include "common/log.h"

#include "geometry/layer.h"
#include "geometry/layout/layout_evolution.h"
#include "geometry/layout/layout_evolutionary.h"
#include "geometry/mesh_regrouping.h"
#include "geometry/stl_divider.h"
#include "geometry/stl_model.h"
#include "geometry/stl_orientation_repair.h"
#include "geometry/stl_slicer.h"

bool AutoLayoutOptions::IsValid() const {
    auto rate = [](double r) { return std::isfinite(r) && r >= 0.0 && r <= 1.0; };
    return population >= 0 && population <= kMaxPopulation && generations >= 0 &&
           generations <= kMaxGenerations && rate(crossoverRate) && rate(mutationRate);
}

int LayoutGenerationCount(int count) {
    return std::clamp(20 * count, 30, 200);
}

namespace {

bool ExtentInRange(double value) {
    return std::isfinite(value) && value >= 0.0 && value <= kMaxLayoutExtent;
}

bool RequestInRange(const LayoutRequest& request) {
    if (request.count < 0 || request.count > kMaxLayoutParts) return false;
    if (!ExtentInRange(request.plateX) || !ExtentInRange(request.plateY) || !ExtentInRange(request.plateZ) ||
        request.plateX < 1.0 || request.plateY < 1.0) {
        return false;
    }
    if (request.count == 0) return true;
    if (request.sizes == nullptr || request.results == nullptr) return false;
    for (int i = 0; i < request.count; ++i) {
        const CPoint3D& s = request.sizes[i];
        if (!ExtentInRange(s.x) || !ExtentInRange(s.y) || !ExtentInRange(s.z)) return false;
    }
    return true;
}

}  // namespace

int AutoLayout(LayoutRequest& request, const AutoLayoutOptions& options, CLayoutRandom* random) {
    if (!RequestInRange(request) || !options.IsValid()) {
        WriteLogFormat("AutoLayout: refused %d parts on a %g x %g plate", request.count, request.plateX,
                       request.plateY);
        return 0;
    }
    const int n = request.count;
    if (n == 0) return 1;
    double widest = 0.0;
    for (int i = 0; i < n; ++i)
        widest = std::max(widest, std::min(request.sizes[i].x, request.sizes[i].y) + 1.0);
    const int minWidth = static_cast<int>(widest);

    CLayoutEvolutionary evolution(random);
    evolution.m_nGeneCount = n;
    evolution.SetCount(options.population > 0 ? options.population : 3 * n);
    evolution.m_pSizes = request.sizes;
    evolution.m_nMinStripWidth = minWidth;
    evolution.m_nPlateWidth = std::max(static_cast<int>(request.plateX), minWidth);
    evolution.m_nPlateDepth = static_cast<int>(request.plateY);
    evolution.m_nPlateHeight = static_cast<int>(request.plateZ);
    evolution.m_nAllowRotation = 1;
    evolution.InitPopulation();
    evolution.m_crossoverRate = options.crossoverRate;
    evolution.m_mutationRate = options.mutationRate;
    const int generations = options.generations > 0 ? options.generations : LayoutGenerationCount(n);
    for (int g = 0; g < generations; ++g) evolution.Generation();

    const CLayoutChromosome& best = *evolution.Member(0);
    for (int i = 0; i < n; ++i) {
        const CPoint3D& p = best.m_positions[i];
        request.results[i] = CPoint3D(std::trunc(p.x), std::trunc(p.y), best.Rotation(i));
    }
    return 1;
}

int AutoLayoutGenome(int count, int plateWidth, int plateDepth, const int* sizes, int* results,
                     CLayoutRandom* random) {
    if (count < 0 || count > kMaxLayoutParts || plateWidth < 1 || plateDepth < 1 ||
        plateWidth > kMaxLayoutExtent || plateDepth > kMaxLayoutExtent ||
        (count > 0 && (sizes == nullptr || results == nullptr))) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        if (sizes[2 * i] < 0 || sizes[2 * i] >= plateWidth || sizes[2 * i + 1] < 0 ||
            sizes[2 * i + 1] >= plateDepth) {
            return 0;
        }
    }
    if (count == 0) return 1;
    CLayoutEvolution evolution(random);
    evolution.m_nPopulationSize = 3 * count;
    evolution.InitPopulation(count, plateWidth, plateDepth, sizes);
    evolution.m_crossoverRate = 0.9f;
    evolution.m_mutationRate = 0.9f;
    const int generations = LayoutGenerationCount(count);
    for (int g = 0; g < generations; ++g) evolution.Generation();
    const CGenome& best = *evolution.m_population.front();
    for (int i = 0; i < count; ++i) {
        results[2 * i] = best.m_genes[static_cast<std::size_t>(3 * i)];
        results[2 * i + 1] = best.m_genes[static_cast<std::size_t>(3 * i + 1)];
    }
    return 1;
}

void RepairModel(CSTLModel& mesh, int* progress) {
    int local = 0;
    // The repair regroups the facets into shells, walking the prepared surfaces in order; while
    // no facet was turned they wait aside, listing the same facets, and come back when none
    // is, as preparing the unchanged mesh again would only rebuild them.
    CSurfaceArray prepared;
    int facets = 0;
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) facets += mesh.m_Surfaces[s]->GetSize();

    // A mesh without facets is left as the preparation leaves it: without surfaces. The
    // inspector's cutter lets go of its vertex order before the surfaces are prepared again.
    bool unchanged = false;
    // The regrouping's neighbour answers, kept in its facets: what the preparation would find
    // over its surfaces again.
    FacetAnswers answers;
    {
        CSTLInspector inspector;
        inspector.SetModel(mesh);
        unchanged =
            inspector.FixOrientation(progress != nullptr ? *progress : local, &answers, &prepared) == 0 &&
            facets > 0;
    }
    // Whichever set goes, it lets go of its arrays only: the other one owns the facets.
    CSurfaceArray& dropped = unchanged ? mesh.m_Surfaces : prepared;
    for (int s = 0; s < dropped.GetSize(); ++s) dropped[s]->SetSize(0);
    dropped.RemoveAll();
    if (!unchanged) {
        // The surfaces' lists, freed in the middle of the heap, serve the new surfaces' lists:
        // the preparation holds no table beside them.
        PrepareSurfacesFrom(mesh, answers);
        return;
    }
    FacetAnswers().swap(answers);
    for (int s = 0; s < prepared.GetSize(); ++s) mesh.m_Surfaces.Add(prepared[s]);
    prepared.SetSize(0);
    // As the preparation leaves them; the vote's sections used the work marks.
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) {
        CFeatureSurface& surface = *mesh.m_Surfaces[s];
        for (int i = 0; i < surface.GetSize(); ++i) surface[i]->m_nMark = 0;
    }
}

int DivideModel(CSTLModel& mesh, MeshHalves& halves, double height) {
    const CBoundBox3D& box = mesh.m_VertexTree.m_Box;
    if (height <= box.m_ptMin.z || height >= box.m_ptMax.z) return 0;
    CSTLDivider divider;
    divider.m_Slicer.model = &mesh;
    const int divided = divider.Divide(height);
    int result = 0;
    if (divided == 1 && divider.m_Result.GetCount() >= 2) {
        halves.first = divider.m_Result.GetHead();
        halves.second = divider.m_Result.GetTail();
        result = 1;
    } else {
        for (CSTLModel* half : divider.m_Result) delete half;
    }
    divider.m_Result.RemoveAll();
    // The cutter leaves the mesh's facets as it found them before letting go of it.
    double away = -1e20;
    divider.m_Slicer.SliceAt(&away);
    divider.m_Slicer.model = nullptr;
    return result;
}

int SliceAtHeight(CSTLModel& mesh, CLayer& layer, double height) {
    CSTLSlicer cutter;
    cutter.model = &mesh;
    double h = height;
    cutter.SliceAt(&h);
    layer.CopyFrom(cutter.layer);
    double away = -1e20;
    cutter.SliceAt(&away);
    cutter.model = nullptr;
    return 1;
}

int GetInterfaceCode() {
    return 42;
}

void InterfaceInit() {}

void InterfaceExit() {}
