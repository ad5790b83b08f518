// Feeds arbitrary bytes to the task-file reader, both with layers in memory and kept on
// file (then reading every layer back, bounds and start points included). A corrupt file
// must fail cleanly: no crash, no overread, no unbounded allocation.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "toolpath/path_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int keep = 0; keep < 2; ++keep) {
        std::vector<std::uint8_t> copy(data, data + size);
        std::FILE* raw = fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "rb");
        if (raw == nullptr) return 0;
        TaskFileRef file = MakeTaskFileRef(raw);
        CPathPlan task;
        task.m_bKeepOnFile = keep;
        if (task.ReadTaskFile(file, 0, nullptr, nullptr) == 1) {
            for (auto& layer : task.m_Layers) {
                if (layer->GetPaths() != nullptr) layer->ReleasePaths();
                TaskPoint start;
                layer->GetStartPoint(start);
            }
            task.UpdateBoundBox();
            for (auto& name : task.m_TaskInfo.m_Materials) (void)name.GetName();
        }
    }
    return 0;
}
