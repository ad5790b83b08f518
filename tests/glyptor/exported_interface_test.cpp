// What libglyptor exports: its public classes and records, and nothing of its internals,
// private helpers included.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "glyptor/basic_image_process.h"
#include "glyptor/caculate_pathsize.h"
#include "glyptor/image_process.h"

namespace {

struct SymbolCase {
    const char* name;  // mangled
    bool exported;
};

void PrintTo(const SymbolCase& c, std::ostream* os) {
    *os << c.name << (c.exported ? " exported" : " hidden");
}

class ExportedSymbol : public testing::TestWithParam<SymbolCase> {};

TEST_P(ExportedSymbol, IsVisibleOnlyWhenPartOfTheInterface) {
    // Keeps the library loaded and linked into this binary.
    CImageProcess engine;
    CBasicImageProcess basic;
    CaculatePathsize paths;
    const SymbolCase& c = GetParam();
    EXPECT_EQ(dlsym(RTLD_DEFAULT, c.name) != nullptr, c.exported);
}

INSTANTIATE_TEST_SUITE_P(
    Library, ExportedSymbol,
    testing::Values(SymbolCase{"_ZN13CImageProcess10PreprocessEv", true},
                    SymbolCase{"_ZN18CBasicImageProcessC1Ev", true},
                    SymbolCase{"_ZN16CaculatePathsizeC1Ev", true}, SymbolCase{"_ZTI16IVSufaceDelegate", true},
                    SymbolCase{"_ZTV13CImageProcess", true},
                    SymbolCase{"_ZN13CImageProcess14ReleasePictureEv", false},
                    SymbolCase{"_ZN13CImageProcess15RestoreSnapshotERK10BackMatrix", false},
                    SymbolCase{"_ZN13CImageProcess14CommitShapeCutEP9_IplImagei", false},
                    SymbolCase{"_ZN12GrayAgorithm11GrayProcessEP9_IplImageb", false},
                    SymbolCase{"_ZN7CvxTextC1EPKc", false},
                    SymbolCase{"_ZN3cdt24ConstrainedTriangulation11TriangulateEv", false},
                    SymbolCase{"_ZN21GraphicBasicAlgorithm20CaculateVectorNormalEPKdS1_S1_Pd", false}));

}  // namespace
