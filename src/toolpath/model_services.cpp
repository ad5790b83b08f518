#include "toolpath/model_services.h"

#include "geometry/stl_model.h"
#include "geometry/stl_orientation_repair.h"

void RepairModel(CSTLModel& mesh, int* progress) {
    int local = 0;
    CSTLInspector inspector;
    inspector.SetModel(mesh);
    inspector.FixOrientation(progress != nullptr ? *progress : local);
    mesh.PrepareSurfaces();
}
