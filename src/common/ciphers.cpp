#include "common/ciphers.h"

#include <openssl/evp.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "common/hex_codecs.h"
#include "common/package_keys.h"

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// One EVP pass over `in`; nothing on any failure of the cipher.
std::optional<std::string> RunCipher(const EVP_CIPHER* cipher, bool encrypt, bool padding,
                                     const unsigned char* key, const unsigned char* iv,
                                     const unsigned char* in, size_t length) {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1) return std::nullopt;
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
    if (length > static_cast<size_t>(std::numeric_limits<int>::max()) - 64) return std::nullopt;
    std::string out(length + static_cast<size_t>(EVP_CIPHER_block_size(cipher)), '\0');
    int written = 0;
    int last = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), outBytes, &written, in, static_cast<int>(length)) != 1)
        return std::nullopt;
    if (EVP_CipherFinal_ex(ctx.get(), outBytes + written, &last) != 1) return std::nullopt;
    out.resize(static_cast<size_t>(written + last));
    return out;
}

bool ValueCipherKey(std::string& key) {
    return GetPackageKey(kValueCipherKeyName, key) && key.size() == 16;
}

}  // namespace

std::string String_EncryptWithKey(const std::string& text, const std::string& key) {
    if (key.size() != 16 || text.empty()) return {};
    std::string padded = text;
    if (padded.size() % 16 != 0) padded.append(16 - padded.size() % 16, '\0');
    const auto cipherText =
        RunCipher(EVP_aes_128_ecb(), true, false, reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                  reinterpret_cast<const unsigned char*>(padded.data()), padded.size());
    if (!cipherText) return {};
    return BinToHexString(*cipherText, 1);
}

std::string String_DecryptWithKey(const std::string& hex, const std::string& key) {
    if (key.size() != 16) return {};
    std::string bytes = HexStringToBin(hex);
    bytes.resize(bytes.size() / 16 * 16);  // a trailing incomplete block is ignored
    if (bytes.empty()) return {};
    auto plain =
        RunCipher(EVP_aes_128_ecb(), false, false, reinterpret_cast<const unsigned char*>(key.data()),
                  nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (!plain) return {};
    const size_t end = plain->find_last_not_of('\0');
    plain->resize(end == std::string::npos ? 0 : end + 1);
    return *plain;
}

std::string String_Encrypt(const std::string& text) {
    std::string key;
    if (!ValueCipherKey(key)) return {};
    return String_EncryptWithKey(text, key);
}

std::string String_Decrypt(const std::string& hex) {
    std::string key;
    if (!ValueCipherKey(key)) return {};
    return String_DecryptWithKey(hex, key);
}

namespace {

std::optional<std::vector<unsigned char>> Aes256Cbc(const std::vector<unsigned char>& data,
                                                    const std::string& key, bool encrypt) {
    unsigned char keyBytes[32] = {};
    std::copy_n(key.begin(), std::min<size_t>(key.size(), 32), keyBytes);
    const unsigned char iv[16] = {};
    const auto out = RunCipher(EVP_aes_256_cbc(), encrypt, true, keyBytes, iv, data.data(), data.size());
    if (!out) return std::nullopt;
    return std::vector<unsigned char>(out->begin(), out->end());
}

}  // namespace

std::optional<std::vector<unsigned char>> AES256EncryptWithKey(const std::vector<unsigned char>& data,
                                                               const std::string& key) {
    return Aes256Cbc(data, key, true);
}

std::optional<std::vector<unsigned char>> AES256DecryptWithKey(const std::vector<unsigned char>& data,
                                                               const std::string& key) {
    return Aes256Cbc(data, key, false);
}
