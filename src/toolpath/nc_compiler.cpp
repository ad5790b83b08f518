#include "toolpath/nc_compiler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/plane_geometry.h"
#include "platform/zq_assert.h"
#include "toolpath/printer_info.h"
#include "toolpath/comp_table.h"
#include "toolpath/print_job.h"
#include "toolpath/step_series.h"

namespace {

// Parameter-set values (first group 0-14, second group 15-29).
enum ParamIndex {
    kLayerThick = 1,
    kPathWidth = 2,
    kLoopSpeed = 10,
    kHatchSpeed = 11,
    kSupportSpeed = 12,
    kTravelSpeed = 13,
    kLoopExtrusion = 14,
    kHatchExtrusion = 15,
    kSupportExtrusion = 16,
    kExtrusionMultiplier = 17,
    kRetraction = 18,
    kLoopAccel = 21,
    kHatchAccel = 22,
    kSupportAccel = 23,
};

// Temperature slots.
enum { kT1, kT1First, kT2, kT2First, kPlatform, kLoopOffset, kHatchOffset, kSupportOffset, kBoost };

bool InRange(int kind, int lo, int hi) {
    return kind >= lo && kind <= hi;
}

double SegmentLength(const CPoint2D& a, const CPoint2D& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

}  // namespace

CWorkLayer::~CWorkLayer() {
    ClearJoined();
}

void CWorkLayer::ClearJoined() {
    for (PointList2D* path : joined) delete path;
    joined.RemoveAll();
}

CNCCompiler::CNCCompiler() {
    std::fill(std::begin(m_nPresetValue), std::end(m_nPresetValue), -1);
    std::fill(std::begin(m_nPresetByte), std::end(m_nPresetByte), 0);
}

CNCCompiler::~CNCCompiler() = default;

double CNCCompiler::Param(int index) const {
    return m_pParamSet->m_dValues[index];
}

void CNCCompiler::Setup(const PrinterInfo& printer, const PrinterParamSet& set,
                        const DirectPrintParam& settings, C2DCompTable* table) {
    m_pPrinter = &printer;
    m_pParamSet = &set;
    m_pSettings = &settings;
    m_pCompTable = table;
    m_dHatch200Factor = settings.m_dTuning[2];
    m_dLoopTrim = settings.m_dTuning[3];
    m_dSupportExtrusion = settings.m_dTuning[4];
    m_dHeightOffset = printer.m_dNozzleHeight + printer.m_dNozzleHeight2 + settings.m_dHeightOffset;
    m_PlateBox = CBoundBox2D(CPoint2D(printer.m_dPlateXMin, printer.m_dPlateYMin),
                             CPoint2D(printer.m_dPlateXMax, printer.m_dPlateYMax));
    m_dRetraction = Param(kRetraction);
    // Without a table the first layers are printed uncompensated.
    if (table == nullptr) return;
    const double m = printer.m_nSystemType == 10105 ? 40.0 : 10.0;
    table->SetSize(3, 3, printer.m_dPlateXMin + m, printer.m_dPlateXMax - m, printer.m_dPlateYMin + m,
                   printer.m_dPlateYMax - m);
    table->FillFromPlatformLevels(printer.m_dPlatformLevel);
}

void CNCCompiler::SetTemperatures(const CompilerTemperatures& t) {
    m_nTemperature[kT1] = TruncToInt32(t.nozzle1);
    m_nTemperature[kT1First] = m_nTemperature[kT1] + 10;
    m_nTemperature[kT2] = TruncToInt32(t.nozzle2);
    m_nTemperature[kT2First] = m_nTemperature[kT2] + 10;
    m_nTemperature[kPlatform] = TruncToInt32(t.platform);
    m_nTemperature[kLoopOffset] = TruncToInt32(t.loopOffset);
    m_nTemperature[kHatchOffset] = TruncToInt32(t.hatchOffset);
    m_nTemperature[kSupportOffset] = TruncToInt32(t.supportOffset);
    m_nTemperature[kBoost] = TruncToInt32(t.platformBoost);
}

// ---- layer driver ----

double CNCCompiler::CompileLayer(CLayer& layer, int index) {
    m_nLayer = index;
    m_dLayerTime = 0.0;
    m_dLayerMaterial[0] = m_dLayerMaterial[1] = 0.0;
    m_dLayerHeight = layer.height;
    const CBoundBox2D box = layer.CalcBoundBox();

    const double* c = m_pPrinter->m_dOffsets;  // sx, sy, sz, kxy, kxz, kyz
    const double t = layer.height - m_dBaseHeight;
    const double m[3][3] = {{1.0 - c[0], c[3], 0.0}, {0.0, 1.0 - c[1], 0.0}, {t * c[4], t * c[5], 0.0}};
    layer.Transform(m, 0);

    const CPoint2D saved = m_Current;
    m_Current.x = (m_PlateBox.m_ptMin.x + m_PlateBox.m_ptMax.x) / 2.0 + 5.1;
    m_Current.y = (m_PlateBox.m_ptMin.y + m_PlateBox.m_ptMax.y) / 2.0 - 1.3;

    CWorkLayer work;
    double estimate = 0.0;
    switch (m_pSettings->m_nPlanMode) {
        case 1:
            PlanLayerJoined(layer, work, estimate);
            break;
        case 2:
            PlanLayerJoinedReverse(layer, work, estimate);
            break;
        default:
            PlanLayerPlain(layer, work, estimate);
            break;
    }
    m_Current = saved;
    m_dSpeedScale = 1.0;

    const double k = 4.0 * Param(kLayerThick) * std::sqrt(m_pSettings->m_dNozzleSpeedFactor[0]) *
                     std::sqrt(10.0 / estimate);
    const double w = std::max(0.0, box.m_ptMax.x - box.m_ptMin.x);
    const double h = std::max(0.0, box.m_ptMax.y - box.m_ptMin.y);
    const double b = std::clamp(std::sqrt(40.0 / (w + h)), 1.0, 2.0);
    double o = b * k;
    if (o > 3.0) o = 3.0;
    if (o > 2.0) o = 2.0;
    // A factor that is no number (no speed factor set) leaves the layer at full speed.
    if (!(o >= 1.0)) o = 1.0;
    m_dSpeedScale = (m_pSettings->m_bSlow && o < 2.0) ? 0.5 : 1.0 / o;

    EmitLayer(work);

    m_dMaterialTotal[0] += m_dLayerMaterial[0];
    m_dMaterialTotal[1] += m_dLayerMaterial[1];
    m_dTotalTime += m_dLayerTime;
    return estimate;
}

void CNCCompiler::PushRandomized(int code, std::initializer_list<int> words) {
    ProgCmd cmd;
    ProgCmd::Randomize(cmd);
    cmd.m_nCode = code;
    int w = 1;
    for (int v : words) cmd.SetInt(w++, v);
    PushRecord(cmd);
}

void CNCCompiler::EmitLayer(CWorkLayer& work) {
    m_bSecondNozzlePaths = 0;
    m_bMainPaths = 0;
    m_dLayerTime = 0.0;
    const double z = (m_dLayerHeight - m_dBaseHeight) * (1.0 - m_pPrinter->m_dOffsets[2]) - m_dHeightOffset;
    ProgCmd cmd;
    PushRecord(ProgCmd::MakeSetVar(cmd, 10, m_nLayer));
    PushRecord(ProgCmd::MakeSetVarFloat(
        cmd, 11, static_cast<float>(std::max(0.0, m_dLayerHeight - m_dFirstLoopHeight + m_dLayerThickness))));
    EmitLayerTemperatures();
    PushRecord(ProgCmd::MakeSetVar(cmd, 20, 1));
    PushRecord(ProgCmd::MakeSetVar(cmd, 21, 1));
    PushRecord(ProgCmd::MakeSetVar(cmd, 22, 1));
    PushRecord(ProgCmd::MakeSetVar(cmd, 16, 2));
    PushRecord(ProgCmd::MakeWait(cmd, 18, 1, 61));
    PushRecord(ProgCmd::MakeSetVar(cmd, 28, 1));
    m_bFirstMove = 1;

    const bool two = m_pSettings->m_bDoubleNozzle != 0;
    const double dx = two ? m_pPrinter->m_dBlock14[0] : 0.0;
    const double dy = two ? m_pPrinter->m_dBlock14[1] : 0.0;
    if (m_nLayer == m_nFirstLayer) AddPrimeLine(work);

    CLayer aside;
    for (CHatchList::CNode* node = work.hatches.GetHeadPosition(); node != nullptr;) {
        CHatchList::CNode* next = node->pNext;
        CHatch* hatch = node->data;
        const int kind = hatch->type;
        const bool stays = kind < kHatchKindEnd || (InRange(kind, 2000, 2399) && two) ||
                           (kind >= 1002 && m_pSettings->m_bKeepSupport);
        if (!stays) {
            for (CEdge2D& e : *hatch) {
                e.m_ptStart.x += dx;
                e.m_ptStart.y += dy;
                e.m_ptEnd.x += dx;
                e.m_ptEnd.y += dy;
            }
            work.hatches.RemoveAt(node);
            aside.hatches.AddTail(hatch);
        }
        node = next;
    }

    const double d = m_pPrinter->m_dBlock14[2];
    if (!two) {
        EmitSecondNozzleHatches(aside, z);
        EmitMainPaths(work, z + d);
    } else if (m_nNozzle == 1) {
        EmitMainPaths(work, z);
        if (m_pSettings->m_bAuxAfterMain) {
            EmitAuxLoops(m_nLayer, z);
            CPoint2D p;
            if (!aside.hatches.IsEmpty()) {
                FirstAuxHatchPoint(0, p);
                SelectNozzle2(p);
                EmitAuxHatches(m_nLayer, z - d);
            } else {
                EmitAuxHatches(m_nLayer, z);
            }
        }
        EmitSecondNozzleHatches(aside, z - d);
    } else {
        EmitSecondNozzleHatches(aside, z - d);
        if (!m_AuxLayer.loops.IsEmpty()) {
            CPoint2D p;
            FirstAuxHatchPoint(1, p);
            SelectNozzle1(p);
            EmitAuxHatches(m_nLayer, z);
            EmitAuxLoops(m_nLayer, z);
        }
        EmitMainPaths(work, z);
    }
}

void CNCCompiler::EmitHatchAsPath(const CHatch& hatch, int kind, double z, double dx, double dy) {
    PointList2D path(10);
    path.AddTail(CPoint2D(kind, 0));
    for (const CEdge2D& e : hatch) {
        path.AddTail(
            CPoint2D(e.m_ptStart.x + dx, e.m_ptStart.y + dy, e.m_ptStart.m_nAttr1, e.m_ptStart.m_nAttr2));
        path.AddTail(CPoint2D(e.m_ptEnd.x + dx, e.m_ptEnd.y + dy, e.m_ptEnd.m_nAttr1, e.m_ptEnd.m_nAttr2));
    }
    EmitPath(path, z);
}

void CNCCompiler::EmitLoopAsPath(const CLoop& loop, int kind, double z) {
    PointList2D path(10);
    path.AddTail(CPoint2D(kind, 0));
    if (loop.points != nullptr) {
        for (const CPoint2D& p : *loop.points) path.AddTail(p);
    }
    EmitPath(path, z);
}

void CNCCompiler::EmitSecondNozzleHatches(CLayer& layer, double z) {
    if (layer.hatches.IsEmpty()) return;
    m_bSecondNozzlePaths = 1;
    const CHatch* first = layer.hatches.GetHead();
    SelectNozzle2(first->IsEmpty() ? CPoint2D() : first->GetHead().m_ptStart);
    for (const CHatch* hatch : layer.hatches) EmitHatchAsPath(*hatch, hatch->type, z, 0.0, 0.0);
}

namespace {
CPoint2D MainStartPoint(const CWorkLayer& work, bool loopsFirst) {
    auto fromHatch = [&](CPoint2D& p) {
        if (work.hatches.IsEmpty() || work.hatches.GetHead()->IsEmpty()) return false;
        p = work.hatches.GetHead()->GetHead().m_ptStart;
        return true;
    };
    auto fromJoined = [&](CPoint2D& p) {
        if (work.joined.IsEmpty() || work.joined.GetHead()->GetCount() < 2) return false;
        p = work.joined.GetHead()->GetHeadPosition()->pNext->data;
        return true;
    };
    auto fromLoop = [&](CPoint2D& p) {
        if (work.loops.IsEmpty() || work.loops.GetHead()->GetPointCount() == 0) return false;
        p = work.loops.GetHead()->points->GetHead();
        return true;
    };
    CPoint2D p;
    if (loopsFirst) {
        if (fromLoop(p) || fromJoined(p) || fromHatch(p)) return p;
    } else if (fromHatch(p) || fromJoined(p) || fromLoop(p)) {
        return p;
    }
    return CPoint2D();
}
}  // namespace

void CNCCompiler::EmitMainPaths(CWorkLayer& work, double z) {
    if (work.hatches.IsEmpty() && work.joined.IsEmpty() && work.loops.IsEmpty()) return;
    m_bMainPaths = 1;
    SelectNozzle1(MainStartPoint(work, false));
    for (const CHatch* hatch : work.hatches) EmitHatchAsPath(*hatch, hatch->type, z, 0.0, 0.0);
    for (PointList2D* path : work.joined) EmitPath(*path, z);
    for (const CLoop* loop : work.loops) EmitLoopAsPath(*loop, 0, z);
}

void CNCCompiler::EmitMainPathsLoopsFirst(CWorkLayer& work, double z) {
    if (work.hatches.IsEmpty() && work.joined.IsEmpty() && work.loops.IsEmpty()) return;
    m_bMainPaths = 1;
    SelectNozzle1(MainStartPoint(work, true));
    for (const CLoop* loop : work.loops) EmitLoopAsPath(*loop, 0, z);
    for (PointList2D* path : work.joined) EmitPath(*path, z);
    for (const CHatch* hatch : work.hatches) EmitHatchAsPath(*hatch, hatch->type, z, 0.0, 0.0);
}

bool CNCCompiler::FirstAuxHatchPoint(int noShift, CPoint2D& out) {
    if (m_AuxLayer.hatches.IsEmpty() || m_AuxLayer.hatches.GetHead()->IsEmpty()) return false;
    out = m_AuxLayer.hatches.GetHead()->GetHead().m_ptStart;
    if (noShift != 1) {
        out.x += m_pPrinter->m_dBlock14[0];
        out.y += m_pPrinter->m_dBlock14[1];
    }
    return true;
}

void CNCCompiler::EmitAuxHatches(int mode, double z) {
    const double dx = m_nNozzle == 2 ? m_pPrinter->m_dBlock14[0] : 0.0;
    const double dy = m_nNozzle == 2 ? m_pPrinter->m_dBlock14[1] : 0.0;
    for (const CHatch* hatch : m_AuxLayer.hatches) {
        EmitHatchAsPath(*hatch, mode == 1 ? kPrimeLineKind : hatch->type, z, dx, dy);
    }
}

void CNCCompiler::EmitAuxLoops(int mode, double z) {
    for (const CLoop* loop : m_AuxLayer.loops) EmitLoopAsPath(*loop, mode == 1 ? kPrimeLineKind : 0, z);
}

// ---- nozzles, travel, temperatures ----

namespace {
void SelectNozzle(CNCCompiler& c, int nozzle, const CPoint2D& p, bool two, const PrinterInfo& printer,
                  const std::vector<ProgCmd>& program) {
    if (c.m_nNozzle == nozzle || !two) return;
    if (!p.IsEqual(CPoint2D())) c.TravelTo(p);
    c.m_dLayerTime += printer.m_dVar42;
    if (printer.m_nFirmwareVer > 346) {
        const std::size_t n = std::min<std::size_t>(program.size(), kStoredProgramRecords);
        for (std::size_t i = 0; i < n && !program[i].IsListEnd(); ++i) c.m_Program.push_back(program[i]);
    } else {
        ProgCmd cmd;
        ProgCmd::Randomize(cmd);
        cmd.m_nCode = ProgCmd::kRunStoredProgram;
        cmd.SetInt(1, nozzle == 1 ? 12 : 13);
        c.m_Program.push_back(cmd);
    }
}
}  // namespace

void CNCCompiler::SelectNozzle1(const CPoint2D& p) {
    const bool two = m_pSettings->m_bDoubleNozzle != 0;
    SelectNozzle(*this, 1, p, two, *m_pPrinter, m_NozzleProgram[0]);
    m_nNozzle = 1;
}

void CNCCompiler::SelectNozzle2(const CPoint2D& p) {
    const bool two = m_pSettings->m_bDoubleNozzle != 0;
    SelectNozzle(*this, 2, p, two, *m_pPrinter, m_NozzleProgram[1]);
    m_nNozzle = two ? 2 : 1;
}

void CNCCompiler::TravelTo(const CPoint2D& p) {
    ProgCmd xy, ze;
    ProgCmd::MakeAxisMovePair(xy, ze, Param(kTravelSpeed), p.x, p.y, kNoValue, 0.0);
    PushRecord(xy);
    PushRecord(ze);
    m_Current = p;
}

void CNCCompiler::AddAxisMove(double x, double y, double z, double e) {
    ProgCmd xy, ze;
    ProgCmd::MakeAxisMovePair(xy, ze, Param(kTravelSpeed), x, y, z, e);
    PushRecord(xy);
    PushRecord(ze);
}

void CNCCompiler::AddMove(double x, double y, double z, double e) {
    ProgCmd xy, ze;
    ProgCmd::MakeMovePair(xy, ze, Param(kTravelSpeed), x, y, z, e);
    PushRecord(xy);
    PushRecord(ze);
}

int CNCCompiler::AddTimedMove(double x, double y, double z, double e, double feed, double x0, double y0,
                              double z0) {
    ProgCmd xy, ze;
    const int r = ProgCmd::MakeTimedMovePair(xy, ze, x, y, z, e, feed, x0, y0, z0);
    if (r) {
        PushRecord(xy);
        PushRecord(ze);
    }
    return r;
}

void CNCCompiler::EmitNozzleTemperatures(int kind) {
    const int* t = m_nTemperature;
    int t1, t2;
    if (m_nLayer == 1) {
        t1 = t[kT1First];
        t2 = t[kT2First];
    } else if (m_nLayer == 2) {
        t1 = (t[kT1] + t[kT1First]) / 2;
        t2 = (t[kT2] + t[kT2First]) / 2;
    } else {
        const int offset = kind < kLoopKindEnd    ? t[kLoopOffset]
                           : kind < kHatchKindEnd ? t[kHatchOffset]
                                                  : t[kSupportOffset];
        t1 = t[kT1] + offset;
        t2 = t[kT2] + offset;
    }
    ProgCmd cmd;
    PushRecord(ProgCmd::MakeSetVar(cmd, 57, t1));
    PushRecord(ProgCmd::MakeSetVar(cmd, 58, t2));
}

void CNCCompiler::EmitLayerTemperatures() {
    EmitNozzleTemperatures(kHatchKindEnd);
    if (m_nLayer < 1) return;
    const int* t = m_nTemperature;
    const int p = m_nLayer == 1   ? t[kPlatform] + t[kBoost]
                  : m_nLayer == 2 ? t[kPlatform] + t[kBoost] / 2
                                  : t[kPlatform];
    ProgCmd cmd;
    PushRecord(ProgCmd::MakeSetVar(cmd, 59, p));
}

namespace {

// Box of the work layer's loops and hatches, widened by the positions of its joined paths.
CBoundBox2D PartBox(CWorkLayer& work) {
    CBoundBox2D b = work.CalcBoundBox();
    for (const PointList2D* path : work.joined) {
        bool header = true;
        for (const CPoint2D& p : *path) {
            if (header) {
                header = false;
                continue;
            }
            b.m_ptMin.x = std::min(b.m_ptMin.x, p.x);
            b.m_ptMin.y = std::min(b.m_ptMin.y, p.y);
            b.m_ptMax.x = std::max(b.m_ptMax.x, p.x);
            b.m_ptMax.y = std::max(b.m_ptMax.y, p.y);
        }
    }
    return b;
}

}  // namespace

void CNCCompiler::AddPrimeLine(CWorkLayer& work) {
    const CBoundBox2D b = PartBox(work);
    if (b.m_ptMin.x > b.m_ptMax.x) return;
    const double px = m_PlateBox.m_ptMax.x;
    const double py = m_PlateBox.m_ptMin.y;
    const double xm = b.m_ptMax.x;
    const double e = xm + 3.51;
    const double t = px < e ? px + 0.5 : e;
    const double x = std::min(px, xm + 2.5);
    if (!(t >= x)) return;
    const double length = px > t ? 40.0 : 60.0;
    auto* hatch = new CHatch;
    hatch->type = kPrimeLineKind;
    hatch->AddTail(CEdge2D(CPoint2D(x, py + 20.0), CPoint2D(x, py + 20.0 + length)));
    work.hatches.AddHead(hatch);
}

void CNCCompiler::AddPurgeWalls(CWorkLayer& work) {
    const CBoundBox2D b = PartBox(work);
    if (b.m_ptMin.x > b.m_ptMax.x) return;
    if (!(b.m_ptMax.y - b.m_ptMin.y < 140.0)) return;
    const CBoundBox2D& plate = m_PlateBox;
    double y0 = b.m_ptMin.y - 40.0;
    double y1 = b.m_ptMax.y + 40.0;
    if (y0 < plate.m_ptMin.y) {
        const double up = plate.m_ptMin.y - y0;
        y0 += up;
        y1 += up;
    }
    if (y1 > plate.m_ptMax.y) {
        const double down = std::min(y1 - plate.m_ptMax.y, std::max(0.0, y0 - plate.m_ptMin.y));
        y0 -= down;
        y1 -= down;
    }
    auto* right = new CHatch;
    right->type = kPrimeLineKind;
    const double rightEnd = plate.m_ptMax.x < b.m_ptMax.x + 6.0 ? plate.m_ptMax.x + 0.5 : b.m_ptMax.x + 6.0;
    bool upwards = true;
    for (double x = std::min(plate.m_ptMax.x, b.m_ptMax.x + 1.0); x <= rightEnd; x += 2.0) {
        right->AddTail(upwards ? CEdge2D(CPoint2D(x, y0), CPoint2D(x, y1))
                               : CEdge2D(CPoint2D(x, y1), CPoint2D(x, y0)));
        upwards = !upwards;
    }
    auto* left = new CHatch;
    left->type = kPrimeLineKind;
    const double leftEnd = plate.m_ptMin.x > b.m_ptMin.x - 6.0 ? plate.m_ptMin.x - 0.5 : b.m_ptMin.x - 6.0;
    upwards = true;
    for (double x = std::max(plate.m_ptMin.x, b.m_ptMin.x - 1.0); x >= leftEnd; x -= 2.0) {
        left->AddTail(upwards ? CEdge2D(CPoint2D(x, y0), CPoint2D(x, y1))
                              : CEdge2D(CPoint2D(x, y1), CPoint2D(x, y0)));
        upwards = !upwards;
    }
    work.hatches.AddHead(right);
    work.hatches.AddHead(left);
}

void CNCCompiler::CheckPauseLayer(int index) {
    for (int i = 0; i < kPauseListSize && m_pSettings->m_nPauseLayers[i] != -1; ++i) {
        if (m_pSettings->m_nPauseLayers[i] == index - m_nFirstLoopLayer + 1) {
            EmitPauseSequence();
            return;
        }
    }
}

void CNCCompiler::EmitPauseSequence() {
    AddMove(0.0, 0.0, 30.0, 0.0);
    PushRandomized(ProgCmd::kSetOutput, {4, 1});
    PushRandomized(ProgCmd::kDwell, {500});
    PushRandomized(ProgCmd::kSetOutput, {4, 0});
    ProgCmd cmd;
    PushRecord(ProgCmd::MakeSetVar(cmd, 12, 1));
    PushRecord(ProgCmd::MakeSetVar(cmd, 16, 3));
    AddMove(0.0, 0.0, 0.2, 0.0);
}

bool CNCCompiler::SetOutputPreset(unsigned index, unsigned value, int byteValue) {
    if (index > 127u || value > 7167u) return false;
    m_nPresetValue[index] = static_cast<int>(value);
    m_nPresetByte[index] = byteValue;
    return true;
}

ProgCmd MakeOutputCmd(unsigned value, int byteValue, int level) {
    ProgCmd cmd;
    ProgCmd::Randomize(cmd);
    cmd.m_nCode = ProgCmd::kDwell;
    cmd.SetInt(1, 7);
    cmd.SetInt(2, static_cast<std::int32_t>(value));
    cmd.m_Operand[2] = (static_cast<std::uint32_t>(byteValue) & 0xFFu) |
                       ((static_cast<std::uint32_t>(level) & 0xFFu) << 8) | (0xCDABu << 16);
    return cmd;
}

ProgCmd MakeDelayCmd(double seconds) {
    ProgCmd cmd;
    ProgCmd::Randomize(cmd);
    cmd.m_nCode = ProgCmd::kDwell;
    cmd.SetInt(1, TruncToInt32(seconds * 1000.0));
    return cmd;
}

PointList2D* CopyNextLoopPoints(CLoopList::CNode*& position) {
    if (position == nullptr) return nullptr;
    position = position->pNext;
    if (position == nullptr) return nullptr;
    auto* copy = new PointList2D(10);
    if (position->data->points != nullptr) {
        for (const CPoint2D& p : *position->data->points) copy->AddTail(p);
    }
    return copy;
}

void CNCCompiler::EmitOutputPresets(int level) {
    for (int i = 0; i < kOutputPresetCount && m_nPresetValue[i] != -1; ++i) {
        PushRecord(MakeOutputCmd(static_cast<unsigned>(m_nPresetValue[i]), m_nPresetByte[i], level));
    }
}

// ---- path emission ----

void CNCCompiler::EmitPlannedSegments(const CPathGen& gen) {
    if (gen.segments.GetCount() > m_nSegmentsPerPiece) return;
    for (const StepSegment* s : gen.segments) {
        const std::int32_t first[3] = {s->firstX, s->firstY, s->firstE};
        const std::int32_t change[3] = {s->deltaX, s->deltaY, s->deltaE};
        ProgCmd cmd;
        PushRecord(ProgCmd::MakeSegment(cmd, s->periods, s->ticks, first, change));
    }
}

double CNCCompiler::EmitPath(PointList2D& path, double z) {
    if (path.GetCount() < 3) return 0.0;
    const CPoint2D header = path.RemoveHead();
    const int kind = TruncToInt32(header.x);
    const bool joined = header.y != 0.0;
    EmitNozzleTemperatures(kind);

    const CPoint2D p0 = path.GetHead();
    double length = 0.0;
    for (auto* n = path.GetHeadPosition(); n->pNext != nullptr; n = n->pNext) {
        length += SegmentLength(n->data, n->pNext->data);
    }

    const double ddx = std::fabs(p0.x - m_Current.x);
    const double ddy = std::fabs(p0.y - m_Current.y);
    const double m = std::isnan(ddx) ? ddy : std::max(ddx, ddy);
    double t = m / Param(kTravelSpeed);
    const double settle = m_pPrinter->m_dVar43;
    t = settle > t ? 2.5 * std::sqrt(t * settle) : t + settle;
    t = std::min(t, 3.0);

    const double r = m_dRetraction;
    const double keep = kNoValue;
    if (joined || m < std::min(1.0, 2.0 * Param(kPathWidth))) {
        if (m_bFirstMove) {
            AddAxisMove(p0.x, p0.y, z, -r);
            AddAxisMove(keep, keep, keep, r);
            m_bFirstMove = 0;
        } else {
            AddAxisMove(p0.x, p0.y, z, 0.0);
        }
        m_dLayerTime += t;
    } else if (InRange(kind, 2000, 2299)) {
        AddAxisMove(keep, keep, z + 1.0, -r);
        AddAxisMove(p0.x, p0.y, keep, 0.0);
        AddAxisMove(keep, keep, z, r);
        if (kind <= 2099) PushRandomized(ProgCmd::kDwell, {10});
        m_dLayerTime += t;
    } else {
        AddAxisMove(keep, keep, keep, -r);
        AddAxisMove(p0.x, p0.y, z, 0.0);
        AddAxisMove(keep, keep, keep, r);
        m_dLayerTime += t + 2.0 * m_pPrinter->m_dVar54;
    }

    const DirectPrintParam& st = *m_pSettings;
    const double multiplier = Param(kExtrusionMultiplier);
    double w, u, a, v;
    if (kind < kLoopKindEnd) {
        w = Param(kLoopSpeed);
        u = Param(kLoopExtrusion) * multiplier;
        a = Param(kLoopAccel) * st.m_dAccelFactor[0];
        v = (length < 30.0 ? std::max(length / 30.0, 0.5) : 1.0) * st.m_dSpeedFactor[0];
        if (m_dFirstLoopHeight <= -1000.0) m_dFirstLoopHeight = m_dLayerHeight;
        if (m_nFirstLoopLayer == -1) m_nFirstLoopLayer = m_nLayer;
    } else if (kind < kHatchKindEnd) {
        w = Param(kHatchSpeed);
        u = Param(kHatchExtrusion) * multiplier;
        a = Param(kHatchAccel) * st.m_dAccelFactor[1];
        v = st.m_dSpeedFactor[1];
        if (kind == 200) {
            u *= m_dHatch200Factor;
            w *= 0.8;
        }
    } else {
        w = Param(kSupportSpeed);
        a = Param(kSupportAccel) * st.m_dAccelFactor[2];
        u = InRange(kind, 2001, 2499) ? m_dSupportExtrusion : Param(kSupportExtrusion) * multiplier;
        double f = 1.0;
        if (InRange(kind, 2000, 2099)) {
            if (m_dSupportExtrusion < 0.75) {
                w *= 0.25;
                u *= 4.0;
            } else {
                w /= 3.0;
                u *= 5.0;
            }
        } else if (InRange(kind, 2100, 2499)) {
            if (!(kind >= 2200 && m_dSupportExtrusion < 0.75)) {
                u *= 1.4;
                f = 0.7;
            }
        }
        if (m_nLayer == 5) {
            u *= 1.3;
            f = 0.8;
        }
        v = f * st.m_dSpeedFactor[2];
    }
    double nozzleFactor = m_nNozzle == 1   ? st.m_dNozzleSpeedFactor[0]
                          : m_nNozzle == 2 ? st.m_dNozzleSpeedFactor[1]
                                           : 1.0;
    if (InRange(kind, 2000, 2199)) nozzleFactor = std::min(nozzleFactor, 1.0);
    double s = w * v * nozzleFactor;
    if (m_nLayer == m_nFirstLayer && !InRange(kind, 2000, 2099)) {
        s *= 0.3;
        u *= 1.2;
    }
    const double speed = m_dSpeedScale * s;
    const double* axis = m_pPrinter->m_dStepsPerUnit;

    bool closed = false;
    if (kind < kLoopKindEnd && SegmentLength(path.GetTail(), p0) < 2.0) {
        path.AddTail(p0);
        closed = true;
    }

    const int count = path.GetCount();
    const int limit = std::max(1, m_nPointsPerPiece);
    const int n = count / (count / limit + 1) + 1;
    const double budget = (kind < kLoopKindEnd ? 300.0 : 3.0) * speed;
    double material = 0.0;

    PointList2D piece(10);
    piece.AddTail(p0);
    double pieceLength = 0.0;
    if (m_nLayer <= 4 && m_pCompTable != nullptr) {
        for (auto* node = path.GetHeadPosition()->pNext; node != nullptr; node = node->pNext) {
            pieceLength += SegmentLength(piece.GetTail(), node->data);
            piece.AddTail(node->data);
            if (node->pNext != nullptr && !(pieceLength > budget)) continue;
            const double pieceMaterial = GenZCompPath2(piece, z, speed, u);
            m_dLayerTime += pieceMaterial / (speed * u) + 0.02 * piece.GetCount();
            material += pieceMaterial;
            piece.RemoveAll();
            piece.AddTail(node->data);
            pieceLength = 0.0;
        }
    } else {
        CPathGen gen;
        gen.speed = speed;
        gen.acceleration = std::min(a, 3000.0);
        gen.cornerTolerance = 0.2;
        gen.extrusionPerMm = u;
        std::copy(axis, axis + 4, gen.axisScale);
        long long c = 0;
        for (auto* node = path.GetHeadPosition()->pNext; node != nullptr; node = node->pNext) {
            const double seg = SegmentLength(piece.GetTail(), node->data);
            pieceLength += seg;
            piece.AddTail(node->data);
            c += TruncToInt32(4.0 * seg / speed);
            const bool last = node->pNext == nullptr;
            if (!last && !(pieceLength > budget) && piece.GetCount() <= n - c / 4) continue;
            if (closed && last) gen.closingPiece = 1;
            const CPoint2D& first = piece.GetHead();
            AddAxisMove(first.x, first.y, z, 0.0);
            gen.SetPath(piece);
            EmitPlannedSegments(gen);
            PushRandomized(ProgCmd::kDwell, {1});
            m_dLayerTime += gen.totalTime;
            piece.RemoveAll();
            piece.AddTail(node->data);
            pieceLength = 0.0;
            c = 0;
        }
        material = gen.eSteps / axis[3];
    }

    m_Current = path.GetTail();
    if (InRange(kind, 2000, 2099)) PushRandomized(ProgCmd::kDwell, {10});
    if (m_nNozzle == 1) m_dLayerMaterial[0] += material;
    if (m_nNozzle == 2) m_dLayerMaterial[1] += material;
    return m_dLayerTime;
}

void CNCCompiler::RegularizePath(PointList2D& path) {
    if (path.GetCount() < 2) return;
    CPoint2D prev = path.GetHead();
    for (auto* node = path.GetHeadPosition()->pNext; node != nullptr;) {
        auto* next = node->pNext;
        const double f = SegmentLength(prev, node->data);
        if (f < 2.0 && next != nullptr && SegmentLength(node->data, next->data) < 2.0) {
            path.RemoveAt(node);
        } else {
            if (f > 20.0) {
                const int count = TruncToInt32(f / 20.0);
                for (int i = 1; i <= count; ++i) {
                    const double k = static_cast<double>(i) / (count + 1);
                    path.InsertBefore(node, CPoint2D(prev.x + k * (node->data.x - prev.x),
                                                     prev.y + k * (node->data.y - prev.y)));
                }
            }
            prev = node->data;
        }
        node = next;
    }
}

// ---- Z compensation ----

int ClipSegmentToBox(const CBoundBox2D& box, const CPoint2D& a, const CPoint2D& b, CPoint2D& crossing) {
    auto inside = [&](const CPoint2D& p) {
        return box.m_ptMin.x < p.x && p.x < box.m_ptMax.x && box.m_ptMin.y < p.y && p.y < box.m_ptMax.y;
    };
    const bool ia = inside(a);
    const bool ib = inside(b);
    if (ia == ib) return ia ? 3 : 0;
    const CPoint2D c[4] = {CPoint2D(box.m_ptMin.x, box.m_ptMin.y), CPoint2D(box.m_ptMin.x, box.m_ptMax.y),
                           CPoint2D(box.m_ptMax.x, box.m_ptMax.y), CPoint2D(box.m_ptMax.x, box.m_ptMin.y)};
    for (int i = 0; i < 4; ++i) {
        CPoint2D x;
        if (IntersectSegments2D(a, b, c[i], c[(i + 1) % 4], x)) {
            crossing = x;
            return ia ? 1 : 2;
        }
    }
    return 0;
}

int CNCCompiler::PrepareZCompPath(PointList2D& pl) {
    if (pl.GetCount() < 2) return 0;
    for (auto* a = pl.GetHeadPosition(); a->pNext != nullptr;) {
        auto* b = a->pNext;
        const double d = SegmentLength(a->data, b->data);
        if (d > 5.0) {
            const CPoint2D start = a->data;
            const CPoint2D end = b->data;
            const int steps = TruncToInt32(d / 5.0);
            for (int i = 1; i <= steps && !(d - 5.0 * i < 0.5); ++i) {
                pl.InsertBefore(b, PointAlongLine(start, end, 1, 5.0 * i));
            }
        }
        a = b;
    }
    for (auto* p = pl.GetHeadPosition(); p != nullptr; p = p->pNext->pNext) {
        const double e = m_pCompTable->GetValue(p->data.x, p->data.y);
        const double dz = (4 - m_nLayer) * e / 3.0;
        const double f = m_nLayer == 1 ? e * 0.5 + 1.0 : e / 0.7 + 1.0;
        pl.InsertAfter(p, CPoint2D(dz, f));
    }
    if (m_nLayer <= 2) {
        const int boxes = std::min(m_nKeepOutCount, kKeepOutBoxCount);
        for (auto* a = pl.GetHeadPosition(); a->pNext->pNext != nullptr;) {
            auto* pairA = a->pNext;
            auto* b = pairA->pNext;
            const CPoint2D pairB = b->pNext->data;
            for (int i = 0; i < boxes; ++i) {
                CPoint2D x;
                const int r = ClipSegmentToBox(m_KeepOut[i], a->data, b->data, x);
                if (r == 0) continue;
                if (r == 1) {
                    pairA->data.y = -1.0;
                    auto* xn = pl.InsertAfter(pairA, x);
                    pl.InsertAfter(xn, pairB);
                } else if (r == 2) {
                    auto* xn = pl.InsertAfter(pairA, x);
                    pl.InsertAfter(xn, CPoint2D(pairB.x, -1.0));
                } else {
                    pairA->data.y = -1.0;
                }
                break;
            }
            a = b;
        }
    }
    return 1;
}

double CNCCompiler::GenZCompPath2(PointList2D& pl, double z, double speed, double extrusion) {
    ZQ_ASSERT(m_pCompTable);
    PrepareZCompPath(pl);
    ZQ_ASSERT(pl.GetCount() % 2 == 0);
    CPathGen gen;
    gen.speed = speed;
    gen.acceleration = std::min(Param(kSupportAccel) * m_pSettings->m_dAccelFactor[2], 3000.0);
    gen.cornerTolerance = 0.2;
    gen.extrusionPerMm = extrusion;
    std::copy(m_pPrinter->m_dStepsPerUnit, m_pPrinter->m_dStepsPerUnit + 4, gen.axisScale);
    if (pl.GetCount() < 2) return 0.0;

    auto* node = pl.GetHeadPosition();
    CPoint2D s = node->data;
    double dz = node->pNext->data.x;
    double f = node->pNext->data.y;
    PointList2D sub(10);
    sub.AddTail(s);
    for (node = node->pNext->pNext; node != nullptr; node = node->pNext->pNext) {
        const CPoint2D t = node->data;
        const double dz2 = node->pNext->data.x;
        const double f2 = node->pNext->data.y;
        sub.AddTail(t);
        const bool last = node->pNext->pNext == nullptr;
        if (std::fabs(dz - dz2) <= 0.1 && f * f2 >= 0.0 && !last && sub.GetCount() < 201) continue;
        // A flow factor of exactly 0 (or no number) would divide the speed by 0: that
        // sub-piece keeps the nominal speed and extrusion.
        const double fa = f < 0.0 ? 0.5 : (f > 0.0 ? f : 1.0);
        gen.speed = speed / fa;
        gen.extrusionPerMm = fa * extrusion;
        AddAxisMove(s.x, s.y, z - dz, 0.0);
        gen.SetPath(sub);
        EmitPlannedSegments(gen);
        m_dLayerTime += gen.totalTime;
        sub.RemoveAll();
        sub.AddTail(t);
        s = t;
        dz = dz2;
        f = f2;
    }
    return gen.eSteps / m_pPrinter->m_dStepsPerUnit[3];
}
