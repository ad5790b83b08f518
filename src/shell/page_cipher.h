#pragma once
// The stored form of the page files: AES-256-CBC (zero IV, PKCS#7) under the package setting
// "PageCipherKey" (common/package_keys), the key text's bytes zero-padded to 32. The build
// step that makes the package's "scheme2" folder enciphers with the same function. Files
// that the pages load as plain files (JSON data, paths holding the plain-resource marker)
// stay plain.

#include <optional>
#include <string>

inline constexpr const char* kPageCipherKeyName = "PageCipherKey";
// A path or URL holding this text is loaded as a plain file, never deciphered.
inline constexpr const char* PlainResourceMarker = "9C5E1A7B-3D42-4F86-A0B1-6E2F8D4C7A19";

// True for the files the page folder keeps unenciphered.
bool IsPlainPageFile(const std::string& path);

std::optional<std::string> EncipherPageBytes(const std::string& plain, const std::string& key);
std::optional<std::string> DecipherPageBytes(const std::string& stored, const std::string& key);

// The deciphering step of the resource protocol: appends the deciphered file to `body`
// (which the caller starts empty). False, with nothing appended, when the file cannot be
// read, the key setting is missing or the bytes do not decipher. The key is never logged.
bool DecipherPageFile(const std::wstring& path, std::string& body);
