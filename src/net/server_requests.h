#pragma once
// The request wrappers every web, cloud and store caller uses: one request through the HTTP
// client, a failure reported once more under the wrapper's own name. The caller's URL and
// field list are never changed.

#include <string>

#include "common/encoding.h"

// HTTP GET; 0 with the reply, or the client's code (-2705).
int SendRequestToServer(std::string url, std::string& reply, int addRandom, int timeoutSeconds, int encode);
// Signed multipart POST; `kind` selects the store cancel semaphore; 0 or -2706.
int SendRequestToServer_Post(std::string url, std::string& reply, RequestParams fields, int kind, int encode);
// URL-encoded form POST; `unused` is passed along and ignored; 0 or -2707.
int SendRequestToServer_Post_New(std::string url, std::string& reply, RequestParams fields, int unused,
                                 int encode);
