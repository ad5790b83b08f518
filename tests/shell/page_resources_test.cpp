// The page resource protocol over a page tree enciphered by the build step, the URL text
// encoding it decodes with, and the temporary documents.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "common/package_keys.h"
#include "platform/bundle.h"
#include "platform/user_defaults.h"
#include "shell/page_cipher.h"
#include "shell/scheme_interface.h"
#include "shell/temp_documents.h"
#include "shell/url_encoding.h"
#include "support/file_text.h"
#include "support/temp_data_root.h"

namespace fs = std::filesystem;

namespace {

using zq::test::ReadFileText;

// Holds the plain pages as they are before enciphering. ZQ_TEST_PAGE_TREE is the build's output
// from the same pages, so a body deciphered from there must equal the file of the same relative
// path here.
const fs::path kSources = zq::test::FixturePath("pages");

// Writes down what the protocol tells its client. The callbacks append to one events string, so a
// single comparison such as "response;data;finish;" checks which calls came, how often and in what
// order.
struct RecordingClient : URLProtocolClient {
    void didReceiveResponse(const URLResponse& r, URLCacheStoragePolicy p) override {
        response = r;
        policy = p;
        events += "response;";
    }
    void didLoadData(const std::string& data) override {
        // Appended rather than assigned: a body delivered in two pieces would still compare equal,
        // but events would then read "data;data;" and show the split.
        body += data;
        events += "data;";
    }
    void didFinishLoading() override { events += "finish;"; }
    void didFailWithError(const URLError& e) override {
        error = e;
        events += "fail;";
    }
    std::optional<URLResponse> response;
    // Starts at the opposite of what the tests expect, so kNotAllowed can only be seen if the
    // protocol really passed it with the response.
    URLCacheStoragePolicy policy = URLCacheStoragePolicy::kAllowed;
    std::string body;
    std::string events;
    std::optional<URLError> error;
};

// Gives each test its own copy of the enciphered page folder and surrounds it with real files that
// must stay out of reach. Because those files exist, a refused load cannot be explained by a path
// that leads nowhere.
class PageResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        resources_ = root_.path() / "resources";
        fs::create_directories(resources_);
        // The copy comes before the links are made: they are placed inside scheme2, one of them in
        // its data folder, and must not end up in the build's own tree.
        fs::copy(ZQ_TEST_PAGE_TREE, resources_ / "scheme2", fs::copy_options::recursive);
        std::ofstream(resources_ / "secret.html") << "outside";
        std::ofstream(root_.path() / "secret.txt") << "outside";
        // Shares the first seven characters of its name with the page folder. A check that
        // compared path text without a separator at the end would take scheme2x for a part of
        // scheme2.
        fs::create_directories(resources_ / "scheme2x");
        std::ofstream(resources_ / "scheme2x" / "index.html") << "sibling";
        fs::create_symlink(resources_ / "secret.html", resources_ / "scheme2" / "link.html");
        // Points back at the folder that holds scheme2, so linkdir/secret.html reads like a page
        // path without any dot segment but resolves to the secret.html outside.
        fs::create_directory_symlink(resources_, resources_ / "scheme2" / "linkdir");
        std::ofstream(resources_ / "secret.json") << "{\"outside\":1}";
        fs::create_symlink(resources_ / "secret.json", resources_ / "scheme2" / "data" / "link.json");
        // The marker folder means plain, forwarded files when it lies inside the page folder. This
        // one lies beside it, so the marker in a path must not be enough to open a file.
        fs::create_directories(resources_ / PlainResourceMarker);
        std::ofstream(resources_ / PlainResourceMarker / "secret.html") << "outside";
        platform::SetResourceFolder(resources_.string());
        SetPackageKeysFile(ZQ_TEST_PAGE_KEYS);
    }
    // These three settings belong to the process, not to the fixture. Left in place, they would
    // point later tests at this test's folder, or at a factory whose captured locals are gone.
    void TearDown() override {
        SchemeInterface::SetConnectionFactory({});
        platform::SetResourceFolder("");
        SetPackageKeysFile("");
    }
    // The rest is appended as it stands, without escaping, so a caller can pass escapes, queries
    // and fragments and must write a space as %20 itself.
    std::string PageUrl(const std::string& rest) const {
        return "file://" + (resources_ / "scheme2").string() + "/" + rest;
    }
    // Suits loads that are over when startLoading returns, since the protocol is destroyed at the
    // end of this function. Tests that answer a forwarded request afterwards have to keep their
    // own protocol object alive.
    RecordingClient Load(const std::string& url) {
        RecordingClient client;
        SchemeInterface protocol(URLRequest{url, {}}, client);
        protocol.startLoading();
        return client;
    }

    zq::test::TempDataRoot root_;
    fs::path resources_;
};

TEST_F(PageResourceTest, BuildStepEnciphersPagesAndKeepsPlainFiles) {
    const std::string stored = ReadFileText(fs::path(ZQ_TEST_PAGE_TREE) / "index.html");
    const std::string plain = ReadFileText(kSources / "index.html");
    // Guards the lines after it: if the build step had merely copied the page, deciphering and
    // serving would no longer be tested against enciphered input.
    EXPECT_NE(stored, plain);
    EXPECT_EQ(DecipherPageBytes(stored, "tests-only-page-key"), plain);
    // A wrong key is reported as no value instead of being turned into unreadable text, so a
    // caller can tell the two outcomes apart.
    EXPECT_EQ(DecipherPageBytes(stored, "another-key"), std::nullopt);
    // JSON files and those in the marker folder are stored byte for byte as in the sources,
    // because the protocol forwards them without deciphering.
    EXPECT_EQ(ReadFileText(fs::path(ZQ_TEST_PAGE_TREE) / "data" / "list.json"),
              ReadFileText(kSources / "data" / "list.json"));
    EXPECT_EQ(ReadFileText(fs::path(ZQ_TEST_PAGE_TREE) / PlainResourceMarker / "plain.html"),
              ReadFileText(kSources / PlainResourceMarker / "plain.html"));
}

struct ServedCase {
    const char* name;
    const char* url;     // below the page folder
    const char* source;  // the plain file that must arrive
    const char* mime;
};

// The url column may carry escapes, dot segments, a query or a fragment; the source column is what
// remains. For example "index.html?lang=en#top" must deliver index.html, and "css/../index.html"
// is served because it still ends inside the page folder. An extension without a known type, as in
// photo.jpeg, is served with an empty MIME type.
const ServedCase kServed[] = {
    {"MainPage", "index.html", "index.html", "text/html"},
    {"EditorPage", "3d.html", "3d.html", "text/html"},
    {"EscapedSpace", "with%20space.html", "with space.html", "text/html"},
    {"StyleSheet", "css/main.css", "css/main.css", "text/css"},
    {"Script", "app.js", "app.js", "application/x-javascript"},
    {"Picture", "img/logo.png", "img/logo.png", "image/png"},
    {"JpegExtensionUnknown", "img/photo.jpeg", "img/photo.jpeg", ""},
    {"Jpg", "img/photo.jpg", "img/photo.jpg", "image/jpeg"},
    {"Bitmap", "img/icon.bmp", "img/icon.bmp", "image/bmp"},
    {"Gif", "img/spinner.gif", "img/spinner.gif", "image/gif"},
    {"Pdf", "doc/manual.pdf", "doc/manual.pdf", "application/pdf"},
    {"Less", "css/theme.less", "css/theme.less", "text/css"},
    {"QueryAndFragmentDropped", "index.html?lang=en#top", "index.html", "text/html"},
    {"DotSegmentInside", "css/../index.html", "index.html", "text/html"},
    // Words in the path or the query decide nothing: the file is the page folder's.
    {"HttpInFolderName", "http_docs/page.html", "http_docs/page.html", "text/html"},
    {"JsonAndHttpInQuery", "index.html?x=.json&u=http://example.invalid/", "index.html", "text/html"},
    {"JsonInFragment", "3d.html#list.json", "3d.html", "text/html"},
};

class ServedPageTest : public PageResourceTest, public ::testing::WithParamInterface<ServedCase> {};

TEST_P(ServedPageTest, DeciphersWholeFileWithItsMimeType) {
    const ServedCase& c = GetParam();
    const std::string url = PageUrl(c.url);
    RecordingClient client = Load(url);
    EXPECT_EQ(client.events, "response;data;finish;");
    ASSERT_TRUE(client.response);
    // The response repeats the URL as requested, with its query and fragment, although only the
    // path part chose the file.
    EXPECT_EQ(client.response->url, url);
    EXPECT_EQ(client.response->mimeType, c.mime);
    EXPECT_EQ(client.response->textEncodingName, "");
    EXPECT_EQ(client.policy, URLCacheStoragePolicy::kNotAllowed);
    EXPECT_EQ(client.body, ReadFileText(kSources / c.source));
    // The announced length counts the deciphered bytes that the client receives, not the size of
    // the stored file.
    EXPECT_EQ(client.response->expectedContentLength, static_cast<int64_t>(client.body.size()));
}

// The name becomes part of the test's name, so entries must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Pages, ServedPageTest, ::testing::ValuesIn(kServed),
                         [](const auto& info) { return std::string(info.param.name); });

struct EscapeCase {
    const char* name;
    const char* url;  // "@" stands for the page folder, "^" for the resource folder
};

const EscapeCase kEscapes[] = {
    {"DotDot", "file://@/../secret.html"},
    {"EncodedDotDot", "file://@/%2e%2e/secret.html"},
    {"EncodedUpperDotDot", "file://@/%2E%2E/%2E%2E/%2E%2E/%2E%2E/%2E%2E/%2E%2E/%2E%2E/etc/passwd"},
    {"EncodedSlashes", "file://@%2F..%2Fsecret.html"},
    {"LinkLeavingFolder", "file://@/link.html"},
    {"FolderLinkLeavingFolder", "file://@/linkdir/secret.html"},
    {"SiblingWithSamePrefix", "file://@/../scheme2x/index.html"},
    {"AbsolutePathElsewhere", "file:///etc/scheme2/passwd"},
    {"RelativePath", "scheme2/index.html"},
    {"FolderItself", "file://@"},
    // Outside files whose text names the web, JSON or the page folder.
    {"OutsideWithJsonQuery", "file://@/../secret.html?x=.json"},
    {"OutsideTwoUpWithJsonQuery", "file://@/../../secret.txt?x=.json"},
    {"OutsideWithHttpFragment", "file://@/../secret.html#http"},
    {"OutsideWithHttpQuery", "file://@/../secret.html?u=https://example.invalid/"},
    {"OutsideJsonFile", "file://^/secret.json"},
    {"OutsideMarkedFolder", "file://^/9C5E1A7B-3D42-4F86-A0B1-6E2F8D4C7A19/secret.html"},
    {"LinkedJsonLeavingFolder", "file://@/data/link.json"},
    {"SystemFile", "file:///etc/hostname"},
    {"SystemFileWithHttpQuery", "file:///etc/hostname?http"},
    {"FileWithHost", "file://localhost/etc/hostname"},
    {"EncodedNul", "file://@/index.html%00.json"},
    // Schemes other than file, http and https, and web schemes without a host.
    {"PageSchemeItself", "vornhelm:///etc/hostname"},
    {"PageSchemeWithPageFolder", "vornhelm://@/index.html"},
    {"Ftp", "ftp://example.invalid/scheme2/index.html"},
    {"Data", "data:text/html,http.json"},
    {"Script", "javascript:fetch('http://example.invalid/')"},
    {"HttpWithoutHost", "http:///etc/hostname"},
    {"HttpLookalikeScheme", "httpx://example.invalid/"},
    {"EncodedScheme", "%66ile://@/index.html"},
    {"NoSchemeHttpText", "//example.invalid/http/.json"},
};

class EscapeTest : public PageResourceTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeTest, IsRefusedWithoutData) {
    std::string url = GetParam().url;
    // Only the first placeholder of each kind is replaced, so an entry can use each of them once.
    if (const size_t at = url.find('@'); at != std::string::npos)
        url.replace(at, 1, (resources_ / "scheme2").string());
    if (const size_t at = url.find('^'); at != std::string::npos) url.replace(at, 1, resources_.string());
    bool forwarded = false;
    // A refusal has to come before forwarding. The default forward could also end in "fail;", so
    // this factory records whether it was asked at all, and it returns no connection because none
    // should be needed.
    SchemeInterface::SetConnectionFactory([&](const URLRequest&, URLConnectionDelegate&) {
        forwarded = true;
        return std::unique_ptr<URLConnection>();
    });
    RecordingClient client = Load(url);
    EXPECT_FALSE(forwarded);
    // The failure stands alone: no response goes out first, so the page learns neither a type nor
    // a length of the file it asked for.
    EXPECT_EQ(client.events, "fail;");
    EXPECT_EQ(client.body, "");
}

INSTANTIATE_TEST_SUITE_P(Escapes, EscapeTest, ::testing::ValuesIn(kEscapes),
                         [](const auto& info) { return std::string(info.param.name); });

// Stands in for the loading system behind the protocol. It keeps the forwarded request for
// inspection and the delegate for later, so that a test can play the connection's answers by hand
// at a moment of its choosing.
struct ForwardingFactory {
    struct Connection : URLConnection {
        explicit Connection(ForwardingFactory& owner) : owner(owner) {}
        void cancel() override { ++owner.cancels; }
        ForwardingFactory& owner;
    };
    URLConnectionFactory Factory() {
        // The factory captures this object by pointer and its connections hold a reference to it,
        // so the object has to outlive both the protocol and any load started while the factory is
        // set.
        return [this](const URLRequest& request, URLConnectionDelegate& delegate) {
            requests.push_back(request);
            this->delegate = &delegate;
            return std::make_unique<Connection>(*this);
        };
    }
    std::vector<URLRequest> requests;
    URLConnectionDelegate* delegate = nullptr;
    int cancels = 0;
};

TEST_F(PageResourceTest, WebRequestsAndPlainPageFilesAreForwardedMarked) {
    // One URL for each way to be forwarded: web addresses, with the scheme recognised in capitals
    // too, a JSON file in the page folder, and a page in the marker folder.
    const std::vector<std::string> urls = {"https://www.example.invalid/scheme2/index.html",
                                           "HTTP://www.example.invalid/a.json", PageUrl("data/list.json"),
                                           PageUrl(std::string(PlainResourceMarker) + "/plain.html")};
    for (const std::string& url : urls) {
        // Declared before the client and the protocol, so it is destroyed after them. The next
        // round installs a new factory before it loads anything, so the old pointer is not used
        // again.
        ForwardingFactory forwarding;
        SchemeInterface::SetConnectionFactory(forwarding.Factory());
        RecordingClient client;
        SchemeInterface protocol(URLRequest{url, {}}, client);
        protocol.startLoading();
        ASSERT_EQ(forwarding.requests.size(), 1u) << url;
        EXPECT_EQ(forwarding.requests[0].url, url);
        EXPECT_TRUE(forwarding.requests[0].properties.at(kURLProtocolHandledKey));
        // The mark keeps the protocol from claiming its own forwarded request. Without it the
        // request would come back to this class and be forwarded again without end.
        EXPECT_FALSE(SchemeInterface::canInitWithRequest(forwarding.requests[0]));
        EXPECT_EQ(client.events, "");

        forwarding.delegate->connectionDidReceiveResponse({url, "text/plain", 2, ""});
        forwarding.delegate->connectionDidReceiveData("ab");
        forwarding.delegate->connectionDidFinishLoading();
        EXPECT_EQ(client.events, "response;data;finish;");
        EXPECT_EQ(client.policy, URLCacheStoragePolicy::kNotAllowed);
    }
    // An unmarked file URL is claimed even when it names nothing in the page folder; whether it
    // may be read is decided in startLoading.
    EXPECT_TRUE(SchemeInterface::canInitWithRequest(URLRequest{"file:///x", {}}));
}

TEST_F(PageResourceTest, CancelledForwardStopsEveryFurtherCall) {
    ForwardingFactory forwarding;
    SchemeInterface::SetConnectionFactory(forwarding.Factory());
    RecordingClient client;
    SchemeInterface protocol(URLRequest{"https://www.example.invalid/", {}}, client);
    protocol.startLoading();
    forwarding.delegate->connectionDidReceiveData("a");
    // After this the connection may still have calls on their way. The second piece of data and
    // the error below must be swallowed, leaving "data;" and "a" from before the stop.
    protocol.stopLoading();
    EXPECT_EQ(forwarding.cancels, 1);
    forwarding.delegate->connectionDidReceiveData("b");
    forwarding.delegate->connectionDidFailWithError({-999, "cancelled"});
    EXPECT_EQ(client.events, "data;");
    EXPECT_EQ(client.body, "a");
}

TEST_F(PageResourceTest, DefaultForwardReadsPlainFiles) {
    // No factory is set here, so the built-in forward does the reading. The JSON arrives unchanged
    // and, unlike a page, with the type text/json.
    RecordingClient json = Load(PageUrl("data/list.json"));
    EXPECT_EQ(json.events, "response;data;finish;");
    EXPECT_EQ(json.body, ReadFileText(kSources / "data" / "list.json"));
    EXPECT_EQ(json.response->mimeType, "text/json");

    RecordingClient missing = Load("file://" + (root_.path() / "missing.png").string());
    EXPECT_EQ(missing.events, "fail;");
    // This URL passes the folder check, so the failure comes from the forward not finding the
    // file.
    RecordingClient missingJson = Load(PageUrl("data/missing.json"));
    EXPECT_EQ(missingJson.events, "fail;");
    // The built-in forward handles files only; a web address gets the unsupported URL error and no
    // connection attempt is needed for the test.
    RecordingClient web = Load("https://www.example.invalid/");
    ASSERT_TRUE(web.error);
    EXPECT_EQ(web.error->code, kURLErrorUnsupportedURL);
}

TEST_F(PageResourceTest, UndecodableUrlFailsAndMissingKeyServesEmptyBody) {
    // A lone FF byte is not valid UTF-8, so the URL decodes to nothing and the load fails before a
    // file is looked up.
    RecordingClient bad = Load(PageUrl("%FF.html"));
    EXPECT_EQ(bad.events, "fail;");

    // Replaces the key file from SetUp with one that holds no keys. The load then still runs to
    // its end with one empty data call and the page's type, so a client sees an empty page and not
    // an error.
    const fs::path keys = root_.path() / "nokeys.json";
    std::ofstream(keys) << "{}";
    SetPackageKeysFile(keys.string());
    RecordingClient empty = Load(PageUrl("index.html"));
    EXPECT_EQ(empty.events, "response;data;finish;");
    EXPECT_EQ(empty.body, "");
    EXPECT_EQ(empty.response->mimeType, "text/html");
}

// --- URL text encoding ----------------------------------------------------------------

TEST(UrlEncodingTest, EncodesAllButUnreserved) {
    // Encoding works on bytes, so one character of three UTF-8 bytes yields three escapes.
    // Reserved characters such as the slash are escaped as well, which makes the function fit for
    // a single URL component but not for a complete URL.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b c", "a%2Fb%20c"},
        {"\xE6\x96\x87", "%E6%96%87"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(EncodelStringAndURL::URLEncodedString(text), encoded);
}

TEST(UrlEncodingTest, DecodesEveryEscapeOrNothing) {
    // One bad escape voids the whole text. "%C0%AF" is an overlong spelling of the slash and
    // "%ED%A0%80" a lone surrogate; both are malformed UTF-8 and are refused like "%FF". The plus
    // sign stays a plus and does not become a space.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"%E6%96%87", "\xE6\x96\x87"},
        {"%FF", std::nullopt},
        {"a+b", "a+b"},
        {"a%2fb", "a/b"},
        {"%2e%2E", ".."},
        {"%C0%AF", std::nullopt},
        {"50%", std::nullopt},
        {"%zz", std::nullopt},
        {"%ED%A0%80", std::nullopt},
    };
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(EncodelStringAndURL::URLDecodedString(text), decoded) << text;
}

// --- Temporary documents ----------------------------------------------------------------

class TempDocumentsTest : public ::testing::Test {
protected:
    // The list of copies is stored in the user defaults, so these go to a file of the test's own;
    // otherwise entries from another run would count towards the limit.
    void SetUp() override {
        platform::UserDefaults::SetFile((root_.path() / "defaults.json").string());
        fs::create_directories(root_.path() / "src");
    }
    void TearDown() override { platform::UserDefaults::SetFile(""); }
    // Creates the file with its own name as content, and writes it afresh on each call. Calling it
    // again for an existing name is a way to get the path back.
    std::string Source(const std::string& name) {
        const fs::path path = root_.path() / "src" / name;
        std::ofstream(path) << name;
        return path.string();
    }
    zq::test::TempDataRoot root_;
};

TEST_F(TempDocumentsTest, KeepsAtMostSixCopiesDroppingTheOldestRecorded) {
    DisposalDesktopFile documents;
    const fs::path folder = documents.tempDocuments();
    for (int i = 1; i <= 5; ++i) documents.copyDocumentsFileToTempDoucments(Source("d" + std::to_string(i)));
    documents.copyDocumentsFileToTempDoucments(Source("d6"));
    EXPECT_TRUE(fs::exists(folder / "d1"));  // five entries: nothing deleted before the sixth
    // The list holds d1 to d6 at this point. The seventh copy pushes out d1, the file as well as
    // its entry, so d2 moves to the front.
    documents.copyDocumentsFileToTempDoucments(Source("d7"));
    EXPECT_FALSE(fs::exists(folder / "d1"));
    EXPECT_EQ(documents.fileArray().size(), 6u);
    EXPECT_EQ(documents.fileArray().front(), (folder / "d2").string());
    EXPECT_EQ(platform::UserDefaults::GetStringArray("TempDocumentsFilePath"), documents.fileArray());
    // With an empty argument the answer is the source path of the latest copy, here d7.
    EXPECT_EQ(documents.backTempDocumentsPathToDocumentsFilePath(""), Source("d7"));
}

TEST_F(TempDocumentsTest, SameNameReplacesAndEmptyNameDoesNothing) {
    DisposalDesktopFile documents;
    const std::string a = Source("a.stl");
    documents.copyDocumentsFileToTempDoucments(a);
    documents.copyDocumentsFileToTempDoucments(Source("b.stl"));
    std::ofstream(a) << "changed";
    // The second copy of a.stl takes over the new content and moves its entry behind b.stl. It is
    // listed once, so copying one file repeatedly does not use up the six places.
    documents.copyDocumentsFileToTempDoucments(a);
    const std::string copy = (fs::path(documents.tempDocuments()) / "a.stl").string();
    EXPECT_EQ(documents.fileArray().back(), copy);
    EXPECT_EQ(std::count(documents.fileArray().begin(), documents.fileArray().end(), copy), 1);
    EXPECT_EQ(ReadFileText(copy), "changed");

    const auto before = documents.fileArray();
    // A path that ends in a slash has no file name, so there is nothing to copy and the list must
    // stay as it was.
    documents.copyDocumentsFileToTempDoucments((root_.path() / "src").string() + "/");
    EXPECT_EQ(documents.fileArray(), before);
    // Only the file name counts, so the source need not exist. The call also remembers the path it
    // was given, which the last check reads back.
    EXPECT_EQ(documents.changDocumentsFilePathToTempDocumentsPath("/x/y/model.stl"),
              (fs::path(documents.tempDocuments()) / "model.stl").string());
    EXPECT_EQ(documents.RfilePath(), "/x/y/model.stl");
}

}  // namespace
