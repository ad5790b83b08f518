#include "toolpath/model_services.h"

#include "geometry/stl_divider.h"
#include "geometry/stl_model.h"
#include "geometry/stl_orientation_repair.h"
#include "slicer/layer.h"
#include "slicer/stl_slicer.h"

void RepairModel(CSTLModel& mesh, int* progress) {
    int local = 0;
    CSTLInspector inspector;
    inspector.SetModel(mesh);
    inspector.FixOrientation(progress != nullptr ? *progress : local);
    mesh.PrepareSurfaces();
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
