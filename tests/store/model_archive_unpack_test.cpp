// Downloaded sub-model archives: unpacked aside, checked whole, moved in; hostile archives
// (other models' files, the list file, links, bombs, failed writes) change nothing. The
// list file's rewrite survives every kind of failed write.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "platform/replace_file.h"
#include "store/store_ctrl.h"
#include "store/store_test_env.h"
#include "support/file_text.h"
#include "support/rewrite_faults.h"
#include "support/temp_data_root.h"
#include "support/zip_writer.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders and replaces any earlier content. The stream closes within the
// statement, so a Snapshot taken next sees the bytes.
void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every entry below a folder: files with their bytes, folders and links by kind.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> all;
    std::error_code ec;
    // The error_code forms keep a missing folder from throwing: the map is then just empty. An
    // error on the way ends the walk.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().lexically_relative(folder).string();
        // Links are tested first because is_directory follows them and would report a link to a
        // folder as a folder. The iterator does not descend into linked folders by default, so
        // nothing outside is recorded.
        if (it->is_symlink())
            all[name] = "link";
        else if (it->is_directory())
            all[name] = "folder";
        else
            all[name] = ReadFileText(it->path());
    }
    return all;
}

// Each test unpacks into a model folder that already has content, as sub-model 3 of model 12.
// m_root is a plain member, so it exists before SetUp runs and outlives TearDown.
class ModelArchiveUnpack : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStoreState();
        m_folder = WStringToString(GetUserModelFolderPath());
        // What the folder holds already: the list file, another model, an earlier download of
        // this sub-model and a transfer under way.
        Put(m_folder / "model.info", R"([{"moid":"99","subid":"1"}])"
                                     "\n");
        Put(m_folder / "99_1.stl", "solid other model");
        Put(m_folder / "12_3.stl", "solid earlier download");
        Put(m_folder / "tmp_99_2", "half a transfer");
        // Taken last, after all the files are in place, because ExpectUntouched compares the
        // folder with exactly this state.
        m_before = Snapshot(m_folder);
    }
    // Takes out a fault hook a test may have set, so that the writes of later tests are not
    // disturbed by it.
    void TearDown() override {
        SetReplaceFileFault(nullptr);
        ResetStoreState();
    }
    int Unpack(const std::vector<ZipEntry>& entries) {
        const fs::path archive = m_root.path() / "download.zip";
        WriteZipArchive(archive, entries);
        return Unpack(archive);
    }
    // The ids are fixed here and do not come from the archive's name. The result is 0 for success
    // and -3604 for each refusal tested below.
    int Unpack(const fs::path& archive) {
        return StoreCtrl::UnpackModelArchive(StringToWString(archive.string()),
                                             StringToWString(m_folder.string()), "12", "3");
    }
    // Refused whole: the folder exactly as before and no unpack folder left beside it.
    void ExpectUntouched() {
        EXPECT_EQ(Snapshot(m_folder), m_before);
        EXPECT_EQ(CountTemporaries(m_folder.parent_path()), 0);
    }

    TempDataRoot m_root;
    fs::path m_folder;
    // Also the source of the expected bytes for files that must survive a successful unpack.
    std::map<std::string, std::string> m_before;
};

TEST_F(ModelArchiveUnpack, OwnFilesReplaceTheEarlierDownloadAndNothingElse) {
    // The model file is renamed after its sub-model, part.stl to 12_3.stl, and 12_3.png already
    // has the right name. "noise_12_3.bin" holds the ids but does not begin with them, so it goes
    // into the folder 12_3 with the textures.
    ASSERT_EQ(Unpack({{"part.stl", "solid new"},
                      {"noise_12_3.bin", "n"},
                      {"textures/a.png", "png"},
                      {"12_3.png", "picture"}}),
              0);
    EXPECT_EQ(ReadFileText(m_folder / "12_3.stl"), "solid new");
    EXPECT_FALSE(fs::exists(m_folder / "part.stl"));
    // Members that are not the sub-model's own files live in its own folder.
    EXPECT_EQ(ReadFileText(m_folder / "12_3" / "textures" / "a.png"), "png");
    EXPECT_EQ(ReadFileText(m_folder / "12_3" / "noise_12_3.bin"), "n");
    EXPECT_FALSE(fs::exists(m_folder / "textures"));
    EXPECT_FALSE(fs::exists(m_folder / "noise_12_3.bin"));
    EXPECT_EQ(ReadFileText(m_folder / "12_3.png"), "picture");
    for (const char* kept : {"model.info", "99_1.stl", "tmp_99_2"})
        EXPECT_EQ(ReadFileText(m_folder / kept), m_before[kept]) << kept;
    // Both places are checked, since leftovers could lie beside the model folder or inside it.
    EXPECT_EQ(CountTemporaries(m_folder.parent_path()), 0);
    EXPECT_EQ(CountTemporaries(m_folder), 0);
}

struct HostileCase {
    const char* name;
    std::vector<ZipEntry> entries;
};
// GoogleTest finds this by argument lookup and prints the case name on a failure instead of the
// raw bytes of the structure.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileArchive : public ModelArchiveUnpack, public ::testing::WithParamInterface<HostileCase> {};

// Most cases start with a harmless part.stl. It must not be moved in either, which is why the
// whole folder is compared and not just the file the bad entry aimed at.
TEST_P(HostileArchive, IsRefusedWholeAndChangesNothing) {
    EXPECT_EQ(Unpack(GetParam().entries), -3604);
    ExpectUntouched();
}

// TwoEntriesOnOneName collides only after renaming, since part.stl becomes 12_3.stl as well.
// 0120777 is the octal Unix mode of a symbolic link, and the entry's content is then its target.
// In the last case the name has 2 + 248 + 6 = 256 bytes. Cut to 255 it ends in ".st" and would no
// longer be a model file.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileArchive,
    ::testing::Values(
        HostileCase{"ListFileAndAnotherModel",
                    {{"part.stl", "s"}, {"model.info", "[]"}, {"99_1.stl", "evil"}}},
        HostileCase{"ListFileFirstThenAnotherModel", {{"model.info", "[]"}, {"99_1.stl", "evil"}}},
        HostileCase{"ListFileInOtherCase", {{"part.stl", "s"}, {"MODEL.INFO", "[]"}}},
        HostileCase{"AnotherSubModelOfTheSameModel", {{"part.stl", "s"}, {"12_4.zq3", "evil"}}},
        HostileCase{"AnotherModelInAFolder", {{"part.stl", "s"}, {"sub/99_1.stl", "evil"}}},
        HostileCase{"AnotherModelsArchive", {{"part.stl", "s"}, {"99_2.zip", "evil"}}},
        HostileCase{"ATransferFile", {{"part.stl", "s"}, {"tmp_99_2", "evil"}}},
        HostileCase{"ATemporaryName", {{"part.stl", "s"}, {".x.zqtmp-abcdef", "evil"}}},
        HostileCase{"TwoEntriesOnOneName", {{"part.stl", "s"}, {"12_3.stl", "second"}}},
        HostileCase{"ALinkToAnotherModel", {{"part.stl", "s"}, {"12_3.png", "99_1.stl", 0120777}}},
        HostileCase{"ALinkFirst", {{"part.stl", "99_1.stl", 0120777}}},
        HostileCase{"LeavingTheFolder", {{"part.stl", "s"}, {"../escaped.txt", "evil"}}},
        // Read as 255 bytes, the first name names none of the files.
        HostileCase{"AFirstNameOver255Bytes", {{"d/" + std::string(248, 'a') + "/m.stl", "s"}}}));

TEST_F(ModelArchiveUnpack, TwentyThousandEntriesAreRefused) {
    const fs::path archive = m_root.path() / "many.zip";
    // One model file and 19999 more entries make twenty thousand. The model file comes first, so
    // the archive is refused for its number of entries and not for lack of a model.
    WriteManyEntriesArchive(archive, {"part.stl", "s"}, 19999, "f/");
    EXPECT_EQ(Unpack(archive), -3604);
    ExpectUntouched();
}

TEST_F(ModelArchiveUnpack, ABombIsRefused) {
    // Each member unpacks to 8 MiB of zeros, and 128 of them make 1 GiB, while the archive itself
    // stays below 1.1 MB. The size of the download therefore gives no hint of what it expands to.
    WriteZerosArchive(m_root.path() / "seed.zip", "z", 8 << 20);
    const fs::path bomb = m_root.path() / "bomb.zip";
    WriteRepeatedArchive(bomb, m_root.path() / "seed.zip", 128, "part", ".stl");
    EXPECT_LT(fs::file_size(bomb), 1100000u);
    EXPECT_EQ(Unpack(bomb), -3604);
    ExpectUntouched();
}

TEST_F(ModelArchiveUnpack, AFailedWriteKeepsTheEarlierDownload) {
    SetReplaceFileFault([](const ReplaceFileStep& step) -> long long {
        // Steps that do not write texture.png get -2, the value for those this hook leaves alone.
        // part.stl is therefore written normally before the fault strikes.
        if (step.kind != ReplaceFileStep::kWrite || fs::path(step.target).filename() != "texture.png")
            return -2;
        errno = ENOSPC;
        // The first write takes half of what it is offered and the next one fails as on a full
        // disk, so the failure comes with part of the file already written.
        return step.written == 0 ? static_cast<long long>(step.offered / 2) : -1;
    });
    EXPECT_EQ(Unpack({{"part.stl", "solid new"}, {"texture.png", std::string(100000, 'p')}}), -3604);
    ExpectUntouched();
}

TEST_F(ModelArchiveUnpack, ARealFullDiskKeepsTheEarlierDownload) {
    SmallDisk disk(64);
    // Mounting may not be possible on the machine running the test. It is then skipped with the
    // reason instead of failing.
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    // The folder now lies on the small disk, so the earlier files are laid down and the snapshot
    // is taken again. The ones from SetUp describe another folder.
    m_folder = disk.path() / "Model" / "DefaultUser";
    Put(m_folder / "model.info", "[]\n");
    Put(m_folder / "12_3.stl", "solid earlier download");
    m_before = Snapshot(m_folder);
    std::string noise(200000, '\0');
    unsigned state = 3;
    // A fixed start value and unsigned arithmetic, which wraps by definition, give the same bytes
    // on each run.
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    EXPECT_EQ(Unpack({{"part.stl", "solid new"}, {"noise.bin", noise}}), -3604);
    ExpectUntouched();
}

TEST(OwnArchiveMembers, Table) {
    // "sub/model.info" is allowed because the list file's name matters at the top level alone.
    // "noise_99_1.bin" and "a_b.txt" do not begin with two ids, and "12_.stl" has no sub-model id,
    // so none of them names another model's file.
    for (const char* own : {"12_3.stl", "12_3.png", "part.stl", "sub/model.info", "textures/a.png",
                            "noise_99_1.bin", "a_b.txt", "12_.stl"})
        EXPECT_TRUE(StoreCtrl::IsOwnArchiveMember("12", "3", own)) << own;
    // A file of another sub-model is refused inside a folder too, as "sub/99_1.zq3" shows, unlike
    // the list file's name. "1_3.stl" has the right sub-model id but another model, and
    // "Model.Info" and "TMP_x" show that case makes no difference.
    for (const char* other :
         {"model.info", "Model.Info", "model.info/x", "tmp_12_3", "TMP_x", "99_1.stl", "12_4.stl", "1_3.stl",
          "sub/99_1.zq3", "99_1.zip", ".a.zqtmp-abcdef", "d/.a.zqtmp-abcdef/x", "../x", "/abs"})
        EXPECT_FALSE(StoreCtrl::IsOwnArchiveMember("12", "3", other)) << other;
}

// "model.info" is rewritten whole: every failed or killed rewrite keeps the old list.
class ListFileRewrite : public ::testing::TestWithParam<RewriteFault> {
protected:
    void SetUp() override { ResetStoreState(); }
    void TearDown() override {
        SetReplaceFileFault(nullptr);
        ResetStoreState();
    }
    TempDataRoot m_root;
};

TEST_P(ListFileRewrite, KeepsTheOldList) {
    StoreCtrl* store = StoreCtrl::instance();
    LocalModelEntry entry;
    entry.downloaded = 1;
    entry.moid = "7";
    entry.subid = "1";
    entry.moname = L"Model 7";
    entry.subname = L"Part 1";
    entry.subsize = "1MB";
    store->localModels.push_back(entry);
    const fs::path list = WStringToString(store->GetModelInfoPath());
    // The same text the store would write for the entry above, so the file and the library agree
    // before the rewrite is made to fail.
    Put(list,
        R"([{"moid":"7","subid":"1","moname":"Model 7","subname":"Part 1","mopicurl":"","subsize":"1MB"}])"
        "\n");
    ExpectOldFileSurvives(list, GetParam(), [&] {
        store->UpdateModelInfo("7", "1", 0, false);  // reports nothing itself
        return false;
    });
}

INSTANTIATE_TEST_SUITE_P(Faults, ListFileRewrite, ::testing::ValuesIn(kAllRewriteFaults),
                         [](const auto& info) { return std::string(RewriteFaultName(info.param)); });

// Two models whose archives carry members of the same names (and one named like the other
// model's file): each keeps its own, and deleting a model removes exactly its files.
TEST_F(ModelArchiveUnpack, MembersOfTwoModelsNeverMeetAndGoWithTheirModel) {
    // "99_1_notes.txt" begins like a file of model 99, sub-model 1, but goes on after the ids. It
    // is accepted and kept in the folder of 12_3, where deleting model 99 must not find it.
    ASSERT_EQ(Unpack({{"part.stl", "solid twelve"},
                      {"textures/wood.png", "twelve wood"},
                      {"99_1_notes.txt", "twelve notes"}}),
              0);
    // Unpack() always uses the ids 12 and 3, so the second archive goes to UnpackModelArchive
    // directly. Its model file replaces the 99_1.stl that SetUp put there.
    const fs::path other = m_root.path() / "other.zip";
    WriteZipArchive(other, {{"part.stl", "solid ninety-nine"}, {"textures/wood.png", "ninety-nine wood"}});
    ASSERT_EQ(StoreCtrl::UnpackModelArchive(StringToWString(other.string()),
                                            StringToWString(m_folder.string()), "99", "1"),
              0);
    EXPECT_EQ(ReadFileText(m_folder / "12_3" / "textures" / "wood.png"), "twelve wood");
    EXPECT_EQ(ReadFileText(m_folder / "99_1" / "textures" / "wood.png"), "ninety-nine wood");
    EXPECT_EQ(ReadFileText(m_folder / "12_3" / "99_1_notes.txt"), "twelve notes");
    EXPECT_FALSE(fs::exists(m_folder / "textures"));

    StoreCtrl* store = StoreCtrl::instance();
    // No library entry was added for either model: deletion works from the files in the folder and
    // still reports success.
    ASSERT_TRUE(store->Model_Delete("99", {}, true));
    EXPECT_FALSE(fs::exists(m_folder / "99_1.stl"));
    EXPECT_FALSE(fs::exists(m_folder / "99_1"));
    EXPECT_EQ(ReadFileText(m_folder / "12_3" / "99_1_notes.txt"), "twelve notes");
    EXPECT_EQ(ReadFileText(m_folder / "12_3.stl"), "solid twelve");

    ASSERT_TRUE(store->Model_Delete("12", {}, true));
    EXPECT_FALSE(fs::exists(m_folder / "12_3.stl"));
    EXPECT_FALSE(fs::exists(m_folder / "12_3"));
    // Even the line about model 99 stays in the list file, as there was no library entry whose
    // mark could change.
    EXPECT_EQ(ReadFileText(m_folder / "model.info"), m_before["model.info"]);
    EXPECT_EQ(ReadFileText(m_folder / "tmp_99_2"), m_before["tmp_99_2"]);
}

TEST_F(ModelArchiveUnpack, DeletingASubModelRemovesItsMembersOnly) {
    ASSERT_EQ(Unpack({{"part.stl", "solid three"}, {"textures/wood.png", "three"}}), 0);
    // Sub-model 34 begins with the digit of sub-model 3, so matching "12_3" as a mere beginning
    // would take its files as well.
    const fs::path sibling = m_root.path() / "sibling.zip";
    WriteZipArchive(sibling, {{"part.stl", "solid thirty-four"}, {"textures/wood.png", "thirty-four"}});
    ASSERT_EQ(StoreCtrl::UnpackModelArchive(StringToWString(sibling.string()),
                                            StringToWString(m_folder.string()), "12", "34"),
              0);
    // A link named like a member folder is never followed.
    const fs::path outside = m_root.path() / "outside";
    Put(outside / "keep.txt", "outside");
    // The name fits sub-model 7 of model 12, so the deletion of the whole model further down meets
    // this link. Following it would remove keep.txt outside the model folder.
    fs::create_directory_symlink(outside, m_folder / "12_7");

    ASSERT_TRUE(StoreCtrl::instance()->Model_Delete("12", {"3"}, false));
    EXPECT_FALSE(fs::exists(m_folder / "12_3.stl"));
    EXPECT_FALSE(fs::exists(m_folder / "12_3"));
    EXPECT_EQ(ReadFileText(m_folder / "12_34" / "textures" / "wood.png"), "thirty-four");
    ASSERT_TRUE(StoreCtrl::instance()->Model_Delete("12", {}, true));
    EXPECT_FALSE(fs::exists(m_folder / "12_34"));
    EXPECT_EQ(ReadFileText(outside / "keep.txt"), "outside");
}

}  // namespace
}  // namespace zq::test
