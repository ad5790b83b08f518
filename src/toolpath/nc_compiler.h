#pragma once
// The layer-to-program compiler of the direct print to older printers: each sliced layer
// is corrected for the printer's axis calibration, planned (support first, infill joined
// with its contour, loops nearest first), given a speed scale from its planned time and
// written as program records: the layer preamble (layer number, height, temperatures,
// heaters), then every path as travel, retraction and planned motion. The first four
// layers follow the plate's height compensation.
//
// Path form: a point list whose first element is a header (x = path kind, y = joined flag:
// reached from the previous path's end without retraction), then the polyline.
// Kinds: below 100 loops, 100-999 hatches (200 rests on support), 1000 and above support;
// 2000-2499 base layers and the prime line (2000).
//
// Units: mm, mm/s, seconds. One compiler serves one print on one thread.

#include <initializer_list>
#include <vector>

#include "geometry/geometry_types.h"
#include "geometry/layer.h"
#include "geometry/vh_list.h"
#include "toolpath/path_gen.h"
#include "toolpath/print_settings.h"
#include "toolpath/prog_cmd.h"

struct PrinterInfo;
struct PrinterParamSet;
class C2DCompTable;

using PathList = VH_CList<PointList2D*, PointList2D*>;

inline constexpr int kPrimeLineKind = 2000;
inline constexpr int kKeepOutBoxCount = 100;
inline constexpr int kOutputPresetCount = 128;
// Below these kinds: loops, then hatches; from it on support-class paths.
inline constexpr int kLoopKindEnd = 100;
inline constexpr int kHatchKindEnd = 1000;

struct CompilerTemperatures {
    double nozzle1 = 0.0;
    double nozzle2 = 0.0;
    double platform = 0.0;
    double platformBoost = 0.0;
    double loopOffset = 0.0;
    double hatchOffset = 0.0;
    double supportOffset = 0.0;
};

// A layer being emitted: the planned loops and hatches plus the joined paths (already in
// path form), all owned.
class CWorkLayer : public CLayer {
public:
    CWorkLayer() = default;
    ~CWorkLayer() override;
    CWorkLayer(const CWorkLayer&) = delete;
    CWorkLayer& operator=(const CWorkLayer&) = delete;
    void ClearJoined();

    PathList joined{10};
};

class CNCCompiler {
public:
    CNCCompiler();
    ~CNCCompiler();
    CNCCompiler(const CNCCompiler&) = delete;
    CNCCompiler& operator=(const CNCCompiler&) = delete;

    // Binds the four objects (not owned) and derives the set-up values; the table is
    // required here (its grid is filled from the printer's nine values).
    void Setup(const PrinterInfo& printer, const PrinterParamSet& set, const DirectPrintParam& settings,
               C2DCompTable* table);
    void SetTemperatures(const CompilerTemperatures& t);
    // Compiles one layer (changed in place: transformed, reordered, joined contours
    // removed); returns the planned time estimate in seconds.
    double CompileLayer(CLayer& layer, int index);
    void ClearProgram() { m_Program.clear(); }
    void EmitOutputPresets(int level);
    bool SetOutputPreset(unsigned index, unsigned value, int byteValue);
    void CheckPauseLayer(int index);

    // Emission (exposed for the tests and the direct print).
    double EmitPath(PointList2D& path, double z);
    void EmitLayer(CWorkLayer& work);
    void EmitSecondNozzleHatches(CLayer& hatches, double z);
    void EmitMainPaths(CWorkLayer& work, double z);
    void EmitMainPathsLoopsFirst(CWorkLayer& work, double z);
    void EmitNozzleTemperatures(int kind);
    void EmitLayerTemperatures();
    void AddPrimeLine(CWorkLayer& work);
    // Two hatches of walls beside a part shorter than 140 in Y, put first in the hatch list.
    void AddPurgeWalls(CWorkLayer& work);
    void EmitPauseSequence();
    void SelectNozzle1(const CPoint2D& p);
    void SelectNozzle2(const CPoint2D& p);
    void TravelTo(const CPoint2D& p);
    void AddMove(double x, double y, double z, double e);
    void AddAxisMove(double x, double y, double z, double e);
    int AddTimedMove(double x, double y, double z, double e, double feed, double x0, double y0, double z0);
    void EmitPlannedSegments(const CPathGen& gen);
    bool FirstAuxHatchPoint(int noShift, CPoint2D& out);
    void EmitAuxHatches(int mode, double z);
    void EmitAuxLoops(int mode, double z);

    // Z compensation of the first layers.
    int PrepareZCompPath(PointList2D& pl);
    double GenZCompPath2(PointList2D& pl, double z, double speed, double extrusion);
    double GenZCompPathEntry(PointList2D& pl, double z, double speed, double extrusion) {
        return GenZCompPath2(pl, z, speed, extrusion);
    }

    // Planning (each returns 1; the estimate is read and updated).
    int PlanLayerJoined(CLayer& source, CWorkLayer& work, double& estimate);
    int PlanLayerJoinedReverse(CLayer& source, CWorkLayer& work, double& estimate);
    int PlanLayerPlain(CLayer& source, CWorkLayer& work, double& estimate);
    int OrderSupportHatches(CLayer& source, CWorkLayer& work, double& estimate);
    int OrderInfillHatches(CLayer& source, CWorkLayer& work, double& estimate);
    int OrderJoinedInfill(CLayer& source, CWorkLayer& work, double& estimate);
    int OrderJoinedInfillReverse(CLayer& source, CWorkLayer& work, double& estimate);
    int OrderLoops(CLayer& source, CWorkLayer& work, double& estimate);
    void JoinHatchWithContour(CHatch& hatch, CLayer& source, CWorkLayer& work, double& estimate);
    void JoinHatchWithContourReverse(CHatch& hatch, CLayer& source, CWorkLayer& work, double& estimate);

    static void RegularizePath(PointList2D& path);

    // Caller-set.
    int m_nFirstLayer = -1;
    double m_dBaseHeight = -1000.0;
    double m_dLayerThickness = -1000.0;
    int m_nPointsPerPiece = 1000000;
    int m_nSegmentsPerPiece = 2000000;
    int m_nKeepOutCount = 0;
    CBoundBox2D m_KeepOut[kKeepOutBoxCount];
    // Stored programs 12 and 13 (nozzle changes on firmware above 346), up to a negative code.
    std::vector<ProgCmd> m_NozzleProgram[2];

    // Caller-read.
    std::vector<ProgCmd> m_Program;
    double m_dLayerMaterial[2] = {0.0, 0.0};
    double m_dMaterialTotal[2] = {0.0, 0.0};
    double m_dLayerTime = 0.0;
    double m_dTotalTime = 0.0;

    double m_dRetraction = 20.0;
    double m_dHeightOffset = 0.0;
    double m_dFirstLoopHeight = -1000.0;
    int m_nFirstLoopLayer = -1;
    CBoundBox2D m_PlateBox;
    int m_nTemperature[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    double m_dHatch200Factor = 0.7;
    double m_dLoopTrim = 1.0;
    double m_dSupportExtrusion = 1.5;
    double m_dSpeedScale = 1.0;
    CPoint2D m_Current;
    int m_nNozzle = 0;
    int m_bSecondNozzlePaths = 0;
    int m_bMainPaths = 0;
    int m_nLayer = 0;
    double m_dLayerHeight = 0.0;
    int m_bFirstMove = 0;
    CLayer m_AuxLayer;
    C2DCompTable* m_pCompTable = nullptr;
    // Plain scans in place of the spatial index (the two give the same plan).
    bool m_bPlainNearest = false;

private:
    struct HatchCandidate;
    enum class HatchOrder { kSupport, kInfill, kJoined, kJoinedReverse };
    int OrderHatches(CLayer& source, CWorkLayer& work, double& estimate, HatchOrder order);
    void PushRecord(const ProgCmd& cmd) { m_Program.push_back(cmd); }
    void PushRandomized(int code, std::initializer_list<int> words);
    void EmitHatchAsPath(const CHatch& hatch, int kind, double z, double dx, double dy);
    void EmitLoopAsPath(const CLoop& loop, int kind, double z);
    double Param(int index) const;

    const PrinterInfo* m_pPrinter = nullptr;
    const PrinterParamSet* m_pParamSet = nullptr;
    const DirectPrintParam* m_pSettings = nullptr;
    int m_nPresetValue[kOutputPresetCount];
    int m_nPresetByte[kOutputPresetCount];
};

// Output record (code 5, word 1 = 7): output value, its byte and the level.
ProgCmd MakeOutputCmd(unsigned value, int byteValue, int level);
// Dwell record of the given seconds (milliseconds truncated).
ProgCmd MakeDelayCmd(double seconds);
// Moves `position` to the next loop of the list and returns a copy of its points (caller-
// owned), or null at the end of the list.
PointList2D* CopyNextLoopPoints(CLoopList::CNode*& position);

// Projection of p on segment ab: 1 before a, 2 beyond b, else 0 with the foot.
int ProjectPointOnSegment(const CPoint2D& p, const CPoint2D& a, const CPoint2D& b, CPoint2D& foot);
// The closed contour path (new, caller-owned) that starts and ends at the point of the
// nearest closed loop nearest to p, or null when that lies farther than maxDistance.
PointList2D* ExtractContourAt(const CPoint2D& p, CLoopList& loops, CLoopList::CNode** loopNode,
                              CPoint2DList::CNode** segmentNode, double maxDistance);
// 0 both ends outside, 1 a inside only, 2 b inside only, 3 both (strictly) inside.
int ClipSegmentToBox(const CBoundBox2D& box, const CPoint2D& a, const CPoint2D& b, CPoint2D& crossing);
