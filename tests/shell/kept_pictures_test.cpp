// The page scheme's URLs of kept pictures: which file each one names, and every form that must
// name nothing (other folders, separators however written, links out, other file types).

#include "shell/kept_pictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "support/temp_data_root.h"

namespace fs = std::filesystem;

namespace {

// Each test builds a temporary root with a cache and a banner folder, real files, links and one
// picture outside both, then asks which file a URL names there. Find puts the scheme and host
// before a short tail and passes m_folders, so the two case tables list tails only. Several
// refused tails point at files that do exist, which shows that a rule refuses them and not a
// missing file. The later tests cover the scheme check, a folder that is gone, the program's own
// folder list and the size bound.
class KeptPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_cache = m_root.path() / "cache";
        m_banner = m_root.path() / "banner";
        fs::create_directories(m_cache);
        fs::create_directories(m_banner);
        // The subfolder has to exist before the loop below: an ofstream creates a file but no
        // folder, so sub/deep.png would silently not be written.
        fs::create_directories(m_cache / "sub");
        for (const char* name : {"a.png", "b c.jpg", "UPPER.JPEG", "d.bmp", "e.gif", "f.webp", "notes.txt",
                                 "sub/deep.png", "%2F.png"})
            std::ofstream(m_cache / name) << "x";
        std::ofstream(m_banner / "spring.jpg") << "x";
        std::ofstream(m_root.path() / "outside.png") << "x";
        // The three links differ in where they lead: out.png leaves the folder, link.png stays
        // inside it, and notes.png has a picture's ending but leads to a text file. Only link.png
        // may be found.
        fs::create_symlink(m_root.path() / "outside.png", m_cache / "out.png");
        fs::create_symlink(m_cache / "a.png", m_cache / "link.png");
        fs::create_symlink(m_cache / "notes.txt", m_cache / "notes.png");
        // The key is the first part of a URL's tail. There is no video entry here, so video/a.png
        // is refused for its unknown key.
        m_folders = {{"cache", m_cache.string()}, {"banner", m_banner.string()}};
    }

    std::optional<KeptPicture> Find(const std::string& tail) const {
        return FindKeptPicture("vornhelm://pictures/" + tail, m_folders);
    }

    zq::test::TempDataRoot m_root;
    fs::path m_cache, m_banner;
    std::vector<KeptPictureFolder> m_folders;
};

struct GoodCase {
    const char* url;
    const char* file;  // below the test's folder root
    const char* mimeType;
};

class KeptPictureFound : public KeptPicturesTest, public ::testing::WithParamInterface<GoodCase> {};

TEST_P(KeptPictureFound, NamesTheFileInsideItsFolder) {
    const auto picture = Find(GetParam().url);
    ASSERT_TRUE(picture.has_value());
    // The returned path has its links resolved, so the expected one goes through canonical as
    // well. link.png is therefore answered as cache/a.png.
    EXPECT_EQ(picture->path, fs::canonical(m_root.path() / GetParam().file).string());
    EXPECT_EQ(picture->mimeType, GetParam().mimeType);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptPictureFound,
                         ::testing::Values(GoodCase{"cache/a.png", "cache/a.png", "image/png"},
                                           GoodCase{"cache/b%20c.jpg", "cache/b c.jpg", "image/jpeg"},
                                           GoodCase{"cache/UPPER.JPEG", "cache/UPPER.JPEG", "image/jpeg"},
                                           GoodCase{"cache/d.bmp", "cache/d.bmp", "image/bmp"},
                                           GoodCase{"cache/e.gif", "cache/e.gif", "image/gif"},
                                           GoodCase{"cache/f.webp", "cache/f.webp", "image/webp"},
                                           GoodCase{"cache/a.png?v=2#top", "cache/a.png", "image/png"},
                                           GoodCase{"cache/%252F.png", "cache/%2F.png", "image/png"},
                                           GoodCase{"cache/link.png", "cache/a.png", "image/png"},
                                           GoodCase{"banner/spring.jpg", "banner/spring.jpg", "image/jpeg"}));

class KeptPictureRefused : public KeptPicturesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(KeptPictureRefused, NamesNothing) {
    EXPECT_FALSE(Find(GetParam()).has_value()) << GetParam();
}

// Separators and dots are judged after decoding, so ..%2F and %2E%2E%2F fare like ../ itself. The
// keys are matched with their case, hence the refused Cache/a.png, and a.png% ends in an
// incomplete escape.
INSTANTIATE_TEST_SUITE_P(Cases, KeptPictureRefused,
                         ::testing::Values("cache/../outside.png", "cache/..%2Foutside.png",
                                           "cache/%2E%2E%2Foutside.png", "cache/..", "cache/.", "cache/",
                                           "cache", "cache/sub/deep.png", "cache/sub%2Fdeep.png",
                                           "cache/sub%5Cdeep.png", "cache//etc/hostname",
                                           "cache/%2Fetc%2Fhostname", "cache/a.png%00.txt", "cache/a%00.png",
                                           "cache/out.png", "cache/notes.txt", "cache/notes.png",
                                           "cache/.png", "cache/missing.png", "cache/a.png%", "cache/%FF.png",
                                           "video/a.png", "Cache/a.png", "../cache/a.png", "banner/a.png"));

TEST_F(KeptPicturesTest, OnlyThePictureFormOfThePageSchemeIsAPictureUrl) {
    EXPECT_TRUE(IsKeptPictureUrl("vornhelm://pictures/cache/a.png"));
    // The check looks at the form alone. A URL that names no file still counts as a picture URL.
    EXPECT_TRUE(IsKeptPictureUrl("vornhelm://pictures/nothing"));
    // With three slashes the host is empty and pictures is only part of the path.
    EXPECT_FALSE(IsKeptPictureUrl("vornhelm:///pictures/cache/a.png"));
    EXPECT_FALSE(IsKeptPictureUrl("file://pictures/cache/a.png"));
    EXPECT_FALSE(FindKeptPicture("https://pictures/cache/a.png", m_folders).has_value());
    // The file exists and the path is absolute and correct, yet without the pictures host it is
    // not served.
    EXPECT_FALSE(FindKeptPicture("vornhelm:///" + (m_cache / "a.png").string(), m_folders).has_value());
}

TEST_F(KeptPicturesTest, AMissingFolderNamesNothing) {
    fs::remove_all(m_banner);
    EXPECT_FALSE(Find("banner/spring.jpg").has_value());
}

TEST_F(KeptPicturesTest, TheFoldersAreThoseTheStoreAndTheNewsWriteTo) {
    InitSystemTempPath();
    const std::string maker = WStringToString(GetConfigFilePath(false));
    const auto folders = KeptPictureFolders();
    // This has to be an ASSERT, as the lines below index the list up to folders[2].
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0].key, "cache");
    EXPECT_EQ(folders[0].path, WStringToString(GetCacheFolderPath()));
    EXPECT_EQ(folders[1].key, "banner");
    EXPECT_EQ(folders[1].path, maker + "/Data/Banner");
    EXPECT_EQ(folders[2].key, "video");
    EXPECT_EQ(folders[2].path, maker + "/Data/Video");
    // Served end to end from the data root in use.
    fs::create_directories(folders[1].path);
    std::ofstream(folders[1].path + "/news.png") << "x";
    EXPECT_TRUE(FindKeptPicture("vornhelm://pictures/banner/news.png", folders).has_value());
}

// A cached picture larger than any download can be (a 1 GiB file, sparse here) is never
// read: the page scheme answers it as not found.
TEST_F(KeptPicturesTest, APictureLargerThanAnyDownloadNamesNothing) {
    {
        std::ofstream huge(m_cache / "huge.png", std::ios::binary);
        huge << "x";
    }
    // The stream above is closed by its block first, so its byte is on disk before the file grows
    // to 1073741824 bytes.
    fs::resize_file(m_cache / "huge.png", 1ULL << 30);
    EXPECT_FALSE(Find("cache/huge.png").has_value());

    std::ofstream(m_cache / "edge.png", std::ios::binary) << std::string(1000, 'e');
    // The third argument replaces the usual bound and is inclusive: 1000 bytes pass at 1000 and
    // are refused at 999.
    const auto atBound = FindKeptPicture("vornhelm://pictures/cache/edge.png", m_folders, 1000);
    ASSERT_TRUE(atBound.has_value());
    EXPECT_EQ(atBound->size, 1000);
    EXPECT_FALSE(FindKeptPicture("vornhelm://pictures/cache/edge.png", m_folders, 999).has_value());
    // The ordinary bound is that of every downloaded picture.
    const auto small = Find("cache/a.png");
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->size, 1);
}

}  // namespace
