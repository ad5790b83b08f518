#pragma once
// The slicer parameter block: filled by the print-parameter store, copied whole into every
// scene model before it is sliced, read by the slicing interface. Lengths are millimetres,
// angles degrees; flags are 0 (off) or not.

#include <cstdint>

struct SliceParam {
    double LayerThick = 0.0;  // above 1000: the keep mark (1000 + thickness)
    double BaseHeight = 0.0;
    double LoopWidth = 0.0;
    double HatchWidth = 0.0;
    double SupportWidth = 0.0;
    std::int32_t OffsetTime = 0;
    double Overlap = 0.0;
    std::int32_t HatchMode = 0;
    std::int32_t HatchInterval = 0;
    std::int32_t SupportInterval = 0;
    double SurfAngle = 0.0;
    std::int32_t SurfLayer = 0;
    double SupportAngle = 0.0;
    double SupportArea = 0.0;
    std::int32_t SupportLayer = 0;
    std::int32_t bDoubleNozzle = 0;
    std::int32_t bStableSupport = 0;
    std::int32_t bUnsolidModel = 0;
    std::int32_t bNoZComp = 0;
    std::int32_t bThicken = 0;
    std::int32_t bNoRaft = 0;
    std::int32_t bThinWall = 0;
    std::int32_t bRaftOutlineOnly = 0;
    double PartSupportHatchScale = 0.0;
    double RaftLayerThick = 0.0;
    double RaftPathWidth = 0.0;
    double ToleranceCompensation = 0.0;
};

// The caller's progress record, written by the slicer while it runs; callers may keep
// fields of their own behind these.
struct SliceProgress {
    std::int32_t stop = 0;     // nonzero asks the slicer to stop
    std::int32_t heights = 0;  // number of heights
    std::int32_t current = 0;  // current height number, from 1
    double height = 0.0;       // current height
};
