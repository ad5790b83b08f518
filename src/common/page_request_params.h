#pragma once
// Page to native: the named parameters of a page request. The main page sends "params" as
// an object whose member for each name is an array; the first element is the value, a list
// parameter holds its values as the elements. All values are texts.

#include <string>
#include <vector>

class XRPC_INFO;

// The first element's text; empty when the request has no parameters, the name is missing
// or the element is null.
std::string GetRequestParam(const XRPC_INFO& request, const std::string& name);
std::wstring GetRequestParamW(const XRPC_INFO& request, const std::wstring& name);
// Every element's text in order, one level of nested arrays flattened; a null element ends
// the list.
std::vector<std::string> GetRequestParamArray(const XRPC_INFO& request, const std::string& name);
