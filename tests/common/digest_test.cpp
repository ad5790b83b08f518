#include "common/digest.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/error_code.h"
#include "common/text_conversions.h"
#include "support/temp_data_root.h"

namespace {

namespace fs = std::filesystem;

struct Md5Case {
    std::string text;
    const char* hex;
};
void PrintTo(const Md5Case& c, std::ostream* os) {
    *os << c.text.size() << " bytes";
}

class Md5Rfc1321Test : public ::testing::TestWithParam<Md5Case> {};

TEST_P(Md5Rfc1321Test, WholeAndBytewiseAgree) {
    EXPECT_EQ(MD5Digest(GetParam().text).toString(), GetParam().hex);
    MD5Digest pieces;
    for (char c : GetParam().text) pieces.update(&c, 1);
    EXPECT_EQ(pieces.toString(), GetParam().hex);
}

// The test suite of RFC 1321, appendix A.5.
INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5Rfc1321Test,
    ::testing::Values(Md5Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
                      Md5Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
                      Md5Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                      Md5Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                      Md5Case{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
                      Md5Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                              "d174ab98d277d9f5a5611c2c9f419d9f"},
                      Md5Case{
                          "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                          "57edf4a22be3c955ac49da2e2107b67a"}));

TEST(MD5Digest, FeedingAfterTheDigestContinuesTheMessage) {
    MD5Digest d("abc");
    EXPECT_EQ(d.toString(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(d.toString(), "900150983cd24fb0d6963f7d28e17f72") << "asked twice";
    d.update(std::string("def"));
    EXPECT_EQ(d.toString(), MD5Digest("abcdef").toString());
    d.reset();
    EXPECT_EQ(d.toString(), "d41d8cd98f00b204e9800998ecf8427e");
    const unsigned char* bytes = MD5Digest("abc").digest();
    (void)bytes;
    MD5Digest copy(d);
    copy.update(std::string("a"));
    EXPECT_EQ(copy.toString(), "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(d.toString(), "d41d8cd98f00b204e9800998ecf8427e") << "the copy is its own";
}

TEST(MD5Digest, StreamsAreReadToTheEndAndClosed) {
    zq::test::TempDataRoot root;
    const fs::path p = root.path() / "f.bin";
    std::ofstream(p, std::ios::binary) << std::string(3000, 'q');
    std::ifstream in(p, std::ios::binary);
    MD5Digest d(in);
    EXPECT_FALSE(in.is_open());
    EXPECT_EQ(d.toString(), MD5Digest(std::string(3000, 'q')).toString());
    std::ifstream failed(root.path() / "absent", std::ios::binary);
    MD5Digest none(failed);
    EXPECT_EQ(none.toString(), "d41d8cd98f00b204e9800998ecf8427e");
}

class CheckMd5Test : public ::testing::Test {
protected:
    void SetUp() override {
        CErrorCode::instance()->Clear();
        file_ = root_.path() / "block.bin";
        std::string data(2048, '\0');
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
        std::ofstream(file_, std::ios::binary) << data;
        // The expected digest comes from Debian's md5sum, not from our code.
        FILE* pipe = popen(("md5sum '" + file_.string() + "'").c_str(), "r");
        char buf[64] = {};
        ASSERT_NE(std::fgets(buf, sizeof buf, pipe), nullptr);
        pclose(pipe);
        lower_ = std::string(buf, 32);
        upper_ = lower_;
        StringToUpper(upper_);
    }
    void TearDown() override { CErrorCode::instance()->Clear(); }
    std::wstring W(const std::string& s) { return StringToWString(s); }
    zq::test::TempDataRoot root_;
    fs::path file_;
    std::string lower_, upper_;
};

TEST_F(CheckMd5Test, WholeKilobyteFileInEitherCase) {
    EXPECT_EQ(Check_MD5(file_.wstring(), W(upper_)), 0);
    EXPECT_EQ(Check_MD5(file_.wstring(), W(lower_)), 0);
    EXPECT_TRUE(MatchFileMD5(file_.wstring(), W(lower_)));
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), 0);
}

TEST_F(CheckMd5Test, WrongLengthsAndDigestsDiffer) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Check_MD5(file_.wstring(), W(upper_.substr(0, 31))), -3901);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[path:" + file_.string() + " input md5:" + upper_.substr(0, 31) +
                       " cur md5:" + upper_ + "] (Check_MD5)"),
              std::string::npos)
        << log;
    EXPECT_EQ(Check_MD5(file_.wstring(), W(upper_ + "0")), -3901);
    EXPECT_FALSE(MatchFileMD5(file_.wstring(), W(upper_ + "0")));
}

TEST_F(CheckMd5Test, EmptyAndMissingFiles) {
    const fs::path empty = root_.path() / "empty.bin";
    std::ofstream(empty).close();
    EXPECT_EQ(Check_MD5(empty.wstring(), L"D41D8CD98F00B204E9800998ECF8427E"), -3900);
    EXPECT_EQ(Check_MD5((root_.path() / "none").wstring(), W(upper_)), -3900);
    CErrorCode::instance()->Clear();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(MatchFileMD5((root_.path() / "none").wstring(), W(upper_)));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Check_MD5 File not found\xEF\xBC\x9A" + (root_.path() / "none").string()),
              std::string::npos)
        << log;
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), 0) << "the yes/no form pushes nothing";
}

TEST_F(CheckMd5Test, MatchLogsBothDigests) {
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(MatchFileMD5(file_.wstring(), W(lower_)));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("strCurMD5 " + upper_), std::string::npos) << log;
    EXPECT_NE(log.find("strOkMD5 " + upper_), std::string::npos) << log;
}

}  // namespace
