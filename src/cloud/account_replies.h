#pragma once
// What the account pages' requests compute, for their handlers.

#include <string>

// {"return": the service's reply text}.
std::string CloudReply_Return(const std::string& serviceReply);
// The account's e-mail address from a user-information reply: true when "result" is 0 and
// the "accountInfo" text holds a non-empty "email".
bool AccountEmailFromUserInfo(const std::string& serviceReply, std::string& email);
// {"email": address}.
std::string CloudReply_Email(const std::string& email);
