#pragma once
// The slicing values of the print page without the configuration behind it: the layer record
// a fresh install has, the fill styles' hatch values and the slicer parameters the page's
// slice request takes from the print record, the layer record and the material's print set.
// Reading the records and choosing the print set is GetSliceParam's (params/print_params.h);
// the benchmarks use these to slice on the user's road without a configuration.

#include <cstdint>
#include <span>

#include "params/print_param_record.h"
#include "toolpath/print_set.h"
#include "toolpath/slice_param.h"

// The layer parameter record of a fresh install ("Model is not solid" ticked).
LayerParamRecord LayerParamPresets();

// The values one of the layer record's six numbers may take, ascending; any other value, stored
// or sent, is replaced by the field's preset. The page offers exactly these.
struct LayerChoice {
    const char* key;  // the field's name in the page requests
    int32_t LayerParamRecord::*field;
    std::span<const int> values;
};
std::span<const LayerChoice> LayerChoices();

// One of the page's fill styles 1..8. The names are the program's own (logs, statistics); they
// do not say how full a style prints, the share does.
struct FillStyle {
    const char* name;
    int hatchMode;  // 0 the inside hatched, 1 the shells without it, 2 the outline alone
    int hatchInterval;
};
// The fill style of the number, or null outside 1..8.
const FillStyle* FindFillStyle(int fillStyle);
// All of them, fill style 1 first.
std::span<const FillStyle> FillStyles();
// The share of a part's inside that the style fills, in whole percent: the slicer keeps every
// hatchInterval-th line of a full hatch there; the shell and outline modes leave it empty.
int FillShare(const FillStyle& style);

// The print qualities by code, with the names print sets are looked up with; any other code
// is printed as "NORMAL".
struct PrintQuality {
    int code;
    const char* name;
};
std::span<const PrintQuality> PrintQualities();

// The nozzle height offset the page may set, in mm either way; the printer configuration stores
// 0 for anything beyond it.
constexpr double kNozzleCompensationLimit = 1.0;

// The stored layer thickness text as a number; 0 when it is no number.
double LayerTextValue(const char* text);
// Extra skin and support layers of thin layers.
int LayerIncrement(double thick);

// The layer record's and the print set's values in the slicer parameters, for the layer
// thickness already in `s`: skins, supports, widths, shells, base and raft.
void ApplyLayerAndPrintSet(SliceParam& s, const LayerParamRecord& layer, const VH_MAT_PRINTSET& p);

// The packed option word of the print record.
std::int32_t PrintOptionBits(const LayerParamRecord& layer, const PrintParamRecord& print);
