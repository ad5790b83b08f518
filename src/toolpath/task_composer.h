#pragma once
// Job composition for older printers and the printability checks of both printer
// generations: whether tasks fit a printer (nozzle, materials, models, build volume),
// centring them on the plate, and a print job of the model tasks plus their raft task.
//
// Every check answers 0 or a negative code; a failing check reports its code (pushed and
// logged under the check's name) before returning it. -700 passes through unreported.

#include <memory>
#include <string>
#include <vector>

#include "toolpath/path_plan.h"
#include "toolpath/printer_info.h"
#include "toolpath/raft_generator.h"

class CPrintJob;

using TaskList = std::vector<CPathPlan*>;

inline constexpr int kErrNoTask = -1009;
inline constexpr int kErrNozzle = -1000;
inline constexpr int kErrMaterial = -1001;
inline constexpr int kErrSecondMaterial = -1011;
inline constexpr int kErrPrinterModel = -1003;
inline constexpr int kErrBuildVolume = -1004;
// The printer holds no nozzle height (never calibrated): no height check can pass.
inline constexpr int kErrNozzleHeight = -805;
inline constexpr int kErrMaterialShort = -901;
inline constexpr int kErrSecondMaterialShort = -907;
inline constexpr int kErrMixedMaterials = -1020;
inline constexpr int kErrMixedNozzles = -1021;

class CTaskComposer {
public:
    CTaskComposer() = default;
    ~CTaskComposer() = default;
    CTaskComposer(const CTaskComposer&) = delete;
    CTaskComposer& operator=(const CTaskComposer&) = delete;

    void SetPrinter(const PrinterInfo& printer);
    // Checks, centres, adds the raft task at the end of `tasks` (the caller owns it) and
    // adds every task to the job.
    int MakeJob(TaskList& tasks, CPrintJob* job);
    int CanPrint(const TaskList& tasks);
    // Centres the tasks' layers on the plate unless they lie strictly inside it.
    int PlaceTask(TaskList& tasks);
    static void GetTotalBoxInTaskInfo(const TaskList& tasks, float minCorner[3], float maxCorner[3]);

    int GetTaskValues(int& a, int& b) const;
    int SaveHeldTask(int a, int b);

    std::unique_ptr<CPathPlan> m_pHeldTask;
    std::string m_strFilePath;
    PrinterInfo m_Printer;
    CRaftGenerator m_RaftGenerator;
};

int IsMatchPrinterOrType(const TaskList& tasks, int modelCode);
int CanMergeTask2Job(const TaskList& tasks, const PrinterInfo& printer);
int CanPrintTaskOnPrinter(const TaskList& tasks, const PrinterInfo& printer,
                          const std::vector<double>& available);
void SumMaterialUsage(const TaskList& tasks, std::vector<double>& needs);
void GetLayersBoxSize(const TaskList& tasks, double size[3]);
