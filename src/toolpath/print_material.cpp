/*
 * Holds one material's fields and its list of print sets, moves them to and from JSON, and finds
 * sets by p1 (printer code), p4 (quality), p2 (nozzle) and p3 (layer), the last two within a
 * tolerance. Adding, removing and copying sets first test the caller's owner code against m1. The
 * list queries sort the list in place before walking it, which changes the order that first-match
 * lookups see. The cursor of FirstPrintSet and NextPrintSet points into this object's own list, so
 * code that replaces the list or erases the cursor's set has to reset it.
 */
#include "toolpath/print_material.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <utility>

#include "common/text_conversions.h"
#include "toolpath/material_json.h"

namespace {

constexpr size_t kNameBytes = 32;

struct JsonDeleter {
    void operator()(cJSON* node) const { cJSON_Delete(node); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

// The caller gets a loose array and must attach it to an object, whose root then frees it. Three
// values are read, so the source must hold at least three.
cJSON* FloatArray(const float* values) {
    cJSON* array = cJSON_CreateArray();
    for (int i = 0; i < 3; ++i)
        cJSON_AddItemToArray(array, cJSON_CreateNumber(static_cast<double>(values[i])));
    return array;
}

cJSON* IntArray(const int32_t* values) {
    cJSON* array = cJSON_CreateArray();
    for (int i = 0; i < 3; ++i) cJSON_AddItemToArray(array, cJSON_CreateNumber(values[i]));
    return array;
}

// A double holds int32 and float values exactly, so one helper serves both kinds of field.
void AddNumber(cJSON* object, const char* key, double value) {
    cJSON_AddNumberToObject(object, key, value);
}

// Keys and number kinds must stay in step with PrintSetFromJson: a field added on one side alone
// is lost on a round trip.
cJSON* PrintSetToJson(const VH_MAT_PRINTSET& s) {
    cJSON* o = cJSON_CreateObject();
    AddNumber(o, "p1", s.p1);
    AddNumber(o, "p2", s.p2);
    AddNumber(o, "p3", s.p3);
    AddNumber(o, "p4", s.p4);
    AddNumber(o, "p5", s.p5);
    AddNumber(o, "p6", s.p6);
    AddNumber(o, "p7", s.p7);
    AddNumber(o, "p8", s.p8);
    AddNumber(o, "p9", s.p9);
    AddNumber(o, "p10", s.p10);
    cJSON_AddItemToObject(o, "p11", FloatArray(s.p11));
    cJSON_AddItemToObject(o, "p12", FloatArray(s.p12));
    cJSON_AddItemToObject(o, "p13", FloatArray(s.p13));
    cJSON_AddItemToObject(o, "p14", IntArray(s.p14));
    cJSON_AddItemToObject(o, "p15", FloatArray(s.p15));
    AddNumber(o, "p16", s.p16);
    AddNumber(o, "p17", s.p17);
    AddNumber(o, "p18", s.p18);
    AddNumber(o, "p19", s.p19);
    AddNumber(o, "p20", s.p20);
    AddNumber(o, "p21", s.p21);
    AddNumber(o, "p22", s.p22);
    AddNumber(o, "p23", s.p23);
    AddNumber(o, "p24", s.p24);
    AddNumber(o, "p25", s.p25);
    AddNumber(o, "p26", s.p26);
    AddNumber(o, "p27", s.p27);
    AddNumber(o, "p28", s.p28);
    return o;
}

void PrintSetFromJson(const cJSON* o, VH_MAT_PRINTSET& s) {
    JsonGetInt(o, "p1", s.p1);
    JsonGetInt(o, "p4", s.p4);
    JsonGetInt(o, "p6", s.p6);
    JsonGetInt(o, "p7", s.p7);
    JsonGetInt(o, "p8", s.p8);
    JsonGetInt(o, "p9", s.p9);
    JsonGetInt(o, "p10", s.p10);
    JsonGetInt(o, "p26", s.p26);
    JsonGetFloat(o, "p2", s.p2);
    JsonGetFloat(o, "p3", s.p3);
    JsonGetFloat(o, "p5", s.p5);
    JsonGetFloat(o, "p16", s.p16);
    JsonGetFloat(o, "p17", s.p17);
    JsonGetFloat(o, "p18", s.p18);
    JsonGetFloat(o, "p19", s.p19);
    JsonGetFloat(o, "p20", s.p20);
    JsonGetFloat(o, "p21", s.p21);
    JsonGetFloat(o, "p22", s.p22);
    JsonGetFloat(o, "p23", s.p23);
    JsonGetFloat(o, "p24", s.p24);
    JsonGetFloat(o, "p25", s.p25);
    JsonGetFloat(o, "p27", s.p27);
    JsonGetFloat(o, "p28", s.p28);
    JsonGetFloatArray(o, "p11", s.p11, 3);
    JsonGetFloatArray(o, "p12", s.p12, 3);
    JsonGetFloatArray(o, "p13", s.p13, 3);
    JsonGetFloatArray(o, "p15", s.p15, 3);
    JsonGetIntArray(o, "p14", s.p14, 3);
}

// The length is capped at 32 bytes, so the read stays inside the field even when no terminator
// comes earlier.
std::string UpperFirst32(const char* text) {
    std::string out(text, strnlen(text, kNameBytes));
    return StringToUpper(out);
}

// Fixed owner codes of the maker's brands, stamped on their materials.
struct BrandEntry {
    // Compared with the whole upper-cased brand, so any letter case matches; the name field is the
    // spelling then written back.
    const char* upper;
    unsigned number;
    const char* name;
    const char* code;
};
constexpr BrandEntry kBrands[] = {
    {"VORNHELM", 1, "Vornhelm", "5A9C1E07B3D24F6A8E0B71C4D9F2A630"},
    {"LUMRA3D", 2, "Lumra3D", "0E7B4C29A1F85D36B2C9E4070A1D5F8B"},
    {"OSKERA", 3, "Oskera", "C3F1088D2E6A4B97A05D1E3C7B9F4268"},
};

// In ascending text order: the first prefix of the name gives the type.
struct TypeEntry {
    const char* prefix;
    unsigned type;
};
// None of these prefixes begins another, so at most one entry can match a name. Check this before
// adding one.
constexpr TypeEntry kTypes[] = {{"ABS", 0},  {"CARBON", 9}, {"NYLON", 6}, {"PC", 5},  {"PEEK", 7},
                                {"PETG", 4}, {"PLA", 1},    {"TPE", 3},   {"TPU", 2}, {"WOOD", 8}};

}  // namespace

// The text fields are zeroed in full before the defaults go in, because StampBrandIdentity sums
// all their bytes, including those after the terminator. The default brand is one of kBrands, so
// stamping a material whose brand was never set gives it that brand's number and owner code.
CPrintMaterial::CPrintMaterial()
    : b1(0),
      b4(210),
      nozzleTemp2(220),
      b5(50),
      b6(50),
      b9{0.0f, 0.0f, 0.0f},
      b8(1.05f),
      b7(1.7f),
      b10(1.0f),
      b11(50),
      b12(0.0f),
      b13(0.0f),
      b14(0.0f),
      m2(0) {
    std::memset(b2, 0, sizeof b2);
    std::memset(b3, 0, sizeof b3);
    std::memset(m1, 0, sizeof m1);
    std::strcpy(b2, "Undefine");
    std::strcpy(b3, "Vornhelm");
    m_cursor = group.end();
}

CPrintMaterial::CPrintMaterial(const CPrintMaterial& other) : CPrintMaterial() {
    Assign(other);
}

CPrintMaterial::~CPrintMaterial() = default;

// Delegating to the default constructor first gives the move assignment a complete object to work
// on. With noexcept, a growing std::vector moves its elements instead of copying them.
CPrintMaterial::CPrintMaterial(CPrintMaterial&& other) noexcept : CPrintMaterial() {
    *this = std::move(other);
}

CPrintMaterial& CPrintMaterial::operator=(CPrintMaterial&& other) noexcept {
    if (this != &other) {
        AssignFields(other);
        group = std::move(other.group);
        // A moved-from list is valid but its content is unspecified, so it is emptied explicitly
        // and its cursor set to the end again.
        other.group.clear();
        other.m_cursor = other.group.end();
    }
    m_cursor = group.end();
    return *this;
}

// The cursor is never copied: an iterator of the other list would not belong to this one.
// Self-assignment keeps the data but still ends a walk in progress, as any other assignment does.
CPrintMaterial& CPrintMaterial::Assign(const CPrintMaterial& other) {
    if (this == &other) {
        m_cursor = group.end();
        return *this;
    }
    AssignFields(other);
    group = other.group;
    m_cursor = group.end();
    return *this;
}

// A new field must be added here as well, or copies and moves silently keep the old value of the
// target.
void CPrintMaterial::AssignFields(const CPrintMaterial& other) {
    b1 = other.b1;
    std::memcpy(b2, other.b2, sizeof b2);
    std::memcpy(b3, other.b3, sizeof b3);
    b4 = other.b4;
    nozzleTemp2 = other.nozzleTemp2;
    b5 = other.b5;
    b6 = other.b6;
    std::memcpy(b9, other.b9, sizeof b9);
    b8 = other.b8;
    b7 = other.b7;
    b10 = other.b10;
    b11 = other.b11;
    b12 = other.b12;
    b13 = other.b13;
    b14 = other.b14;
    std::memcpy(m1, other.m1, sizeof m1);
    m2 = other.m2;
}

// Reading works on top of the present state: sets already in the group stay and are merged with
// those read. A missing group array gives false after the other fields have been taken over, so a
// false result does not mean the material is unchanged.
bool CPrintMaterial::ReadJson(const std::string& text) {
    JsonPtr root(cJSON_Parse(text.c_str()));
    if (!root) return false;
    const cJSON* o = root.get();

    std::string owner;
    if (JsonGetText(o, "m1", owner)) CopyTextField(m1, sizeof m1, owner);
    JsonGetInt(o, "m2", m2);
    JsonGetInt(o, "b1", b1);
    std::string name, brand;
    const bool hasName = JsonGetText(o, "b2", name);
    const bool hasBrand = JsonGetText(o, "b3", brand);
    // Name and brand are replaced as a pair; with one of them absent, both keep their earlier
    // values and the result is false.
    if (hasName && hasBrand) SetNameAndBrand(name.c_str(), brand.c_str());
    JsonGetInt(o, "b4", b4);
    JsonGetInt(o, "b5", b5);
    JsonGetInt(o, "b6", b6);
    JsonGetInt(o, "b11", b11);
    JsonGetFloat(o, "b7", b7);
    JsonGetFloat(o, "b8", b8);
    JsonGetFloat(o, "b10", b10);
    JsonGetFloat(o, "b12", b12);
    JsonGetFloat(o, "b13", b13);
    JsonGetFloat(o, "b14", b14);
    JsonGetFloatArray(o, "b9", b9, 3);

    const cJSON* sets = cJSON_GetObjectItem(o, "group");
    if (sets == nullptr || !cJSON_IsArray(sets)) return false;
    std::vector<VH_MAT_PRINTSET> read;
    read.reserve(static_cast<size_t>(cJSON_GetArraySize(sets)));
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, sets) {
        VH_MAT_PRINTSET& s = read.emplace_back();
        InitPrintSet(s);
        PrintSetFromJson(element, s);
    }
    // The material's own code is presented, so the owner test passes; m1 must therefore be read
    // before this point. Entries that match each other collapse into one, the later one taking the
    // earlier one's place.
    AddPrintSets(read, m1);
    return hasName && hasBrand;
}

// Writing is not read-only: PrepareForSave overwrites derived fields, and any walk with the cursor
// ends. The result is 0 even when printing fails; the text is then empty.
int CPrintMaterial::WriteJson(std::string& out) {
    PrepareForSave();
    JsonPtr root(cJSON_CreateObject());
    cJSON* o = root.get();
    cJSON_AddStringToObject(o, "m1", m1);
    AddNumber(o, "m2", m2);
    AddNumber(o, "b1", b1);
    cJSON_AddStringToObject(o, "b2", b2);
    cJSON_AddStringToObject(o, "b3", b3);
    AddNumber(o, "b4", b4);
    AddNumber(o, "b5", b5);
    AddNumber(o, "b6", b6);
    AddNumber(o, "b7", b7);
    AddNumber(o, "b8", b8);
    cJSON_AddItemToObject(o, "b9", FloatArray(b9));
    AddNumber(o, "b10", b10);
    AddNumber(o, "b11", b11);
    AddNumber(o, "b12", b12);
    AddNumber(o, "b13", b13);
    AddNumber(o, "b14", b14);
    cJSON* sets = cJSON_AddArrayToObject(o, "group");
    for (const VH_MAT_PRINTSET& s : group) cJSON_AddItemToArray(sets, PrintSetToJson(s));
    m_cursor = group.end();

    char* printed = cJSON_PrintUnformatted(o);
    out = printed != nullptr ? printed : "";
    cJSON_free(printed);
    return 0;
}

// Derived fields are recomputed from b4, b5, b7 and each set's p2, p3 and p11, so values set by
// hand in b6, b10, b11, nozzleTemp2, p5, p17, p23, p24 or p25 do not survive a save.
void CPrintMaterial::PrepareForSave() {
    const float square = b7 * b7;
    // With b7 at 1.7 the square is 2.89 and the factor comes to about 10. It must be ready before
    // the loop, which uses it for p5.
    b10 = static_cast<float>(28.9 / static_cast<double>(square));
    b6 = b5;
    b11 = 100;
    nozzleTemp2 = b4;
    for (VH_MAT_PRINTSET& s : group) {
        // Rounds a non-negative p3 to hundredths: 0.126 becomes 0.131, then 13.1, is cut to 13 and
        // gives 0.13. p5 is computed from the rounded value.
        s.p3 = static_cast<float>(std::trunc((static_cast<double>(s.p3) + 0.005) * 100.0)) / 100.0f;
        s.p5 = s.p3 * b10 * s.p11[0];
        s.p17 = 150.0f;
        // For p2 = 0.4 this gives p23 = 0.25, p24 = 0.63 and p25 = 0.25 * 0.63 * 7, about 1.10.
        s.p23 = static_cast<float>(static_cast<double>(s.p2) * 0.5 + 0.05);
        s.p24 = static_cast<float>(static_cast<double>(s.p2) * 1.2 + 0.15);
        s.p25 = s.p23 * s.p24 * 7.0f;
        // Raises values below 1000 to 1000; the negated test also catches NaN.
        for (float& a : s.p15)
            if (!(a > 1000.0f)) a = 1000.0f;
    }
}

int CPrintMaterial::SetNameAndBrand(const char* name, const char* brand) {
    CopyTextField(b2, sizeof b2, kNameBytes, name != nullptr ? name : "");
    CopyTextField(b3, sizeof b3, kNameBytes, brand != nullptr ? brand : "");
    return 0;
}

// An empty m1 accepts any caller, even one with a null code; otherwise the comparison is exact,
// including letter case.
bool CPrintMaterial::OwnerAccepted(const char* owner) const {
    if (m1[0] == '\0') return true;
    return owner != nullptr && std::strcmp(owner, m1) == 0;
}

// A match is overwritten where it stands, keeping its place in the list. The returned pointer
// stays valid while other sets are added, removed or sorted, since list nodes do not move; null
// means the owner was refused.
VH_MAT_PRINTSET* CPrintMaterial::AddPrintSet(const VH_MAT_PRINTSET& set, const char* owner) {
    if (!OwnerAccepted(owner)) return nullptr;
    if (VH_MAT_PRINTSET* existing = MatchPrintSet(set.p1, set.p4, set.p2, set.p3)) {
        *existing = set;
        return existing;
    }
    group.push_back(set);
    return &group.back();
}

int CPrintMaterial::AddPrintSets(const std::vector<VH_MAT_PRINTSET>& sets, const char* owner) {
    if (!OwnerAccepted(owner)) return 0;
    // The sets of each code, and of each code and quality, in list order: the first match
    // among them is the first in the list. A set with its quality, nozzle and layer given can
    // only match one of its own quality.
    using Index = std::vector<VH_MAT_PRINTSET*>;
    // The casts to unsigned keep a negative quality from spreading its sign bits over the code:
    // code 5 with quality -1 gives 0x00000005FFFFFFFF.
    auto qualityKey = [](int32_t code, int32_t quality) {
        return static_cast<uint64_t>(static_cast<uint32_t>(code)) << 32 | static_cast<uint32_t>(quality);
    };
    std::unordered_map<int32_t, Index> byCode;
    std::unordered_map<uint64_t, Index> byQuality;
    auto indexQualities = [&] {
        byQuality.clear();
        for (VH_MAT_PRINTSET& s : group) byQuality[qualityKey(s.p1, s.p4)].push_back(&s);
    };
    for (VH_MAT_PRINTSET& s : group) byCode[s.p1].push_back(&s);
    indexQualities();
    // A set replaced through a lookup without quality may change its quality.
    bool qualitiesStale = false;
    for (const VH_MAT_PRINTSET& set : sets) {
        // With any of the three negative, Matches may accept a set of another quality, so the
        // search has to cover the whole code.
        const bool full = set.p4 >= 0 && !(set.p2 < 0) && !(set.p3 < 0);
        if (full && qualitiesStale) {
            indexQualities();
            qualitiesStale = false;
        }
        const Index& candidates = full ? byQuality[qualityKey(set.p1, set.p4)] : byCode[set.p1];
        const auto existing = std::find_if(
            candidates.begin(), candidates.end(),
            [&set](const VH_MAT_PRINTSET* s) { return Matches(*s, set.p1, set.p4, set.p2, set.p3); });
        if (existing != candidates.end()) {
            // For example, a set with p4 = -1 may replace one with p4 = 2, which is still filed
            // under quality 2. The index is rebuilt only when a full set next needs it. byCode
            // cannot go stale this way, as a match always has the same p1.
            if ((*existing)->p4 != set.p4) qualitiesStale = true;
            **existing = set;
        } else {
            // The indexes hold pointers to list nodes, which push_back leaves in place; a vector
            // here would break them. While byQuality is stale the new set is left out, since the
            // rebuild goes through the whole list.
            group.push_back(set);
            byCode[set.p1].push_back(&group.back());
            if (!qualitiesStale) byQuality[qualityKey(set.p1, set.p4)].push_back(&group.back());
        }
    }
    return static_cast<int>(sets.size());
}

// The tests run as a chain, not independently: with a negative nozzle, the layer and quality are
// not looked at, and with a negative layer the quality is not. Code 5, quality 2, nozzle -1 thus
// matches the first set of code 5 of any quality.
bool CPrintMaterial::Matches(const VH_MAT_PRINTSET& s, int code, int quality, float nozzle, float layer) {
    if (s.p1 != code) return false;
    if (nozzle < 0) return true;
    if (!WithinTolerance(s.p2, nozzle, kNozzleTolerance)) return false;
    if (layer < 0) return true;
    if (!WithinTolerance(s.p3, layer, kLayerTolerance)) return false;
    return quality < 0 || s.p4 == quality;
}

VH_MAT_PRINTSET* CPrintMaterial::MatchPrintSet(int code, int quality, float nozzle, float layer) {
    for (VH_MAT_PRINTSET& s : group)
        if (Matches(s, code, quality, nozzle, layer)) return &s;
    return nullptr;
}

// The requested quality outranks the printer: a set under -1 with that quality is taken before the
// printer's own set of quality 0. Null when all four tries fail.
VH_MAT_PRINTSET* CPrintMaterial::FindPrintSet(int modelCode, int quality, float nozzle, float layer) {
    const int code = ResolvePrinterCode(modelCode);
    const int tries[4][2] = {{code, quality}, {-1, quality}, {code, 0}, {-1, 0}};
    for (const auto& t : tries)
        if (VH_MAT_PRINTSET* s = MatchPrintSet(t[0], t[1], nozzle, layer)) return s;
    return nullptr;
}

// Gives -1, the code of the fallback sets, when the list has none for the printer's family. That
// does not promise that sets under -1 exist.
int CPrintMaterial::ResolvePrinterCode(int modelCode) const {
    const int code = PrinterCodeFamily(modelCode);
    return HasPrintSetsFor(code) ? code : -1;
}

// Unlike in Matches, a negative argument drops just its own test and the others still apply, so
// code 5, quality 2, nozzle -1 takes in only the sets of quality 2.
bool CPrintMaterial::Counted(const VH_MAT_PRINTSET& s, int code, int quality, float nozzle,
                             float layer) const {
    if (s.p1 != code) return false;
    if (nozzle >= 0 && !WithinTolerance(s.p2, nozzle, kNozzleTolerance)) return false;
    if (layer >= 0 && !WithinTolerance(s.p3, layer, kLayerTolerance)) return false;
    return quality < 0 || s.p4 == quality;
}

int CPrintMaterial::CountPrintSets(int code, int quality, float nozzle, float layer) const {
    int count = 0;
    for (const VH_MAT_PRINTSET& s : group)
        if (Counted(s, code, quality, nozzle, layer)) ++count;
    return count;
}

// Negative quality, nozzle and layer together remove all sets of the code. Pointers to removed
// sets become invalid.
int CPrintMaterial::RemovePrintSets(int code, int quality, const char* owner, float nozzle, float layer) {
    if (!OwnerAccepted(owner)) return 0;
    int removed = 0;
    for (auto it = group.begin(); it != group.end();) {
        if (Counted(*it, code, quality, nozzle, layer)) {
            // Erasing the set under the cursor would leave it dangling; moved to the end, it makes
            // the next NextPrintSet return null.
            if (it == m_cursor) m_cursor = group.end();
            it = group.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

// Refusal gives -1 here, so that it differs from 0, nothing to copy. The nozzle is always
// compared; a negative one is no wildcard. The result counts the sets found, whether their copies
// were appended or replaced others.
int CPrintMaterial::CopyPrintSets(int sourceCode, int targetCode, const char* owner, float nozzle) {
    if (!OwnerAccepted(owner)) return -1;
    std::vector<VH_MAT_PRINTSET> collected;
    for (const VH_MAT_PRINTSET& s : group)
        if (s.p1 == sourceCode && WithinTolerance(s.p2, nozzle, kNozzleTolerance)) collected.push_back(s);
    // The sets are collected first because AddPrintSet changes the list that is being searched.
    for (VH_MAT_PRINTSET copy : collected) {
        copy.p1 = targetCode;
        AddPrintSet(copy, owner);
    }
    return static_cast<int>(collected.size());
}

bool CPrintMaterial::HasPrintSetsFor(int code) const {
    for (const VH_MAT_PRINTSET& s : group)
        if (s.p1 == code) return true;
    return false;
}

// Sorting relinks the nodes, so pointers and the cursor stay valid, but a walk in progress goes on
// from its set's new position.
void CPrintMaterial::SortPrintSets() {
    group.sort(PrintSetLess);
}

namespace {

// Visits the print sets of `code` in list order (the list is sorted), skipping those below
// each given window and stopping at the first above it.
template <class Visit>
void WalkWindows(const std::list<VH_MAT_PRINTSET>& sets, int code, const float* nozzle, const float* layer,
                 Visit visit) {
    // Stopping early relies on PrintSetLess ordering by code, then nozzle, then layer; with
    // another order, matching sets after the break would be missed.
    for (const VH_MAT_PRINTSET& s : sets) {
        if (s.p1 < code) continue;
        if (s.p1 > code) break;
        if (nozzle != nullptr) {
            const int side = ToleranceSide(s.p2, *nozzle, kNozzleTolerance);
            if (side < 0) continue;
            if (side > 0) break;
        }
        if (layer != nullptr) {
            // The quality list takes the layer window as wide as the nozzle's.
            const int side = ToleranceSide(s.p3, *layer, kNozzleTolerance);
            if (side < 0) continue;
            if (side > 0) break;
        }
        visit(s);
    }
}

}  // namespace

// Each value is compared with the last one in the output, which works because the sort puts close
// values side by side. A vector that is not empty on entry has its last value take part, so pass
// an empty one for a full list.
void CPrintMaterial::GetNozzleDiameters(int modelCode, std::vector<float>& out) {
    SortPrintSets();
    WalkWindows(group, ResolvePrinterCode(modelCode), nullptr, nullptr, [&out](const VH_MAT_PRINTSET& s) {
        if (out.empty() || static_cast<double>(s.p2 - out.back()) > kNozzleTolerance) out.push_back(s.p2);
    });
}

void CPrintMaterial::GetLayerThicknesses(int modelCode, std::vector<float>& out, float nozzle) {
    SortPrintSets();
    WalkWindows(group, ResolvePrinterCode(modelCode), &nozzle, nullptr, [&out](const VH_MAT_PRINTSET& s) {
        if (out.empty() || static_cast<double>(s.p3 - out.back()) > kLayerTolerance) out.push_back(s.p3);
    });
}

void CPrintMaterial::GetQualities(int modelCode, std::vector<int>& out, float nozzle, float layer) {
    SortPrintSets();
    WalkWindows(group, ResolvePrinterCode(modelCode), &nozzle, &layer, [&out](const VH_MAT_PRINTSET& s) {
        if (out.empty() || s.p4 != out.back()) out.push_back(s.p4);
    });
}

VH_MAT_PRINTSET* CPrintMaterial::FirstPrintSet() {
    m_cursor = group.begin();
    return m_cursor == group.end() ? nullptr : &*m_cursor;
}

// Returns null at the end without moving further, so repeated calls are harmless, as is a call
// before FirstPrintSet. A set appended during a walk is still reached if the cursor has not run
// off the end.
VH_MAT_PRINTSET* CPrintMaterial::NextPrintSet() {
    if (m_cursor == group.end()) return nullptr;
    ++m_cursor;
    return m_cursor == group.end() ? nullptr : &*m_cursor;
}

// Builds the id from four bytes: top, brand, type and a random low byte. It reseeds the global
// rand() generator, which affects other users of it, and for a listed brand it also rewrites b3
// and m1, after which changes to the sets need that owner code.
int CPrintMaterial::StampBrandIdentity() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const int r0 = std::rand();
    int s1 = std::rand() % 1073741823;
    int s2 = std::rand() % 1073741823;
    // The sums cover all 34 bytes of each field and add at most a few thousand to a value below
    // 2^30, so the int cannot overflow. They are taken before b3 may be respelled below.
    for (size_t i = 0; i < sizeof b2; ++i) s1 += static_cast<signed char>(b2[i]);
    for (size_t i = 0; i < sizeof b3; ++i) s2 += static_cast<signed char>(b3[i]);

    uint32_t top = static_cast<uint32_t>(r0 % 128 + 1);
    std::srand(static_cast<unsigned>(s1));
    const int t = std::rand() % 192;
    std::srand(static_cast<unsigned>(s2));
    const int low = std::rand();

    const std::string name = UpperFirst32(b2);
    const std::string brand = UpperFirst32(b3);

    // An unlisted brand keeps 255 here and a random top byte from 1 to 128; a listed one gets its
    // number and a zero top byte, so its id is never negative.
    uint32_t brandByte = 255;
    for (const BrandEntry& entry : kBrands) {
        if (brand != entry.upper) continue;
        brandByte = entry.number;
        CopyTextField(b3, sizeof b3, kNameBytes, entry.name);
        CopyTextField(m1, sizeof m1, entry.code);
        top = 0;
        break;
    }

    // An unlisted type lands in 64 to 255, clear of the numbers in kTypes. A name such as "PLA+
    // Red" matches the prefix PLA and gets 1.
    uint32_t typeByte = 64 + static_cast<uint32_t>(t);
    for (const TypeEntry& entry : kTypes) {
        if (name.compare(0, std::strlen(entry.prefix), entry.prefix) == 0) {
            typeByte = entry.type;
            break;
        }
    }

    // top reaches 128, so the id is built unsigned and may come out negative.
    const uint32_t id = (top << 24) + (brandByte << 16) + (typeByte << 8) + static_cast<uint32_t>(low % 256);
    // Brand 1, type 1 and a low byte of 42 give 65536 + 256 + 42 = 65834. For an unlisted brand
    // with top at 128 the highest bit is set and the id turns negative.
    b1 = static_cast<int32_t>(id);
    return b1;
}
