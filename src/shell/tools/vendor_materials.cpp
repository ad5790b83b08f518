#include "shell/tools/vendor_materials.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <numbers>

#include "common/hex_codecs.h"
#include "toolpath/print_set.h"

namespace {

// ---------------------------------------------------------------------------------------
// The table. Every print set is made from one row of each of the four tables below:
// filament x printer x nozzle (with each of its layer thicknesses) x quality.
// ---------------------------------------------------------------------------------------

struct Filament {
    int32_t id;  // brand 1 (Vornhelm) << 16 | material type << 8 | number, as brand ids are made
    const char* name;
    int nozzleTemp;          // degrees C with the 0.4 mm nozzle
    int firstLayerHotter;    // degrees C added for the first layer
    int bedTemp;             // degrees C
    float density;           // g/cm3
    float speeds[3];         // loop, infill, support at normal quality, mm/s
    float maxFlow;           // mm3/s the hot end melts of it; caps the speed of wide and thick paths
    float accelerations[3];  // loop, infill, support, mm/s2
    float retraction;        // mm of filament
    int supportGap;          // p10: hundredths of a layer the support is pulled up to the model
    float flow;              // extrusion factor of every path
    bool secondNozzleOnly;   // a support material: only for printers with a second nozzle
};

// Part fan speeds are the printer's own: the print set has no value for them.
constexpr Filament kFilaments[] = {
    // PLA: nozzle and bed are the middle of the 190-220 C and 50-60 C printed on PLA spools
    // and makers' data sheets; density 1.24 g/cm3 from the resin makers' data sheets (Ingeo
    // 4043D); speeds within the 30-50 mm/s of the printers' own parameter sets; flow limit
    // 12 mm3/s, typical of a V6-class hot end (slicers' generic PLA profiles use 11-15);
    // retraction 0.8 mm, the usual 0.5-1 mm of a direct-drive extruder.
    {0x010100, "PLA", 205, 5, 60, 1.24f, {40, 50, 50}, 12.0f, {1500, 3000, 3000}, 0.8f, 10, 1.0f, false},
    // PLA+ (toughened PLA): spools give 205-225 C, 5-10 C above plain PLA; bed as PLA;
    // density 1.23 g/cm3 from the same makers' sheets; a little less flow than plain PLA.
    {0x010101, "PLA+", 215, 5, 60, 1.23f, {40, 50, 50}, 11.0f, {1500, 3000, 3000}, 0.8f, 10, 1.0f, false},
    // ABS: 230-250 C nozzle and 95-110 C bed from spools and data sheets; density 1.04 g/cm3
    // (ABS resin sheets: 1.03-1.06); speeds as PLA, flow 11 mm3/s (generic ABS profiles).
    {0x010000, "ABS", 240, 5, 100, 1.04f, {40, 50, 50}, 11.0f, {1500, 3000, 3000}, 0.8f, 10, 1.0f, false},
    // PETG: 220-250 C nozzle, 70-85 C bed from spools and data sheets; density 1.27 g/cm3
    // (PETG resin sheets); slower and with less flow (generic PETG profiles: about 8 mm3/s)
    // against stringing; 1 mm retraction and an extrusion factor of 0.95, the common PETG
    // practice against blobs.
    {0x010400, "PETG", 235, 5, 80, 1.27f, {35, 45, 45}, 8.0f, {1500, 2500, 2500}, 1.0f, 10, 0.95f, false},
    // TPU 95A: 210-230 C nozzle, 40-60 C bed from spools and data sheets; density 1.21 g/cm3;
    // flexible filament is printed slowly (15-30 mm/s, generic flex profiles limit the flow to
    // 1.2-3.5 mm3/s) with gentle accelerations and a short retraction, so that it does not
    // buckle in the extruder.
    {0x010200, "TPU", 225, 5, 50, 1.21f, {20, 25, 25}, 3.5f, {1000, 1000, 1000}, 0.4f, 10, 1.0f, false},
    // PVA, the water-soluble support material of two-nozzle printers: 185-210 C nozzle and
    // 45-60 C bed from spools and data sheets; density 1.23 g/cm3; slow (flow about 4 mm3/s as
    // in generic PVA profiles); a soluble support touches the model, so it leaves no gap.
    {0x014000, "PVA", 200, 5, 60, 1.23f, {25, 30, 30}, 4.0f, {1000, 1500, 1500}, 1.0f, 100, 1.0f, true},
};

// The print-set printer codes of the printer model table (one per model family), the code
// that stands for any printer, and the printers with a second nozzle. The default printer
// record (10112, the ZQ Petit 2) is one of them. All printers take the same values: the
// maker publishes no per-model figures.
const std::vector<VendorPrinter> kPrinters = {
    {10102, "ZQ Alto", false},  {10110, "ZQ Alto 2", false},  {10113, "ZQ Alto 3", false},
    {10104, "ZQ Petit", false}, {10112, "ZQ Petit 2", false}, {10135, "ZQ Petit 3", false},
    {10105, "ZQ Crate", false}, {10114, "ZQ Crate+", false},  {10111, "Lumra", false},
    {10115, "ZQ430", true},     {10116, "R7", false},         {10117, "ZQ420", false},
    {10120, "ZQ435", false},    {10118, "ZQ460", false},      {10119, "Lumra_2", false},
    {-1, "any printer", false},
};

struct Nozzle {
    float diameter;
    std::vector<float> layers;
    int hotter;  // degrees C added to the material's nozzle temperature
};

// The 0.4 mm nozzle the printers come with and the 0.2, 0.6 and 0.8 mm nozzles commonly
// fitted in its place. Layers from a quarter to three quarters of the diameter, the usual
// printable range; larger nozzles melt more per second and are run a little hotter (the
// common 5 C per step).
const Nozzle kNozzles[] = {
    {0.2f, {0.05f, 0.1f, 0.15f}, -5},
    {0.4f, {0.1f, 0.15f, 0.2f, 0.25f, 0.3f}, 0},
    {0.6f, {0.15f, 0.2f, 0.25f, 0.3f, 0.4f}, 5},
    {0.8f, {0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 10},
};

// Path widths in nozzle diameters: 1.125 for loops and infill (0.45 mm with a 0.4 mm nozzle,
// the usual width of the common slicers), one diameter for support, which breaks off easier.
constexpr float kLoopWidth = 1.125f;
constexpr float kSupportWidth = 1.0f;

struct Quality {
    int code;
    float speed;  // factor on the normal speeds and accelerations
};

// The qualities the print page offers: normal, fine (slower for clean surfaces), fast.
constexpr Quality kQualities[] = {{0, 1.0f}, {1, 0.75f}, {2, 1.3f}};

// The filament every material is: 1.75 mm, the size of the maker's spools.
constexpr float kFilamentDiameter = 1.75f;
// The material's send-rate factor is 28.9 / d^2 sends per mm2 of path section, so one mm of
// filament is 28.9 * pi / 4 sends: the unit of the retraction length.
constexpr double kSendsPerFilamentMm = 28.9 * std::numbers::pi / 4.0;
// No path slower than this, however thick.
constexpr float kSlowestSpeed = 5.0f;
// The raft's base speed: the record's default, or half the loop speed when that is slower.
constexpr float kRaftSpeed = 15.0f;

// ---------------------------------------------------------------------------------------

float Speed(float base, const Quality& quality, const Filament& f, float layer, float width) {
    const float byFlow = f.maxFlow / (layer * width);
    return std::max(kSlowestSpeed, std::round(std::min(base * quality.speed, byFlow)));
}

VH_MAT_PRINTSET MakePrintSet(const Filament& f, int code, const Nozzle& nozzle, float layer,
                             const Quality& quality) {
    VH_MAT_PRINTSET s;
    InitPrintSet(s);
    s.p1 = code;
    s.p2 = nozzle.diameter;
    s.p3 = layer;
    s.p4 = quality.code;
    const float widths[3] = {kLoopWidth * nozzle.diameter, kLoopWidth * nozzle.diameter,
                             kSupportWidth * nozzle.diameter};
    for (int role = 0; role < 3; ++role) {
        s.p11[role] = std::round(widths[role] * 1000.0f) / 1000.0f;
        s.p12[role] = Speed(f.speeds[role], quality, f, layer, s.p11[role]);
        s.p13[role] = f.flow;
        s.p14[role] = 0;
        s.p15[role] = std::round(f.accelerations[role] * std::min(quality.speed, 1.0f));
    }
    s.p6 = f.nozzleTemp + nozzle.hotter;
    s.p7 = s.p6 + f.firstLayerHotter;
    s.p8 = f.bedTemp;
    s.p9 = static_cast<int32_t>(std::lround(f.retraction * kSendsPerFilamentMm));
    s.p10 = f.supportGap;
    s.p28 = std::min(kRaftSpeed, f.speeds[0] / 2);
    return s;
}

CPrintMaterial MakeMaterial(const Filament& f) {
    CPrintMaterial m;
    m.b1 = f.id;
    m.SetNameAndBrand(f.name, "Vornhelm");
    m.b4 = f.nozzleTemp;
    m.b5 = f.bedTemp;
    m.b7 = kFilamentDiameter;
    m.b8 = f.density;
    std::vector<VH_MAT_PRINTSET> sets;
    for (const VendorPrinter& printer : kPrinters) {
        if (f.secondNozzleOnly && !printer.secondNozzle) continue;
        for (const Nozzle& nozzle : kNozzles)
            for (const float layer : nozzle.layers)
                for (const Quality& quality : kQualities)
                    sets.push_back(MakePrintSet(f, printer.code, nozzle, layer, quality));
    }
    m.AddPrintSets(sets, nullptr);
    return m;
}

}  // namespace

const char* VendorMaterialFileVersion() {
    return "1.0";
}

const std::vector<VendorPrinter>& VendorPrinters() {
    return kPrinters;
}

std::vector<CPrintMaterial> BuildVendorMaterials() {
    std::vector<CPrintMaterial> materials;
    materials.reserve(std::size(kFilaments));
    for (const Filament& f : kFilaments) materials.push_back(MakeMaterial(f));
    return materials;
}

bool BuildVendorMaterial(const char* name, CPrintMaterial& out) {
    for (const Filament& f : kFilaments) {
        if (std::strcmp(f.name, name) != 0) continue;
        out = MakeMaterial(f);
        return true;
    }
    return false;
}

std::string VendorMaterialFileText() {
    std::string text = std::string(VendorMaterialFileVersion()) + "\n";
    for (CPrintMaterial& m : BuildVendorMaterials()) {
        std::string json;
        m.WriteJson(json);
        text += BinToHexString(json, 0) + "\n";
    }
    return text;
}

bool WriteVendorMaterialFile(const std::string& path) {
    const std::filesystem::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    const std::string text = VendorMaterialFileText();
    // Written beside and renamed, so that an interrupted build leaves no half file behind.
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(part.c_str());
        return false;
    }
    return std::rename(part.c_str(), path.c_str()) == 0;
}
