#pragma once
// The slicer parameters of a usual print, for the tests that slice through SliceModel: 0.2 mm
// layers (unless given) of 0.4 mm paths, two shells, three skin layers, every fourth fill
// line, no base under the part.

#include "toolpath/slice_param.h"

namespace zq::test {

inline SliceParam UsualSliceParam(double layer = 0.2) {
    SliceParam p;
    p.LayerThick = layer;
    p.BaseHeight = 0.0;
    p.LoopWidth = p.HatchWidth = p.SupportWidth = 0.4;
    p.OffsetTime = 2;
    p.HatchInterval = 4;
    p.SupportInterval = 8;
    p.SurfAngle = 45;
    p.SurfLayer = 3;
    p.SupportAngle = 30;
    p.SupportArea = 3;
    p.SupportLayer = 3;
    p.PartSupportHatchScale = 0.8;
    p.RaftLayerThick = 0.3;
    p.RaftPathWidth = 0.6;
    p.bNoZComp = 1;
    return p;
}

}  // namespace zq::test
