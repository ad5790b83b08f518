#include "common/file_operations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/temp_data_root.h"

namespace fs = std::filesystem;

namespace {

class FileOperationsTest : public ::testing::Test {
protected:
    std::wstring Path(const std::string& name) const { return (root_.path() / name).wstring(); }
    void Put(const std::string& name, const std::string& bytes = "x") const {
        fs::create_directories((root_.path() / name).parent_path());
        std::ofstream(root_.path() / name, std::ios::binary) << bytes;
    }
    bool Has(const std::string& name) const { return fs::exists(fs::symlink_status(root_.path() / name)); }
    std::string Get(const std::string& name) const {
        std::ifstream in(root_.path() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Names of the entries directly in a folder.
    std::set<std::string> Names(const std::string& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_.path() / folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    zq::test::TempDataRoot root_;
};

TEST_F(FileOperationsTest, ListsFilesAndLinksDepthFirst) {
    Put("top");
    Put("sub/inner");
    Put("sub/deeper/leaf");
    fs::create_directories(root_.path() / "empty");
    fs::create_symlink(root_.path() / "sub", root_.path() / "dirlink");
    std::vector<std::wstring> paths = {L"kept"};
    std::wstring text = L"kept\n";
    GetFilesInFolder(root_.path().wstring(), paths, text);
    const std::wstring base = root_.path().wstring();
    std::set<std::wstring> found(paths.begin() + 1, paths.end());
    EXPECT_EQ(found, (std::set<std::wstring>{base + L"/top", base + L"/sub/inner", base + L"/sub/deeper/leaf",
                                             base + L"/dirlink"}));
    EXPECT_EQ(paths.size(), 5u);
    std::wstring expectedText = L"kept\n";
    for (size_t i = 1; i < paths.size(); ++i) expectedText += paths[i] + L"\n";
    EXPECT_EQ(text, expectedText);
    // A sub-folder's files come together, right where the sub-folder was met.
    auto inner = std::find(paths.begin(), paths.end(), base + L"/sub/inner");
    auto leaf = std::find(paths.begin(), paths.end(), base + L"/sub/deeper/leaf");
    EXPECT_EQ(std::abs(static_cast<int>(inner - leaf)), 1);
}

TEST_F(FileOperationsTest, ListingAMissingFolderYieldsNothing) {
    std::vector<std::wstring> paths;
    std::wstring text;
    ::testing::internal::CaptureStderr();
    GetFilesInFolder(Path("none"), paths, text);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Open dir error..."), std::string::npos);
    EXPECT_TRUE(paths.empty());
    EXPECT_TRUE(text.empty());
}

TEST_F(FileOperationsTest, MoveReplacesAndMovesIntoFolders) {
    Put("a b'c\"$(x).txt", "new");
    Put("dest.txt", "old");
    EXPECT_EQ(MoveFiles(Path("a b'c\"$(x).txt"), Path("dest.txt")), 0);
    EXPECT_EQ(Get("dest.txt"), "new");
    EXPECT_FALSE(Has("a b'c\"$(x).txt"));
    fs::create_directories(root_.path() / "folder");
    EXPECT_EQ(MoveFiles(Path("dest.txt"), Path("folder")), 0);
    EXPECT_EQ(Get("folder/dest.txt"), "new");
    Put("tree/x/y", "deep");
    EXPECT_EQ(MoveFiles(Path("tree"), Path("moved")), 0);
    EXPECT_EQ(Get("moved/x/y"), "deep");
    EXPECT_EQ(MoveFiles(Path("none"), Path("other")), 0);
}

TEST_F(FileOperationsTest, CopyReplacesAndCopiesTrees) {
    Put("src/one", "1");
    Put("src/sub/two", "2");
    Put("dst/src/one", "old");
    EXPECT_EQ(CopyFiles(Path("src"), Path("dst")), 0);  // into the existing folder
    EXPECT_EQ(Get("dst/src/one"), "1");
    EXPECT_EQ(Get("dst/src/sub/two"), "2");
    EXPECT_EQ(Get("src/one"), "1");
    Put("q 'quoted' & more", "q");
    EXPECT_EQ(CopyFiles(Path("q 'quoted' & more"), Path("copy")), 0);
    EXPECT_EQ(Get("copy"), "q");
}

TEST_F(FileOperationsTest, DeletePathRemovesTreesAndLinksNotTheirTargets) {
    Put("tree/a/b");
    Put("target/keep");
    fs::create_symlink(root_.path() / "target", root_.path() / "link");
    EXPECT_EQ(DeletePath(Path("tree")), 0);
    EXPECT_FALSE(Has("tree"));
    EXPECT_EQ(DeletePath(Path("link")), 0);
    EXPECT_FALSE(Has("link"));
    EXPECT_TRUE(Has("target/keep"));
}

struct PatternCase {
    const char* name;
    std::string argument;  // below the root
    DeleteMode mode;
    std::set<std::string> left;
};

class DeletePatterns : public FileOperationsTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(DeletePatterns, DeletesOnlyWhatIsAskedFor) {
    for (const char* name : {"a.txt", "b.log", "noext", ".hidden.txt", "star*.txt", "q?.txt", "[ab].txt"})
        Put(std::string("f/") + name);
    fs::create_directories(root_.path() / "f/sub.dir");
    EXPECT_EQ(DeletePath(Path(GetParam().argument), GetParam().mode), 0);
    EXPECT_EQ(Names("f"), GetParam().left);
}

const std::set<std::string> kAll = {"a.txt",     "b.log",  "noext",    ".hidden.txt",
                                    "star*.txt", "q?.txt", "[ab].txt", "sub.dir"};

std::set<std::string> Without(std::initializer_list<const char*> gone) {
    std::set<std::string> left = kAll;
    for (const char* name : gone) left.erase(name);
    return left;
}

INSTANTIATE_TEST_SUITE_P(
    FileOperations, DeletePatterns,
    ::testing::Values(PatternCase{"StarDotStarKeepsFoldersAndDotFiles",
                                  "f/*.*",
                                  DeleteMode::kPattern,
                                  {"noext", ".hidden.txt", "sub.dir"}},
                      PatternCase{"ExtensionPattern", "f/*.txt", DeleteMode::kPattern,
                                  Without({"a.txt", "star*.txt", "q?.txt", "[ab].txt"})},
                      PatternCase{"MissingPathWithWildcardIsNoPatternByDefault", "f/*.txt",
                                  DeleteMode::kPathOnly, kAll},
                      PatternCase{"MissingPlainName", "f/none.txt", DeleteMode::kPattern, kAll},
                      PatternCase{"ExistingStarNameDeletesOnlyItself", "f/star*.txt", DeleteMode::kPathOnly,
                                  Without({"star*.txt"})},
                      PatternCase{"ExistingQuestionNameDeletesOnlyItself", "f/q?.txt", DeleteMode::kPattern,
                                  Without({"q?.txt"})},
                      PatternCase{"ExistingBracketNameDeletesOnlyItself", "f/[ab].txt", DeleteMode::kPathOnly,
                                  Without({"[ab].txt"})},
                      PatternCase{"PatternInMissingFolder", "none/*.*", DeleteMode::kPattern, kAll}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileOperationsTest, DeleteFolderEmptiesButKeepsTheFolderAndTheWorkingFolder) {
    Put("box/one");
    Put("box/sub/two");
    Put("box/sub/deeper/three");
    Put("outside/keep");
    fs::create_symlink(root_.path() / "outside", root_.path() / "box/link");
    const fs::path before = fs::current_path();
    ::testing::internal::CaptureStdout();
    const std::string folder = (root_.path() / "box").string();
    EXPECT_EQ(DeleteFolder(folder.c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "path_raw : " + folder + "\n");
    EXPECT_TRUE(fs::is_directory(root_.path() / "box"));
    EXPECT_TRUE(fs::is_empty(root_.path() / "box"));
    EXPECT_TRUE(Has("outside/keep"));  // links are removed, not followed
    EXPECT_EQ(fs::current_path(), before);
}

TEST_F(FileOperationsTest, DeleteFolderRefusesWhatIsNoFolder) {
    Put("file");
    EXPECT_EQ(DeleteFolder(nullptr), 0);
    ::testing::internal::CaptureStderr();
    const std::string file = (root_.path() / "file").string();
    EXPECT_EQ(DeleteFolder(file.c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "not a dir or access error\n");
    EXPECT_TRUE(Has("file"));
}

}  // namespace
