// The records of a hand-over message, as a second program or any other process of the user
// may send them: only whole "f"/"u" records ending in NUL are taken.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/single_instance.h"

namespace {

using namespace std::string_literals;

struct RecordCase {
    const char* name;
    std::string message;
    bool taken;
    std::vector<std::string> files;
    std::vector<std::string> urls;
};

class HandOverRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(HandOverRecords, TakesOnlyWholeRecords) {
    const RecordCase& c = GetParam();
    const auto items = ParseHandOver(c.message);
    ASSERT_EQ(items.has_value(), c.taken);
    if (!items) return;
    EXPECT_EQ(items->files, c.files);
    EXPECT_EQ(items->urls, c.urls);
}

const RecordCase kRecordCases[] = {
    {"Empty", "", true, {}, {}},
    {"FilesAndLinkInOrder",
     "f/a.stl\0uzqstudio://open?m=1\0f/b c.zq3\0"s,
     true,
     {"/a.stl", "/b c.zq3"},
     {"zqstudio://open?m=1"}},
    {"LastRecordWithoutNul", "f/a.stl\0f/b"s, false, {}, {}},
    {"EmptyRecord", "f/a.stl\0\0"s, false, {}, {}},
    {"KindWithoutText", "f\0"s, false, {}, {}},
    {"UnknownKind", "x/a.stl\0"s, false, {}, {}},
    {"OnlyNul", "\0"s, false, {}, {}},
    {"OverTheSizeLimit", "f" + std::string((1 << 20) + 1, 'a') + "\0"s, false, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Messages, HandOverRecords, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
