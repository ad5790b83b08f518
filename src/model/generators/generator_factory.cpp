/*
 * Maps a primitive type number to a generator, runs it once on the caller's mesh and reports its
 * default file name.
 */
#include <memory>

#include "model/generators/font_generator.h"
#include "model/generators/i_generator.h"
#include "model/generators/primitive_generators.h"

namespace {

// Each call makes a new generator, so changes to one instance's defaults never reach a later call.
// A new type needs a case here as well as its number.
std::unique_ptr<IGenerator> MakeGenerator(int type) {
    switch (type) {
        case kPrimitiveCube:
            return std::make_unique<CubeGenerator>();
        case kPrimitiveSphere:
            return std::make_unique<SphereGenerator>();
        case kPrimitiveCylinder:
            return std::make_unique<CylinderGenerator>();
        case kPrimitivePrism:
            return std::make_unique<PrismGenerator>();
        case kPrimitiveCone:
            return std::make_unique<ConeGenerator>();
        case kPrimitivePyramid:
            return std::make_unique<PyramidGenerator>();
        case kPrimitiveTorus:
            return std::make_unique<TorusGenerator>();
        case kPrimitiveTube:
            return std::make_unique<TubeGenerator>();
        case kPrimitiveRoof:
            return std::make_unique<RoofGenerator>();
        case kPrimitiveWedge:
            return std::make_unique<WedgeGenerator>();
        case kPrimitiveStar:
            return std::make_unique<StarGenerator>();
        case kPrimitiveText:
            return std::make_unique<FontGenerator>();
        default:
            return nullptr;
    }
}

}  // namespace

bool CreatePrimitiveGenerator(std::wstring& fileName, int type, const void* sizes, CSTLModel* mesh) {
    std::unique_ptr<IGenerator> generator = MakeGenerator(type);
    // Leaves before fileName or the mesh is touched, for example for type 0 or 13.
    if (!generator) return false;
    // The result is held back so that the file name is set for a refusal too.
    const bool generated = generator->Generate(sizes, mesh);
    fileName = generator->DefaultFileName();
    return generated;
}
