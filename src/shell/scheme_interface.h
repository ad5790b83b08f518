#pragma once
// The URL protocol of the page views. Every request that is not yet marked with
// "URLProtocolHandledKey" is taken and sorted by its URL's scheme: a file URL whose file lies
// in the package's page folder "scheme2" (query and fragment dropped, "..", "." and links
// resolved) is deciphered and answered in one piece, or, when the folder keeps it plain
// (JSON data, paths with the plain-resource marker), passed on; http and https requests are
// passed on, marked, over a connection of their own and their answers relayed. Every other
// request fails, whatever its text holds. Responses are never cached. One thread per instance.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

struct URLRequest {
    std::string url;
    std::map<std::string, bool> properties;
};

struct URLResponse {
    std::string url;
    std::string mimeType;
    int64_t expectedContentLength = -1;
    std::string textEncodingName;  // empty: none
};

struct URLError {
    int code = 0;
    std::string description;
};

enum class URLCacheStoragePolicy { kAllowed, kNotAllowed };

// What the view's loader hears of one request.
class URLProtocolClient {
public:
    virtual ~URLProtocolClient() = default;
    virtual void didReceiveResponse(const URLResponse& response, URLCacheStoragePolicy policy) = 0;
    virtual void didLoadData(const std::string& data) = 0;
    virtual void didFinishLoading() = 0;
    virtual void didFailWithError(const URLError& error) = 0;
};

class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    virtual void connectionDidReceiveResponse(const URLResponse& response) = 0;
    virtual void connectionDidReceiveData(const std::string& data) = 0;
    virtual void connectionDidFinishLoading() = 0;
    virtual void connectionDidFailWithError(const URLError& error) = 0;
};

// A forwarded load; cancelling it stops every further delegate call.
class URLConnection {
public:
    virtual ~URLConnection() = default;
    virtual void cancel() = 0;
};

// Starts a load at once. The default one reads the plain files of the page folder and fails
// every other file and scheme (the web view itself loads web addresses).
using URLConnectionFactory =
    std::function<std::unique_ptr<URLConnection>(const URLRequest& request, URLConnectionDelegate& delegate)>;

inline constexpr const char* kURLProtocolHandledKey = "URLProtocolHandledKey";
inline constexpr int kURLErrorBadURL = -1000;
inline constexpr int kURLErrorUnsupportedURL = -1002;
inline constexpr int kURLErrorFileDoesNotExist = -1100;
inline constexpr int kURLErrorNoPermissionsToReadFile = -1102;

class SchemeInterface : private URLConnectionDelegate {
public:
    SchemeInterface(URLRequest request, URLProtocolClient& client);
    ~SchemeInterface() override;

    static bool canInitWithRequest(const URLRequest& request);
    static URLRequest canonicalRequestForRequest(const URLRequest& request);
    static URLRequest redirectHostInRequset(URLRequest request);

    void startLoading();
    void stopLoading();

    const URLConnection* connection() const { return m_connection.get(); }

    // Replaces how forwarded requests are loaded; an empty factory restores the default.
    static void SetConnectionFactory(URLConnectionFactory factory);
    // The folder of the stored page files: "scheme2" in the package's resource folder.
    static std::string PageFolder();
    // True for a "file://" URL whose file (query and fragment dropped, links resolved) exists
    // inside the page folder.
    static bool IsInPageFolder(const std::string& fileUrl);

private:
    enum class Route { kServe, kForward, kRefuse };
    static Route Classify(const std::string& url, const std::string& decodedUrl, std::string* servedPath);
    void Serve(const std::string& path);
    void Forward(const URLRequest& marked);

    void connectionDidReceiveResponse(const URLResponse& response) override;
    void connectionDidReceiveData(const std::string& data) override;
    void connectionDidFinishLoading() override;
    void connectionDidFailWithError(const URLError& error) override;

    URLRequest m_request;
    URLProtocolClient& m_client;
    std::unique_ptr<URLConnection> m_connection;
    bool m_stopped = false;
};
