// The source says where code waits for a caller that is not there yet ("joins here", "once it
// exists"); once the caller exists it is joined where it is marked, so no marker may stay behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The phrasings the code used for a join still to come, in comments only.
const std::regex& MarkerPattern() {
    static const std::regex pattern(
        R"(//.*(\bjoins? here\b|\bonce (it|they|the [a-z' -]{1,40}) exists?\s*[.;,]?\s*$))",
        std::regex::icase | std::regex::optimize);
    return pattern;
}

struct Hit {
    std::string where;
    std::string line;
};

std::vector<Hit> MarkersIn(const fs::path& root) {
    std::vector<Hit> hits;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp" && ext != ".c" && ext != ".js") continue;
        std::ifstream in(entry.path());
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            if (std::regex_search(line, MarkerPattern()))
                hits.push_back(
                    {fs::relative(entry.path(), root).string() + ":" + std::to_string(number), line});
        }
    }
    return hits;
}

bool Matches(const std::string& line) {
    return std::regex_search(line, MarkerPattern());
}

TEST(SourceMarkers, NoCodeIsLeftWaitingInTheSource) {
    const fs::path src = fs::path(ZQ_SOURCE_TREE) / "src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    std::string list;
    for (const Hit& hit : MarkersIn(src)) list += "\n  " + hit.where + ": " + hit.line;
    EXPECT_TRUE(list.empty()) << "markers of a join still to come:" << list;
}

struct MarkerCase {
    const char* line;
    bool marker;
};

class MarkerPhrases : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerPhrases, AreToldFromOrdinaryComments) {
    EXPECT_EQ(Matches(GetParam().line), GetParam().marker) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MarkerPhrases,
    ::testing::Values(
        MarkerCase{"    // The usage count of loads joins here with the statistics service.", true},
        MarkerCase{"    // The clip plane and the base-type popup join here with the popups.", true},
        MarkerCase{"    // The clip plane is switched off here once it exists.", true},
        MarkerCase{"    GLSence* m_scene = nullptr;  // bound once the scene renderer exists", true},
        MarkerCase{"    // Asked to stop here once the image editor exists.", true},
        MarkerCase{"    // Fitting the camera and the popups follow once they exist.", true},
        // Threads are joined, paths joined, and things exist: ordinary words.
        MarkerCase{"    // Waits for the thread and joins it; nothing when it is empty.", false},
        MarkerCase{"    // A worker that has decided to stop holds no lock: its join is short.", false},
        MarkerCase{"    // The file is read once it exists on disk and is complete.", false},
        MarkerCase{"    // The relief joins the draw list on the main thread.", false},
        MarkerCase{"    if (joinsHere) Join();", false}));

}  // namespace
