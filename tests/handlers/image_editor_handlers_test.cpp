// The editor page's handlers through the real dispatcher, answering a recorded editor page:
// opening pictures, the canvas tools, the relief settings, going back, and the whole road from
// a picture to a relief model in the scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/page_flags.h"
#include "image_editor_test_env.h"
#include "platform/bundle.h"
#include "printjob/print_config.h"
#include "relief_editor/canvas_colors.h"
#include "relief_editor/cg_recet_image.h"
#include "support/mesh_checks.h"
#include "support/picture_headers.h"
#include "view/font_table.h"

namespace zq::test {
namespace {

// Each request is sent as the editor page would send it, and the tests check the answer, the
// scripts recorded for the page and the state behind them: canvas, image bridge, stored step
// pictures and scene models. A file choice or dialog answer is queued before the request that
// consumes it. EditorSettingsTest opens board.png in SetUp, so the fixtures derived from it start
// with a loaded picture, while the opening tests load their own. An answer of "none" means the
// request got no reply. The road tests chain the steps until a relief mesh can be measured.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// rfind with position 0 can match only at the start, so this counts scripts by their head and
// leaves a varying path or tail out of the comparison.
size_t CountPrefix(const std::vector<std::string>& scripts, const std::string& head) {
    size_t n = 0;
    for (const std::string& s : scripts) n += s.rfind(head, 0) == 0 ? 1 : 0;
    return n;
}

class EditorOpenTest : public ImageEditorTest {};

TEST_F(EditorOpenTest, FromZeroStartsThePageAfreshAndLoadsThePicture) {
    const std::string path = WritePicture("Cat.photo.png");
    // Queued first, because the open request takes its file from the panel's prepared answers.
    ChooseInPanel(path);
    EXPECT_EQ(EditorAnswer("async_image_open", R"({"from":0})"), Ok(R"({"response":"back step success"})"));

    ASSERT_EQ(m_panels->openRequests.size(), 1u);
    const platform::OpenPanelRequest& panel = m_panels->openRequests[0];
    EXPECT_EQ(panel.message, L"select images file");
    EXPECT_FALSE(panel.multipleSelection);
    EXPECT_FALSE(panel.chooseDirectories);
    EXPECT_EQ(panel.allowedFileTypes, (std::vector<std::wstring>{L"png", L"jpg", L"bmp"}));

    const std::vector<std::string> events = EditorEvents();
    // Fatal, as front() on an empty list is undefined.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "Image.init();");
    // This is the editor's own copy of the picture, not the chosen path, and it is the copy that
    // the page is told to show.
    const std::optional<std::string> initial = CGRecetImage::shareInstance()->getInitImagePath();
    ASSERT_TRUE(initial);
    EXPECT_EQ(CountPrefix(events, "Image.SetInitialImage('" + *initial + "')"), 1u);
    EXPECT_EQ(CountPrefix(events, "Image.SetReturnBackImage("), 1u);
    EXPECT_EQ(CountPrefix(events, "Image.SetImageSize('120','80');"), 1u);
    EXPECT_EQ(CountPrefix(events, "reverseHover();"), 1u);
    // The page gets the list with no paths yet.
    for (const std::string& e : events) {
        if (e.rfind("Image.SetReturnBackImage(", 0) == 0) {
            EXPECT_EQ(e.find(".png"), std::string::npos) << e;
        }
    }

    // The name ends at the first dot, not at the extension: "Cat.photo.png" becomes "Cat".
    EXPECT_EQ(MACGlobe::sharedMACGlobeManager().loadImageName(), std::optional<std::string>("Cat"));
    // The copy is byte for byte, so the file is not decoded and encoded again on its way into the
    // store.
    EXPECT_EQ(FileBytes(*initial), FileBytes(path));
    // Opening alone records no step; the list grows only when an edit is committed.
    EXPECT_TRUE(CGRecetImage::shareInstance()->callBackImagePaths().empty());
    // The path added is the chosen one, not that of the stored copy.
    EXPECT_EQ(m_addedPaths, std::vector<std::string>{path});
    EXPECT_TRUE(GLSence::instance()->m_reliefView);
    // Width and height equal the numbers sent to the page in SetImageSize; the depth starts at 5.
    EXPECT_EQ(Bridge().getModelSizeWith(), 120.0);
    EXPECT_EQ(Bridge().getModelSizeHeight(), 80.0);
    EXPECT_EQ(Bridge().getModelSizeDepth(), 5.0);
    // The first preview is in the scene.
    EXPECT_TRUE(ModelController::instance()->HasReliefModel());
    EXPECT_EQ(PageFocusFlag.load(), 0);
}

TEST_F(EditorOpenTest, FromOneSendsNoInit) {
    ChooseInPanel(WritePicture("dog.png"));
    // With "from" 1 the page is not started afresh. The request has another name here than in the
    // test above, but gives the same answer.
    EXPECT_EQ(EditorAnswer("async_load_image", R"({"from":1})"), Ok(R"({"response":"back step success"})"));
    EXPECT_EQ(CountPrefix(EditorEvents(), "Image.init();"), 0u);
    EXPECT_EQ(MACGlobe::sharedMACGlobeManager().loadImageName(), std::optional<std::string>("dog"));
}

TEST_F(EditorOpenTest, NullParametersOpenNoPanelAndAnswerNothing) {
    // A usable file is queued although none should be asked for, so a panel opened by mistake
    // would load it and fail the checks below.
    ChooseInPanel(WritePicture("dog.png"));
    EXPECT_EQ(EditorAnswer("async_image_open", "null"), "none");
    EXPECT_TRUE(m_panels->openRequests.empty());
    EXPECT_TRUE(EditorEvents().empty());
    EXPECT_FALSE(ModelController::instance()->HasReliefModel());
}

TEST_F(EditorOpenTest, CancelledPanelIsAFailureAndKeepsTheEditor) {
    OpenPicture(WritePicture("first.png"));
    // The stored path is kept from before the cancel, to prove afterwards that the file was not
    // deleted in preparation for a new picture.
    const std::optional<std::string> initial = CGRecetImage::shareInstance()->getInitImagePath();
    ASSERT_TRUE(initial && std::filesystem::exists(*initial));
    m_panels->openAnswers.push_back(std::nullopt);
    EXPECT_EQ(EditorAnswer("async_image_open", R"({"from":1})"),
              "failure 0:{\"result\":{\"response\":\"back step failure\"}}");
    EXPECT_TRUE(std::filesystem::exists(*initial));
    EXPECT_TRUE(ModelController::instance()->HasReliefModel());
    EXPECT_EQ(MACGlobe::sharedMACGlobeManager().loadImageName(), std::optional<std::string>("first"));
}

TEST_F(EditorOpenTest, FileThatIsNoPictureIsAFailureAndChangesNothing) {
    OpenPicture(WritePicture("first.png"));
    const std::string bogus = (m_pictures / "broken.png").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the editor reads it. The .png name passes the panel's file types; only the content is
    // wrong.
    std::ofstream(bogus) << "not a picture";
    ChooseInPanel(bogus);
    EXPECT_EQ(EditorAnswer("async_image_open", R"({"from":1})"),
              "failure 0:{\"result\":{\"response\":\"back step failure\",\"reason\":\"not a picture\"}}");
    EXPECT_TRUE(ModelController::instance()->HasReliefModel());
    EXPECT_EQ(MACGlobe::sharedMACGlobeManager().loadImageName(), std::optional<std::string>("first"));
    // The picture opened first must still be loaded: its name and surface survive the refused one.
    EXPECT_FALSE(Bridge().GetSurface().empty());
}

// A PNG whose header states 10,000 x 10,000 pixels (the signature and the IHDR chunk; the
// picture data never comes, so only a decoder would notice) is refused from its header.
TEST_F(EditorOpenTest, PictureTooLargeIsRefusedFromItsHeader) {
    OpenPicture(WritePicture("first.png"));
    const std::string huge = (m_pictures / "huge.png").string();
    const unsigned char header[] = {0x89, 'P', 'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A, 0,    0,
                                    0,    13,  'I',  'H',  'D',  'R',  0,    0,    0x27, 0x10,
                                    0,    0,   0x27, 0x10, 8,    2,    0,    0,    0};
    // Opened in binary mode so that no byte is altered, and closed at the end of the statement
    // like any temporary stream.
    std::ofstream(huge, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
    ChooseInPanel(huge);
    EXPECT_EQ(EditorAnswer("async_image_open", R"({"from":1})"),
              "failure 0:{\"result\":{\"response\":\"back step failure\",\"reason\":\"too large\"}}");
    EXPECT_EQ(MACGlobe::sharedMACGlobeManager().loadImageName(), std::optional<std::string>("first"));
    EXPECT_FALSE(Bridge().GetSurface().empty());
}

// Header-only files of each layout the decoder reads, all named as the panel offers them:
// the size check goes by the bytes as the decoder does.
struct OversizeCase {
    // Used as the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    PictureBytes bytes;
};

class EditorOversizeTest : public ImageEditorTest, public ::testing::WithParamInterface<OversizeCase> {};

TEST_P(EditorOversizeTest, IsRefusedFromItsHeaderWhateverItsName) {
    OpenPicture(WritePicture("first.png"));
    // Every layout is stored under the same .png name, so a check that trusted the extension would
    // misread all but the PNG case.
    const std::string big = (m_pictures / "big.png").string();
    std::ofstream(big, std::ios::binary)
        .write(reinterpret_cast<const char*>(GetParam().bytes.data()),
               static_cast<std::streamsize>(GetParam().bytes.size()));
    ChooseInPanel(big);
    EXPECT_EQ(EditorAnswer("async_image_open", R"({"from":1})"),
              "failure 0:{\"result\":{\"response\":\"back step failure\",\"reason\":\"too large\"}}");
    EXPECT_EQ(MACGlobe::sharedMACGlobeManager().loadImageName(), std::optional<std::string>("first"));
    EXPECT_FALSE(Bridge().GetSurface().empty());
}

// The sizes run from 16384 x 16384, about 268 million pixels, upwards. In the last case 4294967295
// squared is about 1.8e19, above the signed 64-bit limit of about 9.2e18; a wrapped product could
// look small and let the picture through.
INSTANTIATE_TEST_SUITE_P(
    Layouts, EditorOversizeTest,
    ::testing::Values(OversizeCase{"webp", WebpLosslessHeader(16384, 16384)},
                      OversizeCase{"webp_extended", WebpExtendedHeader(1 << 24, 1 << 24)},
                      OversizeCase{"tiff", TiffHeader(20000, 20000)},
                      OversizeCase{"ppm", PpmHeader(20000, 20000)},
                      // 32-bit fields whose product overflows a signed 64-bit count.
                      OversizeCase{"png_of_the_largest_fields", PngHeader(0xFFFFFFFFu, 0xFFFFFFFFu)}),
    [](const ::testing::TestParamInfo<OversizeCase>& info) { return std::string(info.param.name); });

class EditorSettingsTest : public ImageEditorTest {
protected:
    void SetUp() override {
        ImageEditorTest::SetUp();
        OpenPicture(WritePicture("board.png"));
    }
    // Compares exactly, without a tolerance, which works because the sizes expected here are whole
    // numbers.
    void ExpectSize(double w, double h, double d) {
        EXPECT_EQ(Bridge().getModelSizeWith(), w);
        EXPECT_EQ(Bridge().getModelSizeHeight(), h);
        EXPECT_EQ(Bridge().getModelSizeDepth(), d);
    }
};

TEST_F(EditorSettingsTest, SetSizeCutsToWholeNumbersWithDepth100) {
    // One value is a number and the other a text, and both are accepted. The fraction is cut, not
    // rounded: 80.9 gives 80. The depth of 100 is not part of the request.
    EXPECT_EQ(EditorAnswer("async_image_setsize", R"({"x":80.9,"y":"40.2"})"), "none");
    ExpectSize(80, 40, 100);
}

TEST_F(EditorSettingsTest, BaseModelTypesRememberTheBoardSize) {
    // Set upright, 80 wide and 120 high, to show that the remembered board size comes back with
    // the longer side as its width.
    Bridge().imageprocees_SetModelSize(80, 120, 5);
    EXPECT_EQ(EditorAnswer("async_image_setbasemodeltype", R"({"type":1})"),
              Ok(R"({"response":"set base model type success"})"));
    EXPECT_EQ(Bridge().imageProcess_GetShape(), 3);
    EXPECT_EQ(Bridge().modeSizeWidth_last(), 120.0f);
    EXPECT_EQ(Bridge().modeSizeHeight_last(), 80.0f);
    EXPECT_EQ(Bridge().modeSizeDepth_last(), 5.0f);
    // Type 1 brings its own size of 140 x 120 x 120; the board size survives only in the "last"
    // values checked above.
    ExpectSize(140, 120, 120);
    EXPECT_EQ(EditorAnswer("async_image_getbasemodeltype"), Ok(R"({"type":"1"})"));

    EditorAnswer("async_image_setbasemodeltype", R"({"type":2})");
    EXPECT_EQ(Bridge().imageProcess_GetShape(), 7);
    ExpectSize(110, 70, 2);
    EXPECT_EQ(EditorAnswer("async_image_getbasemodeltype"), Ok(R"({"type":"2"})"));
    // Moving from type 2 to type 1 must not remember the 110 x 70 of type 2 as the board size, so
    // the width is still 120.
    EditorAnswer("async_image_setbasemodeltype", R"({"type":"1"})");
    EXPECT_EQ(Bridge().imageProcess_GetShape(), 3);
    EXPECT_EQ(Bridge().modeSizeWidth_last(), 120.0f);

    EditorAnswer("async_image_setbasemodeltype", R"({"type":0})");
    EXPECT_EQ(Bridge().imageProcess_GetShape(), 6);
    // Type 0 takes the remembered board size back into use.
    ExpectSize(120, 80, 5);
    EXPECT_EQ(EditorAnswer("async_image_getbasemodeltype"), Ok(R"({"type":"0"})"));

    // Another type keeps the shape and still answers.
    EXPECT_EQ(EditorAnswer("async_image_setbasemodeltype", R"({"type":9})"),
              Ok(R"({"response":"set base model type success"})"));
    EXPECT_EQ(Bridge().imageProcess_GetShape(), 6);
    // Null parameters get no answer at all, unlike the unknown type 9.
    EXPECT_EQ(EditorAnswer("async_image_setbasemodeltype", "null"), "none");
}

TEST_F(EditorSettingsTest, HeightsAreSetAndAnsweredWithOneDecimal) {
    // Sent once as a number and once as text; both come back as text with one decimal, 3 as "3.0".
    EditorAnswer("async_image_setheight_model", R"({"height":3})");
    EditorAnswer("async_image_setheight_base", R"({"height":"1"})");
    EXPECT_EQ(EditorAnswer("async_image_getheight_modelheight_baseheight"),
              Ok(R"({"modelheight":"3.0","baseheight":"1.0"})"));
    EXPECT_EQ(EditorAnswer("async_image_setheight_base", "null"), "none");
    // The unanswered null request must not have reset the height set before.
    EXPECT_EQ(Bridge().getBaseHeight(), 1.0f);
}

TEST_F(EditorSettingsTest, StyleGrayIsExactAndReversingTwiceRestoresTheFlag) {
    // Sculpture goes first so that the method is 2, and the 0 seen after Gray is then known to
    // come from the request.
    EditorAnswer("async_image_style", R"({"style":"Sculpture"})");
    EXPECT_EQ(Bridge().WithEngine([](CImageProcess& e) { return e.m_Method; }), 2);
    EditorAnswer("async_image_style", R"({"style":"Gray"})");
    EXPECT_EQ(Bridge().WithEngine([](CImageProcess& e) { return e.m_Method; }), 0);

    // The flag is compared with its own earlier value, so the test does not depend on how it
    // starts.
    const bool before = Bridge().getImageModel_Reverse();
    EXPECT_EQ(EditorAnswer("async_image_reverse"), Ok(R"("success")"));
    EXPECT_NE(Bridge().getImageModel_Reverse(), before);
    EXPECT_EQ(EditorAnswer("async_image_reverse"), Ok(R"("success")"));
    EXPECT_EQ(Bridge().getImageModel_Reverse(), before);

    // Unlike the check of async_image_reverse above, this one also requires that exactly one more
    // picture is shown.
    const int shown = m_views.pictures;
    EXPECT_EQ(EditorAnswer("async_reverse"), Ok(R"({"response":"reverse success"})"));
    EXPECT_EQ(m_views.pictures, shown + 1);
    EXPECT_FALSE(m_views.shown.empty());
    EditorAnswer("async_reverse");
}

TEST_F(EditorSettingsTest, FitProportionSendsTheFittedSize) {
    // Drops the scripts sent while SetUp opened the picture; the list below is compared as a
    // whole.
    m_editorView.Clear();
    SendEditor("async_image_fit_proportion");
    const cv::Size2d fitted = {Bridge().getModelSizeWith(), Bridge().getModelSizeHeight()};
    // Whole numbers only, so the casts to int below lose nothing when the expected script is
    // built.
    EXPECT_EQ(fitted.width, std::trunc(fitted.width));
    const std::string expected = "Image.SetImageSize('" + std::to_string(static_cast<int>(fitted.width)) +
                                 "','" + std::to_string(static_cast<int>(fitted.height)) + "')";
    // The expected text is made from the bridge's size, so this checks that page and bridge agree.
    // The script has no closing semicolon, unlike the SetImageSize sent when a picture opens, and
    // the comparison is exact.
    EXPECT_EQ(EditorEvents(), std::vector<std::string>{expected});
    EXPECT_GE(fitted.width, 10.0);
    EXPECT_GE(fitted.height, 10.0);
}

// One tool request and the canvas state it must leave. The pens use draw types 201 to 205, the
// eraser 207, and the cut shapes listed below 402, 403 and 405.
struct ToolCase {
    const char* method;
    const char* params;
    int drawType;
    float penSize;
    RGBAColor colour;
    const char* page;  // after the request
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ToolCase; without it a failing case would be printed as raw bytes.
void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << c.method << " " << c.params;
}

class EditorToolTest : public EditorSettingsTest, public testing::WithParamInterface<ToolCase> {};

TEST_P(EditorToolTest, SelectsTheCanvasTool) {
    const ToolCase& c = GetParam();
    // Hidden beforehand, so that finding the canvas visible afterwards proves the request showed
    // it.
    Canvas().hidden = true;
    EXPECT_EQ(EditorAnswer(c.method, c.params), "none");
    EXPECT_FALSE(Canvas().hidden);
    EXPECT_EQ(Canvas().Dr_drawType, c.drawType);
    EXPECT_EQ(Canvas().Dr_penSize, c.penSize);
    // The colour is compared only for pens and eraser; the kBlack in the cut rows is never
    // checked.
    if (c.drawType < 400) {
        EXPECT_EQ(Canvas().Dr_drawColor, c.colour);
    }
    EXPECT_EQ(Canvas().m_pageNow, std::optional<std::string>(c.page));
    EXPECT_FALSE(Canvas().isMove);
}

using namespace canvas_colors;
// Sizes may be numbers or text, and "style" may be a boolean or 0 and 1. The cut requests name no
// size, yet the canvas must end with size 2. The eraser is a white pen and reports the page "pen".
INSTANTIATE_TEST_SUITE_P(
    Tools, EditorToolTest,
    testing::Values(
        ToolCase{"async_image_pen", R"({"size":7,"color":"blue","shape":"line"})", 201, 7, kBlue, "pen"},
        ToolCase{"async_image_pen", R"({"size":"4","color":"red","shape":"curve"})", 202, 4, kRed, "pen"},
        ToolCase{"async_image_pen", R"({"size":3,"color":"green","shape":"rect"})", 203, 3, kGreen, "pen"},
        ToolCase{"async_image_pen", R"({"size":3,"color":"black","shape":"ellipse"})", 204, 3, kBlack, "pen"},
        ToolCase{"async_image_pen", R"({"size":3,"color":"yellow","shape":"circle"})", 205, 3, kYellow,
                 "pen"},
        ToolCase{"async_image_eraser_setsize", R"({"size":12})", 207, 12, kWhite, "pen"},
        ToolCase{"async_image_cut", R"({"shape":"rect","style":true})", 403, 2, kBlack, "cut"},
        ToolCase{"async_image_cut", R"({"shape":"heart","style":0})", 402, 2, kBlack, "cut"},
        ToolCase{"async_image_cut", R"({"shape":"circlehole","style":1})", 405, 2, kBlack, "cut"}));

TEST_F(EditorSettingsTest, ToolSettersChangeOnlyTheirPart) {
    // Gives size, colour and shape known values, so each setter below can be seen to change its
    // own part and leave the others.
    EditorAnswer("async_image_pen", R"({"size":7,"color":"blue","shape":"line"})");
    EditorAnswer("async_image_pen_setcolor", R"({"color":"orange"})");
    EXPECT_EQ(Canvas().Dr_penSize, 7.0f);
    EXPECT_EQ(Canvas().Dr_drawColor, kOrange);
    EditorAnswer("async_image_pen_setsize", R"({"size":11})");
    EXPECT_EQ(Canvas().Dr_penSize, 11.0f);
    EXPECT_EQ(Canvas().Dr_drawColor, kOrange);
    EditorAnswer("async_image_pen_setshape", R"({"shape":"rect"})");
    EXPECT_EQ(Canvas().Dr_drawType, 203);

    // Starts unlocked, so the lock found after the next request was set by it.
    EditorAnswer("async_image_cut", R"({"shape":"rect","style":false})");
    EXPECT_FALSE(Canvas().Cut_isLockSize);
    EditorAnswer("async_image_cut_same_size", R"({"style":true})");
    EXPECT_TRUE(Canvas().Cut_isLockSize);
    EditorAnswer("async_image_cut_shape", R"({"shape":"transhole"})");
    // "transhole" leads to 403, the draw type that "rect" also gets in the tool table.
    EXPECT_EQ(Canvas().Dr_drawType, 403);
    EditorAnswer("async_image_cut_shape", R"({"shape":"circle"})");
    EXPECT_EQ(Canvas().Dr_drawType, 404);

    EditorAnswer("async_image_text_color", R"({"color":"pink"})");
    // The text colour "pink" ends up as the canvas red.
    EXPECT_EQ(Canvas().textFileTitleColor, kRed);
    EditorAnswer("async_image_move", R"({"move":true})");
    EXPECT_TRUE(Canvas().isMove);
    EditorAnswer("async_image_move", R"({"move":false})");
    EXPECT_FALSE(Canvas().isMove);
    EditorAnswer("async_image_mousedown_webview");
    EXPECT_EQ(m_views.cursorResets, 1);
}

TEST_F(EditorSettingsTest, FontListComesFromTheFontFolder) {
    const std::filesystem::path resources = m_root.path() / "resources";
    std::filesystem::create_directories(resources / "NFonts");
    // The resource folder is a setting shared by the whole process, so the old one is kept to be
    // put back at the end.
    const std::string before = platform::ResourceFolder();
    platform::SetResourceFolder(resources.string());
    // A folder without fonts is an answer with an empty list, not a failure.
    EXPECT_EQ(EditorAnswer("async_image_get_font"), Ok(R"({"fonts":[]})"));
    EXPECT_TRUE(GetFontTable().empty());
    std::ofstream(resources / "NFonts" / "Beta.ttf") << "x";
    std::ofstream(resources / "NFonts" / "Alpha.ttf") << "x";
    // The second request sees files created after the first, so the folder is read again each
    // time. Beta was written before Alpha, so the order shown is by name, and the extension is
    // dropped.
    EXPECT_EQ(EditorAnswer("async_image_get_font"), Ok(R"({"fonts":["Alpha","Beta"]})"));
    EXPECT_EQ(GetFontTable().at(L"Alpha"), (resources / "NFonts" / "Alpha.ttf").wstring());
    // The checks above are all EXPECTs. A fatal ASSERT would return before this line and leave
    // later tests with the temporary folder.
    platform::SetResourceFolder(before);
}

// The whole road: open, every shape and style, draw and cut, step back, convert.
class EditorRoadTest : public EditorSettingsTest {
protected:
    // One pen line and one rectangular cut on the canvas, committed.
    void DrawAndCommit(float offset) {
        // A failed ASSERT in this helper ends only the helper, not the test that called it. The
        // offset shifts the start of the line: with 0 it runs from (20, 20) to (200, 140).
        EditorAnswer("async_image_pen", R"({"size":6,"color":"black","shape":"line"})");
        ASSERT_TRUE(Canvas().saveDrawModeWithPoints({{20 + offset, 20}, {200, 140}}));
        EditorAnswer("async_image_cut", R"({"shape":"recthole","style":false})");
        ASSERT_TRUE(Canvas().saveDrawModeWithPoints({{100, 60}, {140, 100}}));
        // Cleared just before the commit, so a caller that reads the events afterwards sees only
        // what the commit sent.
        m_editorView.Clear();
        EXPECT_EQ(EditorAnswer("async_image_to3d"), "none");
        // The commit uses up the drawn shapes and hides the canvas; another commit would need new
        // drawing.
        EXPECT_TRUE(Canvas().DrawPenArray.empty());
        EXPECT_TRUE(Canvas().hidden);
    }
    // Resolves the ids through the controller, so the pointers come in the order of its id list
    // and can be compared with those a test got earlier.
    std::vector<Model*> Models() {
        std::vector<int> ids;
        ModelController::instance()->GetModelIdList(ids);
        std::vector<Model*> out;
        for (int id : ids) out.push_back(ModelController::instance()->FindModel(id));
        return out;
    }
};

TEST_F(EditorRoadTest, PictureBecomesAClosedReliefOfTheGivenBox) {
    // The order counts: the loop ends on type 0 and the styles below on Gray, and the rest of the
    // road runs with these last settings.
    for (const char* type : {"1", "2", "0"}) {
        EditorAnswer("async_image_setbasemodeltype", std::string("{\"type\":") + type + "}");
        EXPECT_TRUE(ModelController::instance()->HasReliefModel()) << type;
    }
    for (const char* style : {"Sculpture", "Gray"})
        EditorAnswer("async_image_style", std::string("{\"style\":\"") + style + "\"}");

    DrawAndCommit(0);
    // Fatal, because going back to step one below needs this saved step.
    ASSERT_EQ(CGRecetImage::shareInstance()->callBackImagePaths().size(), 1u);
    EXPECT_EQ(CountPrefix(EditorEvents(), "Image.SetReturnBackImage("), 1u);
    // The edited picture is shown and the preview follows it.
    EXPECT_EQ(m_views.shown.size(), cv::Size(120, 80));
    EXPECT_TRUE(ModelController::instance()->HasReliefModel());

    // Back to the first step: the page's heights stay.
    EditorAnswer("async_image_setheight_base", R"({"height":2})");
    EditorAnswer("async_image_setheight_model", R"({"height":5})");
    EditorAnswer("async_image_setsize", R"({"x":60,"y":40})");
    m_editorView.Clear();
    EXPECT_EQ(EditorAnswer("async_image_back", R"({"step":"one"})"), "none");
    EXPECT_EQ(Bridge().getBaseHeight(), 2.0f);
    EXPECT_EQ(Bridge().getModelHeight(), 5.0f);
    EXPECT_EQ(CountPrefix(EditorEvents(), "Image.SetImageSize('60','40');"), 1u);
    EXPECT_TRUE(Canvas().hidden);

    // Leave with YES: the relief enters the scene.
    m_dialogs->answers.push_back({0, {}});
    EXPECT_EQ(EditorAnswer("async_image_exit"), Ok("true"));
    const std::vector<Model*> models = Models();
    // Fatal, since the only model is indexed next. The count also shows that the preview was not
    // left beside the finished relief.
    ASSERT_EQ(models.size(), 1u);
    auto* relief = dynamic_cast<TModel*>(models[0]);
    ASSERT_NE(relief, nullptr);
    // The model is now an ordinary one and no longer marked as a preview.
    EXPECT_EQ(relief->m_bReliefPreview, 0);
    EXPECT_TRUE(IsClosed(*relief->m_pMesh));
    // On a closed mesh a positive signed volume means that the triangles face outwards; an
    // inside-out relief would be closed too, but negative.
    EXPECT_GT(SignedVolume(*relief->m_pMesh), 0.0);
    const CBoundBox3D box = relief->GetTransformedBoundBox(nullptr);
    // Sorted into longer and shorter side below, so the check holds whichever axis the 60 lies
    // along.
    const double dx = box.m_ptMax.x - box.m_ptMin.x, dy = box.m_ptMax.y - box.m_ptMin.y;
    // Width and height within one cell of the relief grid.
    EXPECT_NEAR(std::max(dx, dy), 60.0, 0.6);
    EXPECT_NEAR(std::min(dx, dy), 40.0, 0.4);
    // Base and relief height: the white patch reaches the full height.
    EXPECT_NEAR(box.m_ptMax.z - box.m_ptMin.z, 2.0 + 5.0, 1e-3);
    EXPECT_FALSE(GLSence::instance()->m_reliefView);
}

TEST_F(EditorRoadTest, LeavingWithNoLeavesTheSceneAsItWas) {
    // Placed before the edit, so the scene has something that must be left untouched.
    TModel* cube = AddCube(false);
    DrawAndCommit(0);
    EXPECT_TRUE(ModelController::instance()->HasReliefModel());
    m_dialogs->answers.push_back({2, {}});
    EXPECT_EQ(EditorAnswer("async_image_exit"), Ok(R"("success")"));
    // Compares pointers: the same cube object has to remain, alone, and not a copy of it.
    EXPECT_EQ(Models(), std::vector<Model*>{cube});
    EXPECT_FALSE(ModelController::instance()->HasReliefModel());
    // Leaving also drops the committed steps, so the next picture does not inherit them.
    EXPECT_TRUE(CGRecetImage::shareInstance()->callBackImagePaths().empty());
}

TEST_F(EditorRoadTest, StepsBeyondTheSavedOnesChangeNothing) {
    // One commit saves one step, which makes "two" the first step that is missing and "six" one
    // far beyond it.
    DrawAndCommit(0);
    m_editorView.Clear();
    const int shown = m_views.pictures;
    EXPECT_EQ(EditorAnswer("async_image_back", R"({"step":"six"})"), "none");
    EXPECT_EQ(EditorAnswer("async_image_back", R"({"step":"two"})"), "none");
    EXPECT_TRUE(EditorEvents().empty());
    // No reply, no script and no newly shown picture: the request is dropped whole.
    EXPECT_EQ(m_views.pictures, shown);
}

TEST_F(EditorRoadTest, BackToTheInitialPictureShowsIt) {
    DrawAndCommit(0);
    const int shown = m_views.pictures;
    EXPECT_EQ(EditorAnswer("async_image_initial"), "none");
    // Exactly one more picture is shown, and it has the opened picture's size of 120 x 80.
    EXPECT_EQ(m_views.pictures, shown + 1);
    EXPECT_EQ(m_views.shown.size(), cv::Size(120, 80));
    EXPECT_TRUE(Canvas().hidden);
}

// Picture paths handed to the editor rather than chosen in its panel.
class EditorPicturePathTest : public EditorSettingsTest {};

TEST_F(EditorPicturePathTest, OnlyChosenAndStoreFilesOpen) {
    // SetUp opened this file through the panel, which is what makes its path acceptable here.
    const std::string chosen = (m_pictures / "board.png").string();
    EXPECT_TRUE(m_editor->loadLocalStepImageWithImagePath(chosen));
    // A real picture in the same folder as the chosen one, so the refusal comes from the path and
    // not from the content or the folder.
    const std::string other = WritePicture("never_chosen.png");
    EXPECT_FALSE(m_editor->loadLocalStepImageWithImagePath(other));
    // The detour through ".." leads to the same file that was never chosen, so writing its path
    // differently must not change the result.
    EXPECT_FALSE(m_editor->loadLocalStepImageWithImagePath(
        (m_pictures / ".." / "pictures" / "never_chosen.png").string()));
    const std::filesystem::path link = m_pictures / "link.png";
    // The link has a name of its own in the pictures folder, but its target was never chosen, and
    // the target decides.
    std::filesystem::create_symlink(other, link);
    EXPECT_FALSE(m_editor->loadLocalStepImageWithImagePath(link.string()));
    EXPECT_FALSE(m_editor->loadLocalStepImageWithImagePath("/etc/passwd"));
    EXPECT_FALSE(m_editor->loadLocalStepImageWithImagePath(""));
    const std::optional<std::string> initial = CGRecetImage::shareInstance()->getInitImagePath();
    ASSERT_TRUE(initial);
    // The store's own file opens although it was never picked in the panel; going back to a step
    // relies on such paths.
    EXPECT_TRUE(m_editor->loadLocalStepImageWithImagePath(*initial));
    // A name in the store's folder that the store never writes.
    const std::string stranger = (std::filesystem::path(*initial).parent_path() / "notes.png").string();
    // A copy of a readable picture, so only its name sets it apart from the files the store wrote.
    std::filesystem::copy_file(other, stranger);
    EXPECT_FALSE(m_editor->loadLocalStepImageWithImagePath(stranger));
}

}  // namespace
}  // namespace zq::test
