#pragma once
// The parameters of the editor page's requests. The editor page sends "params" as an array
// whose first element is one JSON object (or JSON null, when the request carries nothing);
// the main page sends an object of one-element arrays. Both read the same way here. Numbers
// may come as JSON numbers or numeric text, flags as JSON booleans or numbers (non-zero: yes).

#include <optional>
#include <string>

struct cJSON;
class XRPC_INFO;

// The parameter object, or null when the request has none or its first element is null.
const cJSON* EditorParamObject(const XRPC_INFO& request);

// The member's value; none when the object lacks the key or the value has another type.
std::optional<double> EditorNumber(const cJSON* params, const char* key);
std::optional<bool> EditorFlag(const cJSON* params, const char* key);
std::optional<std::string> EditorText(const cJSON* params, const char* key);
