#pragma once
// The print set: the slicing and printing values of one material for one printer code,
// nozzle diameter, layer thickness and quality. Its 38 words are copied as one block and
// carried in the material files under the keys p1..p28.
//
// Tolerances: nozzle diameters within 0.01 mm and layer thicknesses within 0.001 mm count
// as equal; the difference is taken in single precision and compared in double precision.

#include <cstdint>
#include <map>

struct VH_MAT_PRINTSET {
    int32_t p1;      // printer code; -1 = any printer
    float p2;        // nozzle diameter, mm
    float p3;        // layer thickness, mm
    int32_t p4;      // quality: 0 normal, 1 fine, 2 fast, 3 turbo
    float p5;        // basic send rate
    float p11[3];    // path widths: loop, hatch, support
    float p12[3];    // speeds: scan, infill, support
    float p13[3];    // send rates: loop, infill, support
    int32_t p6;      // carried
    int32_t p7;      // carried
    int32_t p8;      // carried
    int32_t p14[3];  // carried
    int32_t p9;      // material withdraw length
    int32_t p10;     // adhesion, hundredths
    float p15[3];    // accelerations: scan, infill, support
    float p16;       // overlap
    float p17;       // joggle speed
    float p18;
    float p19;
    float p20;  // part-support hatch scale
    float p21;
    float p22;
    float p23;  // raft layer thickness
    float p24;  // raft path width
    float p25;
    float p28;    // carried; stored before p26 and p27
    int32_t p26;  // offset time
    float p27;    // tolerance compensation
};
static_assert(sizeof(VH_MAT_PRINTSET) == 152, "a print set is 38 words");

// The defaults every new print set starts from.
void InitPrintSet(VH_MAT_PRINTSET& set);

// Order by printer code, then nozzle diameter, layer thickness (with their tolerances) and
// quality.
bool PrintSetLess(const VH_MAT_PRINTSET& a, const VH_MAT_PRINTSET& b);

// True when |a - b| (taken in single precision) is below the tolerance.
bool WithinTolerance(float a, float b, double tolerance);
// -1 when a lies below b by more than the tolerance, 1 when above, else 0.
int ToleranceSide(float a, float b, double tolerance);

inline constexpr double kNozzleTolerance = 0.01;
inline constexpr double kLayerTolerance = 0.001;

// Printer model code -> the printer code under which material files keep its print sets.
const std::map<int, int>& PrinterCodeFamilyMap();
// The family code of a model code; a code that is no key stands for itself.
int PrinterCodeFamily(int modelCode);
