#pragma once
// The raft under the models of a job for an older printer: a prime line beside the models
// and four raft layers (two base layers of lines along y, two top layers across them)
// filling the first layers' outlines grown by a margin and clipped to the plate. Paths are
// lowered by a share of the plate's height correction so the first layers follow an uneven
// plate. Polygon work runs on integers in units of 1/10 mm.

#include <vector>

#include "toolpath/comp_table.h"
#include "toolpath/path_plan.h"
#include "toolpath/printer_info.h"

#include <clipper.hpp>

struct RaftLayerParam {
    int nozzle = 0;
    int material = 0;
    int temperature = 0;
    LineList lines;
};

class CRaftGenerator {
public:
    CRaftGenerator();
    ~CRaftGenerator() = default;
    CRaftGenerator(const CRaftGenerator&) = delete;
    CRaftGenerator& operator=(const CRaftGenerator&) = delete;

    void SetPrinter(const PrinterInfo& printer);
    // 0 for an empty list (nothing done), else 1 with the raft task filled.
    int CreateRaft(const std::vector<CPathPlan*>& tasks, CPathPlan& raft);
    void UpdateRaftParam(const CPathPlan& task);
    void CreateRaftTask(ClipperLib::Paths outlines, CPathPlan& raft);
    void AddLayer(const ClipperLib::Paths* closed, const ClipperLib::Paths& open, int nLayer,
                  ScanLayerList& layers);
    int GetLayerTemperature(int nLayer) const;

    void AddLayerOutline(CScanLayer* layer, double margin, ClipperLib::Paths& outlines) const;
    static ClipperLib::Paths OffsetPaths(const ClipperLib::Paths& paths, double delta);
    // Scan lines x = k s over the region, with the boundary pieces that link them.
    static ClipperLib::Paths HatchAlongX(const ClipperLib::Paths& region, const ClipperLib::IntRect& bounds,
                                         ClipperLib::cInt shortest, ClipperLib::cInt s);
    static ClipperLib::Paths HatchAlongY(const ClipperLib::Paths& region, const ClipperLib::IntRect& bounds,
                                         ClipperLib::cInt shortest, ClipperLib::cInt s);
    // Joins segments sharing end points into paths; a chain starting within `join` (both
    // axes) of the previous path's end continues it. `plain` uses the pairwise scan.
    static ClipperLib::Paths ChainSegments(const ClipperLib::Paths& segments, ClipperLib::cInt join,
                                           bool plain = false);
    void AddRaftLayers(const ClipperLib::Paths& outlines, const ClipperLib::Paths& base,
                       const ClipperLib::Paths& top, ScanLayerList& layers);
    static void AddSegment(ClipperLib::Paths& out, const ClipperLib::IntPoint& a,
                           const ClipperLib::IntPoint& b);
    void AddPrimeLineBesideOutline(const ClipperLib::Paths& outlines, ScanLayerList& layers);
    void AddPrimeLine(int temperature, ScanLayerList& layers, float x, float y, float z, float length);
    std::vector<TaskPoint> AddPathPoints(const ClipperLib::Path& path, int n, bool closed,
                                         float factor) const;
    static ClipperLib::cInt ManhattanLength(const ClipperLib::Path& path);
    TaskPath NewRaftPath(int n) const;
    double GetCompensationShare(int n) const { return (3 - n) / 3.0; }

    float m_fRaftLayerThick = 0.0f;
    float m_fRaftPathWidth = 0.0f;
    std::int32_t m_nLineSpacing[4] = {0, 0, 0, 0};
    float m_fExtrusion[4] = {0, 0, 0, 0};
    float m_fSpeed[4] = {0, 0, 0, 0};
    std::vector<RaftLayerParam> m_LayerParams;
    C2DCompTable m_CompTable;
    std::int32_t m_nScale = 10;
    float m_fLowestHeight = 1e10f;
    float m_fLargestX = -1e10f;
    PrinterInfo m_Printer;
};
