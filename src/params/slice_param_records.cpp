/*
 * Holds the fixed choices of the print page and turns the stored records into slicer values. The
 * tables are handed out as spans or pointers into constant data, so callers may keep them.
 * ApplyLayerAndPrintSet relies on LayerIncrement and on a thickness already set by its caller;
 * PrintOptionBits works from the records alone.
 */
#include "params/slice_param_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A style's number is its index plus 1, so reordering the rows would change what stored numbers
// mean.
constexpr FillStyle kFillStyles[8] = {
    {"Shell", 1, 2}, {"Surface", 2, 2}, {"Fill_12", 0, 8},  {"Solid", 0, 6},
    {"Loose", 0, 4}, {"Hollow", 0, 3},  {"Big Hole", 0, 2}, {"Fill_1", 0, 1},
};

constexpr int kSurfAngles[] = {30, 40, 45, 50, 60};
constexpr int kSkinLayers[] = {2, 3, 4, 5, 6};
constexpr int kSupportAngles[] = {10, 30, 40, 45, 50, 60, 80};
constexpr int kSupportIntervals[] = {4, 6, 8, 10, 12, 15};
constexpr int kSupportAreas[] = {0, 3, 5, 8, 10, 15, 20};

// The spans refer to the arrays above, which therefore need static storage. Both layer counts
// share kSkinLayers, so an edit there changes both.
constexpr LayerChoice kLayerChoices[] = {
    {"nSurfAngle", &LayerParamRecord::nSurfAngle, kSurfAngles},
    {"nSurfLayer", &LayerParamRecord::nSurfLayer, kSkinLayers},
    {"nSupportLayer", &LayerParamRecord::nSupportLayer, kSkinLayers},
    {"nSupportAngle", &LayerParamRecord::nSupportAngle, kSupportAngles},
    {"nSupportInterval", &LayerParamRecord::nSupportInterval, kSupportIntervals},
    {"nSupportArea", &LayerParamRecord::nSupportArea, kSupportAreas},
};

constexpr PrintQuality kQualities[] = {{0, "NORMAL"}, {1, "FINE"}, {2, "FAST"}, {3, "TURBO"}};

}  // namespace

std::span<const LayerChoice> LayerChoices() {
    return kLayerChoices;
}

std::span<const FillStyle> FillStyles() {
    return kFillStyles;
}

std::span<const PrintQuality> PrintQualities() {
    return kQualities;
}

// Each number set here must also appear in its list in kLayerChoices, because the preset is what
// replaces a value outside the list.
LayerParamRecord LayerParamPresets() {
    LayerParamRecord r;
    r.nSurfAngle = 45;
    r.nSurfLayer = 3;
    r.nSupportLayer = 3;
    r.nSupportAngle = 30;
    r.nSupportInterval = 8;
    r.nSupportArea = 3;
    r.bUnSolidModel = 1;
    return r;
}

const FillStyle* FindFillStyle(int fillStyle) {
    if (fillStyle < 1 || fillStyle > 8) return nullptr;
    return &kFillStyles[fillStyle - 1];
}

// Interval 3 gives 33, and interval 8 gives 12.5, which rounds to 13. The lower bound of 1 keeps a
// zero interval from dividing by zero.
int FillShare(const FillStyle& style) {
    if (style.hatchMode != 0) return 0;
    return static_cast<int>(std::lround(100.0 / std::max(1, style.hatchInterval)));
}

// Reads a leading number and ignores what follows, so "0.2mm" gives 0.2. Infinity and NaN also
// become 0. The text must not be null.
double LayerTextValue(const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || !std::isfinite(value)) return 0.0;
    return value;
}

// The limits lie between the usual thicknesses, so small rounding errors do not change the result:
// 0.05 gives 8, 0.1 gives 4, 0.15 gives 2, 0.2 gives 1 and 0.3 gives 0.
int LayerIncrement(double thick) {
    if (thick < 0.06) return 8;
    if (thick < 0.11) return 4;
    if (thick < 0.16) return 2;
    if (thick < 0.21) return 1;
    return 0;
}

void ApplyLayerAndPrintSet(SliceParam& s, const LayerParamRecord& layer, const VH_MAT_PRINTSET& p) {
    // At 0.1 thickness k is 4: three surface layers become 7, and the base height is (4 + 6.67) *
    // 0.1 = 1.067. The thickness must therefore be the plain one, before GetSliceParam adds its
    // offset.
    const int k = LayerIncrement(s.LayerThick);
    s.SurfAngle = layer.nSurfAngle;
    s.SurfLayer = layer.nSurfLayer + k;
    s.SupportLayer = layer.nSupportLayer + k;
    s.SupportAngle = layer.nSupportAngle;
    s.SupportArea = layer.nSupportArea;
    s.SupportInterval = layer.nSupportInterval;
    s.bStableSupport = layer.bStableSupport;
    s.bNoRaft = layer.bNoRaft;
    s.bUnsolidModel = layer.bUnSolidModel;
    s.bThinWall = layer.bThinWall;
    // Has to follow the plain copy of nSupportArea, which would otherwise overwrite it.
    if (layer.bNoSupport != 0) s.SupportArea = 1005;

    s.LoopWidth = p.p11[0];
    s.HatchWidth = p.p11[1];
    s.SupportWidth = p.p11[2];
    s.Overlap = p.p16;
    s.OffsetTime = p.p26;
    s.BaseHeight = (k + 6.67) * s.LayerThick;
    s.bDoubleNozzle = 0;
    s.bNoZComp = 0;
    s.bThicken = 0;
    s.bRaftOutlineOnly = 1;
    s.PartSupportHatchScale = p.p20;
    s.RaftLayerThick = p.p23;
    s.RaftPathWidth = p.p24;
    s.ToleranceCompensation = p.p27;
}

std::int32_t PrintOptionBits(const LayerParamRecord& layer, const PrintParamRecord& print) {
    // Any nonzero flag becomes exactly one bit, so a stored 2 cannot spill into its neighbour.
    auto bit = [](std::uint8_t flag, int at) { return flag != 0 ? (1 << at) : 0; };
    // Quality takes bits 8 to 11 and the fill style bits 12 to 15; the masks keep larger numbers
    // out of the bits above. Bits 6 and 7 are always set. Quality 1, fill style 4 and only
    // bUnSolidModel ticked give 0x41C2.
    return bit(layer.bNoSupport, 0) | bit(layer.bUnSolidModel, 1) | bit(layer.bStableSupport, 2) |
           bit(layer.bEasyPeel, 3) | bit(layer.bThinWall, 4) | (1 << 6) | (1 << 7) |
           ((print.nPrintQuality & 0xF) << 8) | ((print.nFillStyle & 0xF) << 12) | bit(layer.bNoRaft, 16) |
           bit(print.bSleep, 17) | bit(layer.bPreheat, 18);
}
