#pragma once
// What the settings pages' requests compute, for their handlers: the network test, the
// proxy settings and the feedback ticket. Replies are compact JSON texts.

#include <string>
#include <vector>

// The network test fetches only the cloud service's own addresses: https to the
// configured host. Any other URL is not fetched and reads as unreachable.
bool IsServiceTestAddress(const std::string& url);
// {"receive":"true"} when the service's address answered, else {"receive":""}.
std::string TestNetReply(const std::string& url);
// {"url":...,"port":...,"user":...,"password":""}; "port" empty when it is 0. The stored
// password never goes back to the page.
std::string ProxyReply_GetProxy();
// The password a proxy request means: the page cannot show the stored one, so an empty
// password for the stored proxy (same address, port and user) keeps the stored password;
// any other is taken as given, and another proxy without one has none.
std::wstring ProxyRequestPassword(const std::string& url, int port, const std::wstring& user,
                                  const std::wstring& password);
// The three picture fields of a feedback request, empty ones included, in order.
std::vector<std::wstring> FeedbackPicturePaths(const std::wstring& pic1, const std::wstring& pic2,
                                               const std::wstring& pic3);
// The feedback page's picture panel answer: remembers the chosen path so that the ticket
// may carry it; {"pic":path}.
std::string FeedbackReply_SelectedPicture(const std::wstring& path);
