// The recent-image folder: the initial picture, at most five back steps oldest first, and the
// files the editor page may name.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "relief_editor/cg_recet_image.h"
#include "relief_editor/editor_pictures.h"
#include "support/temp_data_root.h"

namespace fs = std::filesystem;

namespace {

// A picture told apart by its grey value.
cv::Mat Picture(int value) {
    // All three channels hold the same value, so a read back as grey gives exactly that value, and
    // PNG loses nothing on the way.
    return cv::Mat(6, 8, CV_8UC3, cv::Scalar(value, value, value));
}

// Returns -1 for a file that is missing or can't be decoded, which no real grey value from 0 to
// 255 can equal.
int GreyOf(const std::string& path) {
    const cv::Mat read = cv::imread(path, cv::IMREAD_GRAYSCALE);
    return read.empty() ? -1 : read.at<unsigned char>(0, 0);
}

std::vector<std::string> Names(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const std::string& p : paths) names.push_back(fs::path(p).filename().string());
    return names;
}

// Stores made here read the fixture's clock and write below its temporary root, so a test decides
// both the file names and the file times. A store must not outlive the fixture, as its clock
// refers back to it.
class RecentImageStoreTest : public ::testing::Test {
protected:
    // Each save is one second later than the one before; its file also gets that time, so
    // that the listing order does not hang on the file system's clock.
    CGRecetImage MakeStore() {
        // The clock is read at every call, not copied, so a store made early still sees later
        // steps of m_seconds.
        return CGRecetImage([this] { return m_seconds; });
    }
    // The clock moves on before the save, so the first file is named 1700000001.png and no two
    // saves through this helper share a name. The file time is set only after the store has
    // written and pruned; until then the new file carries the real present time, which is newer
    // than any time given by Save.
    std::string Save(CGRecetImage& store, int value) {
        ++m_seconds;
        const auto path = store.saveImageLoaclToLocal(Picture(value));
        EXPECT_TRUE(path.has_value());
        if (path) Touch(*path, m_seconds);
        return path.value_or("");
    }
    void Touch(const fs::path& path, std::uint64_t seconds,
               std::chrono::milliseconds extra = std::chrono::milliseconds(0)) {
        // The cast to a signed type matters for times before the base: m_seconds - 100 must give
        // minus 100 seconds, while an unsigned subtraction would wrap to a huge number. For
        // 1700000003 the file time becomes m_epoch plus 3 seconds.
        fs::last_write_time(path, fs::file_time_type() +
                                      std::chrono::seconds(static_cast<long long>(seconds) - 1700000000) +
                                      extra + kEpochOffset());
    }
    // A day before the test began, the same for every file of the test.
    std::chrono::seconds kEpochOffset() const { return m_epoch; }
    fs::path Folder() const { return m_root.path() / "Vornhelm" / "Data" / "Recent"; }

    zq::test::TempDataRoot m_root;
    std::uint64_t m_seconds = 1700000000;
    // Taken once per fixture, so the differences between touched files are exactly the seconds
    // asked for. Going back 24 hours keeps these files older than one the store is just writing.
    std::chrono::seconds m_epoch = std::chrono::duration_cast<std::chrono::seconds>(
                                       fs::file_time_type::clock::now().time_since_epoch()) -
                                   std::chrono::hours(24);
};

// Building the store is enough to create the folder; nothing has been saved when the directory is
// checked.
TEST_F(RecentImageStoreTest, FolderLiesUnderTheUserDataFolder) {
    CGRecetImage store = MakeStore();
    EXPECT_EQ(fs::path(store.ImageParentPath()), Folder());
    EXPECT_TRUE(fs::is_directory(Folder()));
    EXPECT_EQ(store.getInitImagePath(), (Folder() / "init.png").string());
    // With no parent folder there is no place for the initial picture, so the path is absent
    // rather than a bare "init.png".
    store.setImageParentPath("");
    EXPECT_FALSE(store.getInitImagePath().has_value());
}

// The six pictures have the greys 10 to 60. The sixth save pushes out the first, and the initial
// picture neither counts towards the five nor shows up in the list.
TEST_F(RecentImageStoreTest, SixSavesKeepTheFiveNewestOldestFirst) {
    CGRecetImage store = MakeStore();
    const std::string init = store.changInitImage(Picture(7));
    EXPECT_EQ(GreyOf(init), 7);
    std::vector<std::string> saved;
    for (int i = 1; i <= 6; ++i) saved.push_back(Save(store, 10 * i));
    EXPECT_EQ(fs::path(saved[0]).filename(), "1700000001.png");
    const std::vector<std::string> list = store.callBackImagePaths();
    EXPECT_EQ(list, std::vector<std::string>(saved.begin() + 1, saved.end()));
    EXPECT_FALSE(fs::exists(saved[0]));
    // The list begins with the second save, hence the shift by two: list[0] is grey 20 and list[4]
    // is grey 60.
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(GreyOf(list[i]), 10 * static_cast<int>(i + 2));
    EXPECT_EQ(GreyOf(init), 7);
}

// The inner scope destroys the first store, so the second can only learn the steps from the
// folder. Of seven saves the last five remain, saved[2] to saved[6]; one more save moves the
// window to saved[3] to saved[7].
TEST_F(RecentImageStoreTest, StepsAndTheInitialPictureSurviveARestart) {
    std::vector<std::string> saved;
    {
        CGRecetImage store = MakeStore();
        store.changInitImage(Picture(3));
        for (int i = 1; i <= 7; ++i) saved.push_back(Save(store, 20 + i));
    }
    CGRecetImage again = MakeStore();
    EXPECT_EQ(again.callBackImagePaths(), std::vector<std::string>(saved.begin() + 2, saved.end()));
    EXPECT_EQ(GreyOf(*again.getInitImagePath()), 3);
    // The next save after the restart still keeps five.
    saved.push_back(Save(again, 99));
    EXPECT_EQ(again.callBackImagePaths(), std::vector<std::string>(saved.begin() + 3, saved.end()));
}

// The store is called directly because Save would advance the clock. Both files are named after
// the same second, so the second picture overwrites the first and a single back step is left.
TEST_F(RecentImageStoreTest, TwoSavesInOneSecondShareTheName) {
    CGRecetImage store = MakeStore();
    const auto first = store.saveImageLoaclToLocal(Picture(50));
    const auto second = store.saveImageLoaclToLocal(Picture(60));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(store.callBackImagePaths().size(), 1u);
    EXPECT_EQ(GreyOf(*second), 60);
}

// Pruning goes by age over the folder's entries, not just over pictures. The note is dated 100
// seconds before the base, which makes it the oldest entry when the fifth picture arrives.
TEST_F(RecentImageStoreTest, AnOldFolderNoteIsPrunedBeforeAPicture) {
    CGRecetImage store = MakeStore();
    const fs::path note = Folder() / ".DS_Store";
    // The unnamed stream closes at the end of this statement, so no late write can change the file
    // time set next.
    std::ofstream(note) << "x";
    Touch(note, m_seconds - 100);
    std::vector<std::string> saved;
    for (int i = 1; i <= 5; ++i) saved.push_back(Save(store, i));
    // Four pictures and the note made five: the note went, not a picture.
    EXPECT_FALSE(fs::exists(note));
    EXPECT_EQ(store.callBackImagePaths(), saved);
}

// The note is never listed as a step, yet it takes up one of the five places while it exists.
TEST_F(RecentImageStoreTest, ANewerFolderNoteCountsUntilItIsTheOldest) {
    CGRecetImage store = MakeStore();
    Save(store, 1);
    const fs::path note = Folder() / ".DS_Store";
    std::ofstream(note) << "x";
    // Half a second after the first picture puts the note between pictures 1 and 2 in age.
    Touch(note, m_seconds, std::chrono::milliseconds(500));
    // After picture 4 the folder holds four pictures and the note. Picture 5 then pushes out
    // picture 1, the oldest entry, so at most four pictures are listed and the note survives.
    for (int i = 2; i <= 5; ++i) {
        Save(store, i);
        EXPECT_LE(store.callBackImagePaths().size(), 4u);
        for (const std::string& name : Names(store.callBackImagePaths())) EXPECT_NE(name, ".DS_Store");
    }
    EXPECT_TRUE(fs::exists(note));
    // Now the note is the oldest entry, and the next save deletes it.
    Save(store, 6);
    EXPECT_FALSE(fs::exists(note));
    // With the note gone, pictures 2 to 6 fill all five places.
    EXPECT_EQ(store.callBackImagePaths().size(), 5u);
}

// The path of the initial picture can still be asked for after the folder was emptied; it tells
// where the file belongs, not that it exists.
TEST_F(RecentImageStoreTest, EmptyingDeletesEverythingIncludingTheInitialPicture) {
    CGRecetImage store = MakeStore();
    store.changInitImage(Picture(1));
    Save(store, 2);
    std::ofstream(Folder() / ".DS_Store") << "x";
    store.removeAllTempBackImages();
    EXPECT_TRUE(fs::is_empty(Folder()));
    EXPECT_FALSE(fs::exists(*store.getInitImagePath()));
    EXPECT_TRUE(store.callBackImagePaths().empty());
}

// The result holds paths relative to the given folder, and a subfolder is an entry of its own,
// sorted by its own time.
TEST_F(RecentImageStoreTest, ListingIsRecursiveAndOldestFirst) {
    CGRecetImage store = MakeStore();
    fs::create_directories(Folder() / "sub");
    std::ofstream(Folder() / "sub" / "b.txt") << "b";
    std::ofstream(Folder() / "a.txt") << "a";
    Touch(Folder() / "sub" / "b.txt", m_seconds + 10);
    Touch(Folder() / "a.txt", m_seconds + 20);
    // The subfolder gets its time last, because creating b.txt inside it had changed its
    // modification time.
    Touch(Folder() / "sub", m_seconds + 30);
    EXPECT_EQ(store.allFilesAtPath(store.ImageParentPath()),
              (std::vector<std::string>{"sub/b.txt", "a.txt", "sub"}));
}

// An empty picture and a vanished folder both end in an absent path. Saving does not create the
// folder again.
TEST_F(RecentImageStoreTest, AFailedWriteGivesNoPath) {
    CGRecetImage store = MakeStore();
    EXPECT_FALSE(store.saveImageLoaclToLocal(cv::Mat()).has_value());
    fs::remove_all(Folder());
    EXPECT_FALSE(store.saveImageLoaclToLocal(Picture(5)).has_value());
    // The initial picture's path comes back all the same.
    EXPECT_EQ(store.changInitImage(Picture(5)), (Folder() / "init.png").string());
    EXPECT_FALSE(fs::exists(Folder() / "init.png"));
}

struct PathCase {
    std::string relative;  // below the data root
    // The verdict expected from the store for this path.
    bool own;
};

class StoreOwnFileTest : public RecentImageStoreTest, public ::testing::WithParamInterface<PathCase> {};

// None of the listed files is created here, so the verdict has to come from the path alone.
TEST_P(StoreOwnFileTest, OnlyTheStoresOwnNames) {
    CGRecetImage store = MakeStore();
    EXPECT_EQ(store.IsStoreImagePath((m_root.path() / GetParam().relative).string()), GetParam().own);
}

// Parent steps are resolved before the folder is compared: "../Recent/12.png" is accepted and
// "../Model/12.png" refused. The name must be init.png or digits followed by .png, directly in the
// folder, so "12a.png", an empty stem and "sub/12.png" fail.
INSTANTIATE_TEST_SUITE_P(Paths, StoreOwnFileTest,
                         ::testing::Values(PathCase{"Vornhelm/Data/Recent/init.png", true},
                                           PathCase{"Vornhelm/Data/Recent/1700000001.png", true},
                                           PathCase{"Vornhelm/Data/Recent/../Recent/12.png", true},
                                           PathCase{"Vornhelm/Data/Recent/../Model/12.png", false},
                                           PathCase{"Vornhelm/Data/Recent/12a.png", false},
                                           PathCase{"Vornhelm/Data/Recent/.png", false},
                                           PathCase{"Vornhelm/Data/Recent/12.jpg", false},
                                           PathCase{"Vornhelm/Data/Recent/sub/12.png", false},
                                           PathCase{"Vornhelm/Data/Recent/.DS_Store", false},
                                           PathCase{"Vornhelm/Data/init.png", false}));

// The name 42.png alone would pass. The link leads out of the folder, and the place it leads to is
// what counts.
TEST_F(RecentImageStoreTest, AStoreNameLinkedElsewhereIsNotTheStores) {
    CGRecetImage store = MakeStore();
    const fs::path secret = m_root.path() / "secret.png";
    std::ofstream(secret) << "x";
    fs::create_symlink(secret, Folder() / "42.png");
    EXPECT_FALSE(store.IsStoreImagePath((Folder() / "42.png").string()));
}

TEST_F(RecentImageStoreTest, EditorPicturesAreChosenOnesOrTheStores) {
    CGRecetImage store = MakeStore();
    // The chosen pictures are kept outside the store and outlive a single test, so the list is
    // cleared here and again at the end.
    ForgetEditorChosenPictures();
    const fs::path chosen = m_root.path() / "my picture.png";
    const fs::path other = m_root.path() / "other.png";
    EXPECT_FALSE(IsEditorPictureAllowed(chosen.string(), store));
    RememberEditorChosenPicture(chosen.string());
    EXPECT_TRUE(IsEditorPictureAllowed(chosen.string(), store));
    // The same file written with an extra "." step still matches, so paths are compared in a
    // normalised form.
    EXPECT_TRUE(IsEditorPictureAllowed((m_root.path() / "." / "my picture.png").string(), store));
    EXPECT_FALSE(IsEditorPictureAllowed(other.string(), store));
    EXPECT_FALSE(IsEditorPictureAllowed("", store));
    // Never chosen by the user, but allowed because the store recognises it as its own.
    EXPECT_TRUE(IsEditorPictureAllowed((Folder() / "init.png").string(), store));
    ForgetEditorChosenPictures();
    EXPECT_FALSE(IsEditorPictureAllowed(chosen.string(), store));
}

}  // namespace
