// What libglyptor exports: its public classes and records, and nothing of its internals,
// private helpers included. Symbols are looked up in the library itself, so a copy that
// the test program defines (sanitizer builds emit type data of their own) does not count.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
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
    void* library = dlopen("libglyptor.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << dlerror();
    const SymbolCase& c = GetParam();
    void* symbol = dlsym(library, c.name);
    bool defined = false;
    Dl_info where{};
    if (symbol != nullptr && dladdr(symbol, &where) != 0 && where.dli_fname != nullptr) {
        defined = std::strstr(where.dli_fname, "libglyptor.so") != nullptr;
    }
    EXPECT_EQ(defined, c.exported) << (where.dli_fname != nullptr ? where.dli_fname : "not found");
    dlclose(library);
}

INSTANTIATE_TEST_SUITE_P(
    Library, ExportedSymbol,
    testing::Values(
        SymbolCase{"_ZN13CImageProcess10PreprocessEv", true}, SymbolCase{"_ZN18CBasicImageProcessC1Ev", true},
        SymbolCase{"_ZN16CaculatePathsizeC1Ev", true}, SymbolCase{"_ZTI13CImageProcess", true},
        // The callback interface is all pure virtual: its type data belongs to the
        // callers that implement it, so it reaches the library through the
        // operations that take it.
        SymbolCase{"_ZN13CImageProcess9OpenImageEPKcPKwiRSt6vectorI7SurfaceSaIS5_EEP16IVSufaceDelegateddddd",
                   true},
        SymbolCase{"_ZTV13CImageProcess", true},
        // The engine's shape processor, whose parameters the application sets.
        SymbolCase{"_ZTI12shapeProcess", true}, SymbolCase{"_ZN13CImageProcess14ReleasePictureEv", false},
        SymbolCase{"_ZN13CImageProcess15RestoreSnapshotERK10BackMatrix", false},
        SymbolCase{"_ZN13CImageProcess14CommitShapeCutEP9_IplImagei", false},
        SymbolCase{"_ZN12GrayAgorithm11GrayProcessEP9_IplImageb", false},
        SymbolCase{"_ZN7CvxTextC1EPKc", false},
        SymbolCase{"_ZN3cdt24ConstrainedTriangulation11TriangulateEv", false},
        SymbolCase{"_ZN21GraphicBasicAlgorithm20CaculateVectorNormalEPKdS1_S1_Pd", false}));

}  // namespace
