#pragma once
// One filament material: identity, name and brand, temperatures, material factors and its
// print sets. Materials are lines of the material files (one compact JSON object each);
// the slicer parameter assembly takes the print set that matches the user's choice.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "toolpath/print_set.h"

class CPrintMaterial {
public:
    CPrintMaterial();
    CPrintMaterial(const CPrintMaterial& other);
    CPrintMaterial& operator=(const CPrintMaterial& other) { return Assign(other); }
    // Takes the other's print sets over (it keeps none); lists of materials grow without
    // copying hundreds of sets each.
    CPrintMaterial(CPrintMaterial&& other) noexcept;
    CPrintMaterial& operator=(CPrintMaterial&& other) noexcept;
    virtual ~CPrintMaterial();

    CPrintMaterial& Assign(const CPrintMaterial& other);

    // True when the object had "b2", "b3" and a "group" array.
    bool ReadJson(const std::string& text);
    // Applies PrepareForSave first; 0.
    int WriteJson(std::string& out);
    void PrepareForSave();

    int SetNameAndBrand(const char* name, const char* brand);

    // `owner` may be null (absent). A material with an owner code accepts changes of its
    // print sets only from a caller presenting the same code.
    VH_MAT_PRINTSET* AddPrintSet(const VH_MAT_PRINTSET& set, const char* owner);
    // AddPrintSet for each set in order, with the same result; a material file holds hundreds
    // of sets per material, so each one is matched only among those of its printer code.
    // The number of sets added or replaced (0 when the owner is refused).
    int AddPrintSets(const std::vector<VH_MAT_PRINTSET>& sets, const char* owner);
    VH_MAT_PRINTSET* MatchPrintSet(int code, int quality, float nozzle, float layer);
    VH_MAT_PRINTSET* FindPrintSet(int modelCode, int quality, float nozzle, float layer);
    int ResolvePrinterCode(int modelCode) const;
    int CountPrintSets(int code, int quality, float nozzle, float layer) const;
    int RemovePrintSets(int code, int quality, const char* owner, float nozzle, float layer);
    int CopyPrintSets(int sourceCode, int targetCode, const char* owner, float nozzle);
    bool HasPrintSetsFor(int code) const;
    void SortPrintSets();

    // The list queries sort the print sets and append to `out`.
    void GetNozzleDiameters(int modelCode, std::vector<float>& out);
    void GetLayerThicknesses(int modelCode, std::vector<float>& out, float nozzle);
    void GetQualities(int modelCode, std::vector<int>& out, float nozzle, float layer);

    VH_MAT_PRINTSET* FirstPrintSet();
    VH_MAT_PRINTSET* NextPrintSet();

    int StampBrandIdentity();

    int32_t b1;   // material id
    char b2[34];  // name; at most 32 bytes, the last two always zero
    char b3[34];  // brand, likewise
    int32_t b4;   // nozzle temperature
    int32_t nozzleTemp2;
    int32_t b5;  // platform temperature
    int32_t b6;
    float b9[3];
    float b8;   // density
    float b7;   // from which b10 is derived
    float b10;  // send-rate factor
    int32_t b11;
    float b12;
    float b13;
    float b14;
    char m1[33];  // owner code
    int32_t m2;
    std::list<VH_MAT_PRINTSET> group;

private:
    // Every field but the print sets and the cursor.
    void AssignFields(const CPrintMaterial& other);
    bool OwnerAccepted(const char* owner) const;
    // The test of MatchPrintSet: a negative nozzle or layer ends it there.
    static bool Matches(const VH_MAT_PRINTSET& s, int code, int quality, float nozzle, float layer);
    bool Counted(const VH_MAT_PRINTSET& s, int code, int quality, float nozzle, float layer) const;

    std::list<VH_MAT_PRINTSET>::iterator m_cursor;
};
