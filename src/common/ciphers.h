#pragma once
// The two ciphers of stored values and page data. Apart from the text encodings so that a
// program that only reads and writes text does not load the cipher library.

#include <optional>
#include <string>
#include <vector>

// Name of the package key setting that holds the 16-byte value cipher key.
inline constexpr const char* kValueCipherKeyName = "ValueCipherKey";

// AES-128-ECB with zero padding to upper-case hex, keyed by the package setting. Empty
// when the key setting is missing or not 16 bytes.
std::string String_Encrypt(const std::string& text);
// Hex text back to the text, trailing zero bytes removed; bad hex gives "".
std::string String_Decrypt(const std::string& hex);
// The same with an explicit key (16 bytes; anything else gives "").
std::string String_EncryptWithKey(const std::string& text, const std::string& key);
std::string String_DecryptWithKey(const std::string& hex, const std::string& key);

// AES-256-CBC, zero IV, PKCS#7; the key text's UTF-8 bytes (at most 32) zero-padded to 32.
// Nothing when the cipher fails (a wrong key or damaged data on decryption).
std::optional<std::vector<unsigned char>> AES256EncryptWithKey(const std::vector<unsigned char>& data,
                                                               const std::string& key);
std::optional<std::vector<unsigned char>> AES256DecryptWithKey(const std::vector<unsigned char>& data,
                                                               const std::string& key);
