/*
 * Answers a "print:" title with one report line, built from the stored print and layer records and
 * the tasks the last slicing left.
 */
#include "shell/gtk/window_test_print_probe.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "printjob/print_config.h"
#include "printjob/print_job_scene.h"
#include "printjob/print_model.h"
#include "shell/gtk/window_test_hook.h"
#include "toolpath/path_plan.h"
#include "toolpath/scan_layer.h"

namespace window_test {

bool HandlePrintProbeTitle(const std::string& title) {
    if (title.rfind("print:", 0) != 0) return false;
    CPrintConfig* config = CPrintConfig::instance();
    PrintParamRecord print;
    config->ReadPrintFromConfig(print);
    LayerParamRecord layer;
    // The defaults go in first, so that what the stored record sets is laid over them.
    config->GetDefaultLayerParam(layer);
    config->ReadLayerFromConfig(layer);
    std::vector<CPathPlan*> tasks;
    const PrintJobScene scene = GetPrintJobScene();
    // The callback may be unset; the task list then stays empty and the layer thickness is
    // reported as 0.
    if (scene.slicedModelList) scene.slicedModelList(tasks);
    int time = 0, material = 0;
    SlicedTaskTotals(tasks, time, material);
    std::string pauses;
    for (const CPathPlan* task : tasks)
        for (const auto& layer : task->m_Layers)
            if ((layer->m_nFlags & kLayerFlagPause) != 0) {
                if (!pauses.empty()) pauses += ",";
                // The upper 16 bits of the flags hold the layer number, so 0x000C in that half
                // gives 12. The unsigned cast keeps a set top bit from shifting in as a sign.
                pauses += std::to_string(static_cast<std::uint32_t>(layer->m_nFlags) >> 16);
            }
    // A dash keeps the field from being empty.
    if (pauses.empty()) pauses.push_back('-');
    char text[300];
    // The thickness text may fill all its 8 bytes without a terminator, hence strnlen. The pauses,
    // which have no length limit, are added outside this fixed buffer.
    std::snprintf(
        text, sizeof text,
        "print %s layer %s quality %d fill %d support-angle %d tasks %zu task-layer %.3f time %d "
        "material %d pauses ",
        title.substr(6).c_str(), std::string(print.dLayerThick, strnlen(print.dLayerThick, 8)).c_str(),
        print.nPrintQuality, print.nFillStyle, layer.nSupportAngle, tasks.size(),
        tasks.empty() ? 0.0 : static_cast<double>(tasks.front()->m_TaskInfo.m_fLayerThick), time, material);
    Report(text + pauses + " grams " + SlicedMaterialText(tasks));
    return true;
}

}  // namespace window_test
