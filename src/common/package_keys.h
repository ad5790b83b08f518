#pragma once
// Keys and secrets that the program has always carried built in (the value cipher key,
// request signing secrets) are settings of the package: "keys.json" among the resources,
// one JSON object of key name -> text value. Values are never written to the log.

#include <string>

// The value of `name`; false (value emptied) when the file or the key is missing or the
// value is not a text. The file is read once and kept; any thread.
bool GetPackageKey(const std::string& name, std::string& value);

// Reads the keys from `path` from now on (tests, or a program entry that moves the
// resources); forgets what was read before. An empty path returns to the package file.
void SetPackageKeysFile(const std::string& path);
