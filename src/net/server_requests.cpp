#include "net/server_requests.h"

#include "common/error_code.h"
#include "net/network_ctrl.h"

// The arguments arrive as copies, so a random extension the client appends stays here.

int SendRequestToServer(std::string url, std::string& reply, int addRandom, int timeoutSeconds, int encode) {
    const int result =
        NetworkCtrl::instance()->GetServerRequest(url, reply, addRandom != 0, timeoutSeconds, encode != 0);
    if (result != 0) ReportError(result, L"", L"SendRequestToServer");
    return result;
}

int SendRequestToServer_Post(std::string url, std::string& reply, RequestParams fields, int kind,
                             int encode) {
    const int result = NetworkCtrl::instance()->GetServerRequest_Post(url, reply, fields, kind, encode != 0);
    if (result != 0) ReportError(result, L"", L"SendRequestToServer_Post");
    return result;
}

int SendRequestToServer_Post_New(std::string url, std::string& reply, RequestParams fields, int, int encode) {
    const int result = NetworkCtrl::instance()->GetServerRequest_Post_New(url, reply, fields, encode != 0);
    if (result != 0) ReportError(result, L"", L"SendRequestToServer_Post_New");
    return result;
}
