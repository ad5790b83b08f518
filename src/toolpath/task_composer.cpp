/*
 * Decides whether print tasks suit a printer and each other, and builds a print job from them.
 * MakeJob runs in a fixed order: CanPrint compares the tasks with the stored printer, PlaceTask
 * centres them on the plate if needed, then a raft is generated from the placed tasks and all are
 * handed to the job. The free functions make similar checks against a printer passed in, without
 * moving the tasks. The checks return 0 for success and otherwise what ReportError gives back;
 * kQuietResult is passed up without another report.
 */
#include "toolpath/task_composer.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "common/error_code.h"
#include "platform/zq_assert.h"
#include "toolpath/print_job.h"

namespace {

int FirstMaterialId(const CPathPlan& t) {
    return t.m_TaskInfo.m_Materials.empty() ? 0 : t.m_TaskInfo.m_Materials[0].m_nMaterialId;
}

bool TwoMaterials(const CPathPlan& t) {
    return (t.m_TaskInfo.m_nFlags & kTaskFlagSupportSecondExtruder) != 0;
}

bool SecondMaterialMismatch(const CPathPlan& t, const PrinterInfo& p) {
    const auto& m = t.m_TaskInfo.m_Materials;
    return m.size() < 2 || m[1].m_nMaterialId != p.m_nMaterialInfo1;
}

// An empty model list restricts nothing here, so such a task lacks no model; IsMatchPrinterOrType
// adds its own rule for empty lists.
bool ModelsLack(const CPathPlan& t, int code) {
    const auto& models = t.m_TaskInfo.m_PrinterModels;
    return !models.empty() && std::find(models.begin(), models.end(), code) == models.end();
}

// The tolerance absorbs the float value's rounding: 0.4f is about 0.400000006 as a double and must
// still match 0.4.
bool NozzleDiffers(float task, double printer) {
    return std::fabs(task - printer) > 0.01;
}

void Trace(int line, const char* step) {
    std::cout << "MakeJob L:" << line << " Step: " << step << '\n';
}

}  // namespace

void CTaskComposer::SetPrinter(const PrinterInfo& printer) {
    m_Printer = printer;
    m_RaftGenerator.SetPrinter(printer);
}

int CTaskComposer::MakeJob(TaskList& tasks, CPrintJob* job) {
    ZQ_ASSERT(!tasks.empty());
    ZQ_ASSERT(job);
    Trace(1, "makeJob ---> canPrint");
    int r = CanPrint(tasks);
    if (r == kQuietResult) return r;
    if (r != 0) return ReportError(r, L"MakeJob");
    r = PlaceTask(tasks);
    if (r != 0) {
        Trace(2, "Place Task returne Error!!");
        if (r == kQuietResult) return r;
        return ReportError(r, L"MakeJob");
    }
    Trace(3, " Create Raft task");
    auto raft = std::make_unique<CPathPlan>();
    raft->m_bKeepOnFile = 0;
    if (!tasks[0]->m_TaskInfo.m_Materials.empty()) {
        raft->m_TaskInfo.AddMaterial(tasks[0]->m_TaskInfo.m_Materials[0], 0.0f);
    }
    // Any result but 1 leaves the list without a raft: the unique_ptr frees the plan and the job
    // goes on. On success the plan's time and first amount are zeroed, so they add nothing to sums
    // over the tasks, and the bare pointer goes into the caller's list, which grows by one.
    if (m_RaftGenerator.CreateRaft(tasks, *raft) == 1) {
        Trace(4, "Create Raft Task OK!");
        raft->m_TaskInfo.m_fPrintTime = 0.0f;
        if (!raft->m_TaskInfo.m_MaterialAmounts.empty()) raft->m_TaskInfo.m_MaterialAmounts[0] = 0.0f;
        tasks.push_back(raft.release());
    }
    for (CPathPlan* t : tasks) job->AddTask(t);
    Trace(5, "pjob->AddTask END");
    return 0;
}

int CTaskComposer::CanPrint(const TaskList& tasks) {
    if (tasks.empty()) return ReportError(kErrNoTask, L"CanPrint");
    double need1 = 0.0, need2 = 0.0;
    for (const CPathPlan* t : tasks) {
        const TaskInfo& info = t->m_TaskInfo;
        if (NozzleDiffers(info.m_fNozzleDiameter, m_Printer.m_dNozzleDiameter))
            return ReportError(kErrNozzle, L"CanPrint");
        if (FirstMaterialId(*t) != m_Printer.m_nMaterialId) return ReportError(kErrMaterial, L"CanPrint");
        const auto& amounts = info.m_MaterialAmounts;
        // With the second-extruder flag set, amounts[0] and amounts[1] are charged to different
        // cartridges; otherwise every amount is charged to the first.
        if (TwoMaterials(*t)) {
            if (SecondMaterialMismatch(*t, m_Printer)) return ReportError(kErrSecondMaterial, L"CanPrint");
            if (!amounts.empty()) need1 += amounts[0];
            if (amounts.size() >= 2) need2 += amounts[1];
        } else {
            for (float a : amounts) need1 += a;
        }
        if (ModelsLack(*t, m_Printer.m_nSystemType)) return ReportError(kErrPrinterModel, L"CanPrint");
    }
    // The difference of the two cartridge values is scaled by 1000 before the comparison: 2.5 and
    // 1.0 leave room for a need of 1500.
    if (need1 > (m_Printer.m_dCartridge1A - m_Printer.m_dCartridge1B) * 1000.0) {
        return ReportError(kErrMaterialShort, L"CanPrint");
    }
    // A second need of 0.1 or less is let through even if the second cartridge has nothing left.
    if (need2 > 0.1 && need2 > (m_Printer.m_dCartridge2A - m_Printer.m_dCartridge2B) * 1000.0) {
        return ReportError(kErrSecondMaterialShort, L"CanPrint");
    }
    return 0;
}

void CTaskComposer::GetTotalBoxInTaskInfo(const TaskList& tasks, float minCorner[3], float maxCorner[3]) {
    for (int a = 0; a < 3; ++a) {
        minCorner[a] = 1e10f;
        maxCorner[a] = -1e10f;
    }
    for (const CPathPlan* t : tasks) {
        const float* b = t->m_TaskInfo.m_fBounds;  // min x, max x, min y, max y, min z, max z
        for (int a = 0; a < 3; ++a) {
            // These bounds alternate min and max per axis, unlike a layer's own: for y, a = 1
            // reads b[2] and b[3].
            minCorner[a] = std::min(minCorner[a], b[2 * a]);
            maxCorner[a] = std::max(maxCorner[a], b[2 * a + 1]);
        }
    }
}

int CTaskComposer::PlaceTask(TaskList& tasks) {
    const PrinterInfo& p = m_Printer;
    float mn[3], mx[3];
    GetTotalBoxInTaskInfo(tasks, mn, mx);
    if (mx[0] - mn[0] > static_cast<float>(p.m_dPlateXMax - p.m_dPlateXMin) ||
        mx[1] - mn[1] > static_cast<float>(p.m_dPlateYMax - p.m_dPlateYMin) ||
        mx[2] - mn[2] > static_cast<float>(p.m_dNozzleMaxHeight)) {
        return ReportError(kErrBuildVolume, L"PlaceTask");
    }
    // The comparisons are strict, so a box that just touches an edge is centred too. For a plate
    // from 0 to 200 and tasks from 150 to 250 in x, d[0] = 100 - 200 = -100, which puts them at 50
    // to 150. All tasks get the same shift, so their layout relative to each other is kept.
    if (p.m_dPlateXMin < mn[0] && p.m_dPlateYMin < mn[1] && p.m_dPlateXMax > mx[0] && p.m_dPlateYMax > mx[1])
        return 0;
    const float d[3] = {static_cast<float>((p.m_dPlateXMin + p.m_dPlateXMax) / 2.0 - (mn[0] + mx[0]) / 2.0),
                        static_cast<float>((p.m_dPlateYMin + p.m_dPlateYMax) / 2.0 - (mn[1] + mx[1]) / 2.0),
                        0.0f};
    for (CPathPlan* t : tasks) {
        for (auto& layer : t->m_Layers) {
            if (layer) layer->Offset(d);
        }
    }
    return 0;
}

int CTaskComposer::GetTaskValues(int& a, int& b) const {
    if (!m_pHeldTask) return 0;
    a = m_pHeldTask->m_TaskInfo.m_nPlacement[0];
    b = m_pHeldTask->m_TaskInfo.m_nPlacement[1];
    return 1;
}

int CTaskComposer::SaveHeldTask(int a, int b) {
    if (!m_pHeldTask) return 0;
    int* words = m_pHeldTask->m_TaskInfo.m_nPlacement;
    const int old[2] = {words[0], words[1]};
    // The new pair goes in before saving because SaveToFile is called on the held task itself; if
    // it fails, the old pair is put back and the task in memory is as it was.
    words[0] = a;
    words[1] = b;
    if (m_pHeldTask->SaveToFile(m_strFilePath.c_str(), 0, m_pHeldTask->m_TaskInfo.m_nVersion) == 1) return 1;
    words[0] = old[0];
    words[1] = old[1];
    return 0;
}

int IsMatchPrinterOrType(const TaskList& tasks, int modelCode) {
    for (const CPathPlan* t : tasks) {
        const TaskInfo& info = t->m_TaskInfo;
        // Stricter than ModelsLack alone: a task with both lists empty is refused, while one with
        // only m_FirstPrinterList filled passes for any model code.
        if ((info.m_FirstPrinterList.empty() && info.m_PrinterModels.empty()) || ModelsLack(*t, modelCode)) {
            return ReportError(kErrPrinterModel, L"IsMatchPrinterOrType");
        }
    }
    return 0;
}

int CanMergeTask2Job(const TaskList& tasks, const PrinterInfo& printer) {
    if (tasks.empty()) return ReportError(kErrNoTask, L"CanMergeTask2Job");
    const int r = IsMatchPrinterOrType(tasks, printer.m_nSystemType);
    if (r == kQuietResult) return r;
    if (r != 0) return ReportError(r, L"CanMergeTask2Job");
    int first = 0, second = 0;
    for (const CPathPlan* t : tasks) {
        const auto& m = t->m_TaskInfo.m_Materials;
        const int t1 = FirstMaterialId(*t);
        const int t2 = m.size() >= 2 ? m[1].m_nMaterialId : 0;
        if (first == 0) {
            first = t1;
        } else if (t1 != first) {
            return ReportError(kErrMixedMaterials, L"CanMergeTask2Job");
        }
        // 0 means that the task names no second material and conflicts with nothing: second ids 0,
        // 7, 0 pass, and 7 followed by 9 is refused.
        if (second == 0) {
            second = t2;
        } else if (t2 != 0 && t2 != second) {
            return ReportError(kErrMixedMaterials, L"CanMergeTask2Job");
        }
    }
    for (const CPathPlan* t : tasks) {
        // Each task is compared with the first, not with its neighbour, so small differences
        // cannot add up: 0.400, 0.408, 0.416 fails at the third.
        if (NozzleDiffers(t->m_TaskInfo.m_fNozzleDiameter, tasks[0]->m_TaskInfo.m_fNozzleDiameter)) {
            return ReportError(kErrMixedNozzles, L"CanMergeTask2Job");
        }
    }
    return 0;
}

int CanPrintTaskOnPrinter(const TaskList& tasks, const PrinterInfo& printer,
                          const std::vector<double>& available) {
    constexpr const wchar_t* kName = L"CanPrintTaskOnPrinter";
    if (tasks.empty()) return ReportError(kErrNoTask, kName);
    const int r = IsMatchPrinterOrType(tasks, printer.m_nSystemType);
    if (r == kQuietResult) return r;
    if (r != 0) return ReportError(r, kName);
    for (const CPathPlan* t : tasks) {
        if (FirstMaterialId(*t) != printer.m_nMaterialId) return ReportError(kErrMaterial, kName);
        if (TwoMaterials(*t) && SecondMaterialMismatch(*t, printer))
            return ReportError(kErrSecondMaterial, kName);
    }
    for (const CPathPlan* t : tasks) {
        if (NozzleDiffers(t->m_TaskInfo.m_fNozzleDiameter, printer.m_dNozzleDiameter))
            return ReportError(kErrNozzle, kName);
    }
    std::vector<double> needs;
    SumMaterialUsage(tasks, needs);
    // Tasks that list more materials than there are available amounts are refused even if the
    // extra needs are zero; this also keeps available[i] in range below.
    if (needs.size() > available.size()) return ReportError(kErrMaterialShort, kName);
    for (std::size_t i = 0; i < needs.size(); ++i) {
        if (needs[i] > available[i]) return ReportError(kErrMaterialShort, kName);
    }
    // A printer without a measured nozzle height reports 0; every model would be "too tall",
    // which sends the user to move or scale a model that fits.
    if (!(printer.m_dNozzleHeight > 0)) return ReportError(kErrNozzleHeight, kName);
    double size[3];
    GetLayersBoxSize(tasks, size);
    if (size[0] > printer.m_dPlateXMax - printer.m_dPlateXMin ||
        size[1] > printer.m_dPlateYMax - printer.m_dPlateYMin || size[2] > printer.m_dNozzleHeight) {
        return ReportError(kErrBuildVolume, kName);
    }
    return 0;
}

void SumMaterialUsage(const TaskList& tasks, std::vector<double>& needs) {
    needs.clear();
    for (const CPathPlan* t : tasks) {
        const auto& amounts = t->m_TaskInfo.m_MaterialAmounts;
        // Grown to the longest amount list seen: {5} and {1, 2} give {6, 2}.
        if (needs.size() < amounts.size()) needs.resize(amounts.size(), 0.0);
        for (std::size_t i = 0; i < amounts.size(); ++i) needs[i] += amounts[i];
    }
}

void GetLayersBoxSize(const TaskList& tasks, double size[3]) {
    float mn[3] = {1e10f, 1e10f, 1e10f}, mx[3] = {-1e10f, -1e10f, -1e10f};
    for (CPathPlan* t : tasks) {
        float a[3], b[3];
        CPathPlan::GetLayersBounds(t->m_Layers, a, b);
        for (int i = 0; i < 3; ++i) {
            mn[i] = std::min(mn[i], a[i]);
            mx[i] = std::max(mx[i], b[i]);
        }
    }
    for (int i = 0; i < 3; ++i) size[i] = static_cast<double>(mx[i]) - mn[i];
}
