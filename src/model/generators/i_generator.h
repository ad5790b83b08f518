#pragma once
// IGenerator: one kind of primitive solid built into a CSTLModel from a few sizes, in
// millimetres in the solid's own frame (the scene places it on the plate afterwards).
// Every triangle goes through CSTLModel::AddFacet, outward-facing.

#include <string>

class CSTLModel;

class IGenerator {
public:
    virtual ~IGenerator() = default;
    // `sizes` is the type's float array (a wide text for the text solid), or null for the
    // generator's defaults. Refused sizes give false with the mesh untouched; otherwise the
    // mesh is emptied and filled.
    virtual bool Generate(const void* sizes, CSTLModel* mesh) = 0;
    virtual std::wstring DefaultFileName() = 0;
};

// Primitive type numbers.
inline constexpr int kPrimitiveCube = 1;
inline constexpr int kPrimitiveSphere = 2;
inline constexpr int kPrimitiveCylinder = 3;
inline constexpr int kPrimitivePrism = 4;
inline constexpr int kPrimitiveCone = 5;
inline constexpr int kPrimitivePyramid = 6;
inline constexpr int kPrimitiveTorus = 7;
inline constexpr int kPrimitiveTube = 8;
inline constexpr int kPrimitiveRoof = 9;
inline constexpr int kPrimitiveWedge = 10;
inline constexpr int kPrimitiveStar = 11;
inline constexpr int kPrimitiveText = 12;

// Builds the primitive of `type` (1..12) with `sizes` into the mesh and stores the
// generator's file name (also when the sizes are refused). Other types: false, nothing
// changed.
bool CreatePrimitiveGenerator(std::wstring& fileName, int type, const void* sizes, CSTLModel* mesh);
