#pragma once
// Compact JSON texts of the replies and messages that the network and cloud code builds.

#include <cjson/cJSON.h>

#include <string>
#include <utility>
#include <vector>

// The item printed without white space; "" when it cannot be printed.
std::string PrintCompactJson(const cJSON* item);
// An object of text members, in the given order.
std::string CompactJsonObject(const std::vector<std::pair<std::string, std::string>>& members);
