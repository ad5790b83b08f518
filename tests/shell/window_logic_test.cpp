// What the window does apart from GTK and WebKit: the page bridge's checks and user script,
// the navigation choices, the main window's close toggle, frame test, smallest size and key
// log, and the notification centre.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/bundle.h"
#include "platform/notification_center.h"
#include "platform/user_defaults.h"
#include "shell/command_line.h"
#include "shell/custom_views.h"
#include "shell/main_window.h"
#include "shell/page_bridge.h"
#include "support/temp_data_root.h"

namespace fs = std::filesystem;

namespace {

// Lays out a temporary resource folder with one page under scheme2 and one in a sibling folder, so
// that tests can tell a page of the page folder from a real file that merely lies near it. m_page
// is the URL the bridge and the navigation tests treat as the good page.
class WindowBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_resources = m_root.path() / "resources";
        // Creating img also creates scheme2 above it. The folders have to come first, because an
        // ofstream creates no directories and would fail silently here.
        fs::create_directories(m_resources / "scheme2" / "img");
        fs::create_directories(m_resources / "other");
        std::ofstream(m_resources / "scheme2" / "index.html") << "x";
        std::ofstream(m_resources / "other" / "page.html") << "x";
        platform::SetResourceFolder(m_resources.string());
        // The canonical path has links resolved and exists only once the folders do, so this step
        // stays after their creation.
        m_page = PageSchemeUrl((fs::canonical(m_resources) / "scheme2" / "index.html").string());
    }
    // The resource folder is shared by the whole process, so it is reset here and does not point
    // into this test's temporary folder afterwards.
    void TearDown() override { platform::SetResourceFolder(""); }

    // Token and method are placed between quotes without escaping, so they must hold no quote or
    // backslash. The argument is inserted as it stands and must already be JSON, such as an object
    // or null.
    std::string Message(const std::string& token, const std::string& method,
                        const std::string& argument) const {
        return R"({"token":")" + token + R"(","method":")" + method + R"(","argument":)" + argument + "}";
    }

    zq::test::TempDataRoot m_root;
    fs::path m_resources;
    std::string m_page;
};

TEST_F(WindowBridgeTest, TokensAreNewEachTimeAndHexadecimal) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string token = MakeBridgeToken();
        // With 16 possible characters in each place, 32 of them can carry 128 bits.
        EXPECT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(token);
    }
    // The set drops duplicates, so it reaches 20 only if no two of the tokens are equal.
    EXPECT_EQ(seen.size(), 20u);
}

// Checks the script as text and does not run it. The spacing and quote style searched for are
// therefore part of what must match when the script's wording changes.
TEST_F(WindowBridgeTest, UserScriptGuardsTopFrameAndSchemeAndCarriesTheToken) {
    const std::string script = BridgeUserScript(BridgePage::kMain, "0123abcd");
    EXPECT_NE(script.find("window.top !== window"), std::string::npos);
    EXPECT_NE(script.find("'vornhelm:'"), std::string::npos);
    EXPECT_NE(script.find("var token = '0123abcd'"), std::string::npos);
    for (const char* name : {"cefQueryOSX", "cefQueryCancelOSX", "KeyDownOC", "KeyUPOC"})
        EXPECT_NE(script.find(std::string(name) + ": function"), std::string::npos) << name;
    // A page gets the methods of its own kind: myclose belongs to the image editor and the key
    // methods to the main page. The refusal case OtherPagesMethod checks the same split on the
    // receiving side.
    EXPECT_EQ(script.find("myclose"), std::string::npos);
    const std::string image = BridgeUserScript(BridgePage::kImageEditor, "t");
    EXPECT_NE(image.find("myclose: function"), std::string::npos);
    EXPECT_EQ(image.find("KeyDownOC"), std::string::npos);
}

TEST_F(WindowBridgeTest, AMessageWithTheTokenFromAPackagePageIsTaken) {
    // Starts as a refusal, so kNone afterwards shows that the call wrote the reason on success
    // too.
    BridgeRefusal why = BridgeRefusal::kNotJson;
    const auto message = AcceptBridgeMessage(
        BridgePage::kMain, Message("tok", "cefQueryOSX", R"({"request":"{}","cb_key":"k"})"), "tok", m_page,
        &why);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(why, BridgeRefusal::kNone);
    EXPECT_EQ(message->method, "cefQueryOSX");
    // Compared as text, so key order and spacing must come back as they were sent. Parsing and
    // writing the argument again in another layout would fail here.
    EXPECT_EQ(message->argumentJson, R"({"request":"{}","cb_key":"k"})");
}

struct RefusalCase {
    // Becomes part of the test's name, so it must be unique among the cases and hold just letters,
    // digits or underscores.
    const char* name;
    const char* message;  // "$" stands for a good message's token
    // The value "$other" stands for the existing page outside scheme2.
    const char* uri;      // "$" stands for the package's main page
    BridgeRefusal refusal;
};

class BridgeRefusals : public WindowBridgeTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BridgeRefusals, AreRefusedWithTheirReason) {
    std::string message = GetParam().message;
    std::string uri = GetParam().uri;
    // The placeholders are resolved here because the cases are built before SetUp has made the
    // folder and its URLs.
    if (uri == "$") uri = m_page;
    if (uri == "$other") uri = PageSchemeUrl((fs::canonical(m_resources) / "other" / "page.html").string());
    // Starts as kNone, so the refused call has to write its reason for the comparison below to
    // hold.
    BridgeRefusal why = BridgeRefusal::kNone;
    EXPECT_FALSE(AcceptBridgeMessage(BridgePage::kMain, message, "tok", uri, &why).has_value());
    EXPECT_EQ(why, GetParam().refusal);
}

// Most cases spoil one part of a good message. Valid JSON without a method counts as kNotJson,
// while a missing token counts as kBadToken. TokenPrefix sends "to" for "tok", which a comparison
// over the shorter length would accept.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeRefusals,
    ::testing::Values(
        RefusalCase{"NotJson", "cefQueryOSX", "$", BridgeRefusal::kNotJson},
        RefusalCase{"NoMethod", R"({"token":"tok","argument":1})", "$", BridgeRefusal::kNotJson},
        RefusalCase{"NoToken", R"({"method":"cefQueryOSX","argument":{}})", "$", BridgeRefusal::kBadToken},
        RefusalCase{"WrongToken", R"({"token":"guess","method":"cefQueryOSX","argument":{}})", "$",
                    BridgeRefusal::kBadToken},
        RefusalCase{"TokenPrefix", R"({"token":"to","method":"cefQueryOSX","argument":{}})", "$",
                    BridgeRefusal::kBadToken},
        RefusalCase{"WebPage", R"({"token":"tok","method":"cefQueryOSX","argument":{}})",
                    "https://example.com/", BridgeRefusal::kForeignPage},
        RefusalCase{"FilePage", R"({"token":"tok","method":"cefQueryOSX","argument":{}})",
                    "file:///etc/hostname", BridgeRefusal::kForeignPage},
        RefusalCase{"OutsidePageFolder", R"({"token":"tok","method":"cefQueryOSX","argument":{}})", "$other",
                    BridgeRefusal::kForeignPage},
        RefusalCase{"OtherPagesMethod", R"({"token":"tok","method":"myclose","argument":null})", "$",
                    BridgeRefusal::kUnknownMethod}),
    [](const auto& info) { return std::string(info.param.name); });

// The space becomes %20 while the slashes stay as they are, and the conversion to a file URL keeps
// that encoding. A URL of another scheme gives an empty string.
TEST_F(WindowBridgeTest, PageUrlsKeepTheirSeparatorsAndServeAsFileUrls) {
    const std::string url = PageSchemeUrl("/a b/scheme2/x.html");
    EXPECT_EQ(url, "vornhelm:///a%20b/scheme2/x.html");
    EXPECT_EQ(PageUrlToFileUrl(url), "file:///a%20b/scheme2/x.html");
    EXPECT_EQ(PageUrlToFileUrl("https://example.com/scheme2/x.html"), "");
}

struct NavigationCase {
    // The value "$" stands for the package's main page, filled in when the test runs.
    const char* url;
    NavigationChoice choice;
};

class Navigation : public WindowBridgeTest, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(Navigation, OnlyPackagePagesShowAndOnlyWebAndMailOpenOutside) {
    std::string url = GetParam().url;
    if (url == "$") url = m_page;
    EXPECT_EQ(ChooseNavigation(url), GetParam().choice) << url;
}

// The upper-case HTTP case shows that the letter case of the scheme does not matter. The page
// scheme alone is not enough to be shown: a path outside the page folder is refused, and so is the
// program's own deep link.
INSTANTIATE_TEST_SUITE_P(
    Urls, Navigation,
    ::testing::Values(NavigationCase{"$", NavigationChoice::kShowInView},
                      NavigationCase{"about:blank", NavigationChoice::kShowInView},
                      NavigationCase{"https://example.com/a", NavigationChoice::kOpenExternal},
                      NavigationCase{"HTTP://example.com/", NavigationChoice::kOpenExternal},
                      NavigationCase{"mailto:a@example.com", NavigationChoice::kOpenExternal},
                      NavigationCase{"ftp://example.com/f", NavigationChoice::kRefuse},
                      NavigationCase{"file:///etc/passwd", NavigationChoice::kRefuse},
                      NavigationCase{"javascript:alert(1)", NavigationChoice::kRefuse},
                      NavigationCase{"vornhelm:///etc/passwd", NavigationChoice::kRefuse},
                      NavigationCase{"zqstudio://?userID:1", NavigationChoice::kRefuse},
                      NavigationCase{"smb://host/share", NavigationChoice::kRefuse}));

// Closing alternates: the first call shuts down and returns true, the second returns false without
// a shutdown, the third shuts down again. A fourth would be the false one, but the full-screen
// toggle resets the alternation, so it shuts down and the count goes from 2 to 3.
TEST(MainWindowTest, TheFirstCloseAndTheFirstAfterAFullScreenToggleShutDown) {
    int shutdowns = 0;
    MainWindow window([&] { ++shutdowns; });
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.close());
    EXPECT_EQ(shutdowns, 2);
    window.toggleFullScreen();
    EXPECT_TRUE(window.close());
    EXPECT_EQ(shutdowns, 3);
}

TEST(MainWindowTest, LeftAndBottomEdgesAreInsideRightAndTopAreNot) {
    // The frame spans 100 to 900 across and 50 to 650 upwards. The start of each span counts as
    // inside and its end as outside, so frames that share an edge do not both claim a point on it.
    const WindowRect frame{100, 50, 800, 600};
    EXPECT_TRUE(MainWindow::IsInsideFrame(frame, 100, 50));
    EXPECT_TRUE(MainWindow::IsInsideFrame(frame, 899.5, 649.5));
    EXPECT_FALSE(MainWindow::IsInsideFrame(frame, 900, 300));
    EXPECT_FALSE(MainWindow::IsInsideFrame(frame, 300, 650));
    EXPECT_FALSE(MainWindow::IsInsideFrame(frame, 99.9, 300));
}

TEST(MainWindowTest, SmallestSizeIsThreeQuartersOfTheScreen) {
    const WindowRect screen{0, 0, 1440, 900};
    double w = -1, h = -1;
    MainWindow::minSize(&screen, w, h);
    // 1440 * 0.75 = 1080 and 900 * 0.75 = 675.
    EXPECT_DOUBLE_EQ(w, 1080);
    EXPECT_DOUBLE_EQ(h, 675);
    // Without a screen both outputs are set to zero. They still hold 1080 and 675 here, so leaving
    // them untouched would fail.
    MainWindow::minSize(nullptr, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

struct KeptSizeCase {
    const char* what;
    const char* kept;  // null: nothing kept
    // False passes a null screen to KeptSize.
    bool onScreen;
    int width, height;  // 0: no size
};

// Points the user defaults at a file in the test's own temporary folder, so a size stored by one
// case cannot be read by the next.
class KeptWindowSize : public ::testing::TestWithParam<KeptSizeCase> {
protected:
    void SetUp() override { platform::UserDefaults::SetFile((m_root.path() / "defaults.json").string()); }
    void TearDown() override { platform::UserDefaults::SetFile(""); }
    zq::test::TempDataRoot m_root;
};

// What the last close kept, on a usable screen area of 1600 x 870 with a smallest size of
// 960 x 600.
TEST_P(KeptWindowSize, ReadBackWithinTheScreen) {
    const KeptSizeCase& c = GetParam();
    // A null entry stores nothing, which tests a missing key rather than a stored text that cannot
    // be read.
    if (c.kept != nullptr) platform::UserDefaults::SetString(kMainWindowSizeKey, c.kept);
    const WindowRect screen{0, 30, 1600, 870};
    const auto size = MainWindow::KeptSize(c.onScreen ? &screen : nullptr, {960, 600});
    // An expected width of 0 means that no size may come back. The assertion ends the test on a
    // mismatch, before the sizes are compared.
    ASSERT_EQ(size.has_value(), c.width != 0) << c.what;
    if (size) {
        EXPECT_EQ(size->width, c.width) << c.what;
        EXPECT_EQ(size->height, c.height) << c.what;
    }
}

// Width and height are limited separately, without keeping the proportions: 2560x1600 becomes
// 1600x870, and 400x300 is raised to 960x600. Without a screen there is no upper limit. The whole
// text must be a size, so "1200x750px" gives nothing rather than its readable start.
INSTANTIATE_TEST_SUITE_P(
    Sizes, KeptWindowSize,
    ::testing::Values(KeptSizeCase{"nothing kept", nullptr, true, 0, 0},
                      KeptSizeCase{"as kept", "1200x750", true, 1200, 750},
                      KeptSizeCase{"larger than the screen", "2560x1600", true, 1600, 870},
                      KeptSizeCase{"no screen: as kept", "2560x1600", false, 2560, 1600},
                      KeptSizeCase{"below the smallest", "400x300", true, 960, 600},
                      KeptSizeCase{"no height", "1200x", true, 0, 0},
                      KeptSizeCase{"not a size", "big", true, 0, 0},
                      KeptSizeCase{"trailing text", "1200x750px", true, 0, 0},
                      KeptSizeCase{"negative", "-1200x750", true, 0, 0}));

TEST(MainWindowTest, TheSizeKeptIsTheSizeReadBack) {
    zq::test::TempDataRoot root;
    platform::UserDefaults::SetFile((root.path() / "defaults.json").string());
    MainWindow::KeepSize({1111, 777});
    EXPECT_EQ(platform::UserDefaults::GetString(kMainWindowSizeKey), "1111x777");
    MainWindow::KeepSize({0, 777});  // a window without a size keeps nothing
    // The earlier entry survives: a size with a zero width is neither stored nor used to erase
    // what was kept.
    EXPECT_EQ(platform::UserDefaults::GetString(kMainWindowSizeKey), "1111x777");
    platform::UserDefaults::SetFile("");
}

TEST(NotificationCenterTest, ObserversRunInOrderAndLeaveByOwnerAndName) {
    platform::NotificationCenter center;
    std::string seen;
    // Just the addresses matter, as the identity of two owners; the values are not read.
    int a = 0, b = 0;
    center.addObserver(&a, "sizeChange", [&](const std::string&, const platform::NotificationInfo& info) {
        // at() throws when the key is missing, so each sizeChange post in this test carries a
        // width.
        seen += "a" + info.at("width");
    });
    center.addObserver(&b, "sizeChange", [&](const std::string& object, const platform::NotificationInfo&) {
        seen += "b" + object;
    });
    center.addObserver(&a, "CloseImages",
                       [&](const std::string&, const platform::NotificationInfo&) { seen += "c"; });
    center.postNotificationName("sizeChange", "v", {{"width", "1280"}});
    // Observers run in the order they were added: "a" with the width 1280, then "b" with the
    // object "v".
    EXPECT_EQ(seen, "a1280bv");
    // Removal by owner and name leaves the owner's other registrations. The first observer is gone
    // from sizeChange, but its CloseImages one still adds the "c" in "bvc".
    center.removeObserver(&a, "sizeChange");
    seen.clear();
    center.postNotificationName("sizeChange", "v", {{"width", "1"}});
    center.postNotificationName("CloseImages");
    EXPECT_EQ(seen, "bvc");
    // Without a name, the owner's remaining registrations go as well.
    center.removeObserver(&a);
    seen.clear();
    center.postNotificationName("CloseImages");
    EXPECT_EQ(seen, "");
}

}  // namespace

namespace {

// Both strokes follow the same rectangle with dashes and gaps of 4. Phase 4 starts the first
// stroke in a gap and phase 0 starts the second on a dash, so the white dashes fill the gaps of
// the border colour.
TEST(CustomViewsTest, TextBorderIsTwoDashedStrokesOffsetByOneDash) {
    HRTextView view;
    EXPECT_EQ(view.m_borderColor, (ViewColour{0, 0, 0, 1}));
    EXPECT_EQ(view.insertionPointColor(), (ViewColour{1, 0, 0, 1}));
    const auto strokes = view.drawBorderColor(view.m_borderColor, 120, 30);
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0].rect, (ViewRect{0, 0, 120, 30}));
    EXPECT_EQ(strokes[0].colour, view.m_borderColor);
    EXPECT_EQ(strokes[1].colour, (ViewColour{1, 1, 1, 1}));
    EXPECT_EQ(strokes[0].dashes, (std::vector<double>{4, 4, 4}));
    EXPECT_EQ(strokes[0].phase, 4);
    EXPECT_EQ(strokes[1].phase, 0);
    EXPECT_EQ(strokes[0].lineWidth, 2);
}

TEST(CustomViewsTest, ColourViewKeepsDarkGreyOnceDrawnWithoutAColour) {
    TRColorView view;
    EXPECT_FALSE(view.m_background.has_value());
    EXPECT_EQ(view.drawRect(), (ViewColour{0.25, 0.25, 0.25, 1}));
    // Drawing without a colour stores the default in the view, so the optional is filled from then
    // on. A colour set later replaces it.
    EXPECT_EQ(view.m_background, (ViewColour{0.25, 0.25, 0.25, 1}));
    view.m_background = ViewColour{0.79, 0.79, 0.79, 1};
    EXPECT_EQ(view.drawRect(), (ViewColour{0.79, 0.79, 0.79, 1}));
}

TEST(CustomViewsTest, DrawBackgroundTracksThePointerWithOneTrackingArea) {
    HGDrawBGView view({10, 10, 100, 50});
    // Repeated drawing must replace the tracking area; adding one per draw would leave five.
    for (int i = 0; i < 5; ++i) view.drawRect();
    EXPECT_EQ(view.trackingAreaCount(), 1);
    view.setFrame({0, 0, 40, 40});
    // The draw after the frame change brings the tracking area to the new size.
    view.drawRect();
    EXPECT_EQ(view.trackingArea, (ViewRect{0, 0, 40, 40}));
    view.mouseEntered();
    EXPECT_TRUE(view.mouseMoveDrawView);
    // The pointer is inside the view, so the cursor request takes effect.
    view.changMouseCursor(platform::CursorKind::kOperationNotAllowed);
    EXPECT_EQ(platform::ContentViewCursor(), platform::CursorKind::kOperationNotAllowed);
    // Dragging out clears the flag at once, before any exit event.
    view.mouseDragged(50, 10);
    EXPECT_FALSE(view.mouseMoveDrawView);
    view.changMouseCursor(platform::CursorKind::kArrow);
    // With the flag cleared, the arrow request above is ignored and the earlier cursor stays.
    EXPECT_EQ(platform::ContentViewCursor(), platform::CursorKind::kOperationNotAllowed);
    // The point (5, 5) lies in the 40 by 40 frame, so a move alone sets the flag again without an
    // enter event.
    view.mouseMoved(5, 5);
    EXPECT_TRUE(view.mouseMoveDrawView);
    view.mouseExited();
    EXPECT_FALSE(view.mouseMoveDrawView);
    EXPECT_EQ(platform::ContentViewCursor(), platform::CursorKind::kArrow);
}

// Both windows are held while their addresses are compared, so the second cannot reuse the memory
// of a released first one.
TEST(CustomViewsTest, ShareWindowsAreNewEachTime) {
    const auto a = TRShareWindow::defaultShareWindow();
    const auto b = TRShareWindow::defaultShareWindow();
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->contentRect, (ViewRect{0, 0, 800, 600}));
}

}  // namespace

namespace {

TEST(CommandLineTest, FilesAndDeepLinksKeepTheirOrderAndOptionsAreLeftOut) {
    // The first entry is the program's name and is not taken as a file. The empty entry is dropped
    // too, and "b c.3mf" stays one file despite its space. The last path contains the deep link
    // scheme's name but does not start with it, so it counts as a file.
    const char* args[] = {"zqstudio", "a.stl",          "zqstudio://?userID:1&tranID:2",
                          "--sync",   "b c.3mf",        "zqstudio://?modelID:9",
                          "",         "/x/zqstudio.obj"};
    // The count must match the array's eight entries. The cast just fits the argv type; the
    // strings are literals and must not be written to.
    const CommandLineItems items = SplitCommandLine(8, const_cast<char**>(args));
    EXPECT_EQ(items.files, (std::vector<std::string>{"a.stl", "b c.3mf", "/x/zqstudio.obj"}));
    EXPECT_EQ(items.urls,
              (std::vector<std::string>{"zqstudio://?userID:1&tranID:2", "zqstudio://?modelID:9"}));
}

}  // namespace
