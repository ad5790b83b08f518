/*
 * Computes MD5 digests in one call, step by step, or over a file, and compares file digests with
 * expected ones. MD5Digest keeps an OpenSSL context plus the last result; feeding bytes marks that
 * result stale, and digest() recomputes it on demand. FileDigest feeds a file through this class
 * and gives upper-case text, so both file checks raise the expected text to upper case before
 * comparing.
 */
#include "common/digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

#include "common/error_code.h"
#include "common/file_helpers.h"
#include "common/hex_codecs.h"
#include "common/log.h"
#include "common/text_conversions.h"

std::string MD5HexString(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed computation gives the empty text instead of 32 digits.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
    return BinToHexString(std::string(reinterpret_cast<const char*>(digest), length), 0);
}

// The state owns its context and frees it once. `finished` means that `result` matches all bytes
// fed so far.
struct MD5Digest::State {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char result[16] = {};
    bool finished = false;

    State() { EVP_DigestInit_ex(ctx, EVP_md5(), nullptr); }
    ~State() { EVP_MD_CTX_free(ctx); }
};

MD5Digest::MD5Digest() : m_state(std::make_unique<State>()) {}

MD5Digest::MD5Digest(const void* data, size_t length) : MD5Digest() {
    update(data, length);
}

MD5Digest::MD5Digest(const std::string& text) : MD5Digest() {
    update(text);
}

MD5Digest::MD5Digest(std::ifstream& stream) : MD5Digest() {
    update(stream);
}

MD5Digest::~MD5Digest() = default;

// Delegating first gives the copy a context of its own for the assignment to fill; the two objects
// then continue independently.
MD5Digest::MD5Digest(const MD5Digest& other) : MD5Digest() {
    *this = other;
}

MD5Digest& MD5Digest::operator=(const MD5Digest& other) {
    if (this != &other) {
        EVP_MD_CTX_copy_ex(m_state->ctx, other.m_state->ctx);
        std::memcpy(m_state->result, other.m_state->result, sizeof m_state->result);
        m_state->finished = other.m_state->finished;
    }
    return *this;
}

void MD5Digest::reset() {
    // Initialising the same context again drops the bytes fed so far without a new allocation.
    EVP_DigestInit_ex(m_state->ctx, EVP_md5(), nullptr);
    std::memset(m_state->result, 0, sizeof m_state->result);
    m_state->finished = false;
}

void MD5Digest::update(const void* data, size_t length) {
    // Feeding nothing leaves `finished` alone, because a result already computed still holds.
    if (data == nullptr || length == 0) return;
    EVP_DigestUpdate(m_state->ctx, data, length);
    m_state->finished = false;
}

void MD5Digest::update(const std::string& text) {
    update(text.data(), text.size());
}

void MD5Digest::update(std::ifstream& stream) {
    if (!stream) return;
    char buffer[1024];
    while (stream) {
        stream.read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the fail state, yet its bytes count: 2500
        // bytes arrive as 1024, 1024 and 452. After exactly 2048 bytes the third read yields 0,
        // which update ignores.
        update(buffer, static_cast<size_t>(stream.gcount()));
    }
    stream.close();
}

// Finalising ends a context, so a copy is finalised and the original stays open: feeding "ab",
// asking, then feeding "c" and asking again gives the digest of "abc". The pointer refers to the
// object's own buffer, which reset, assignment or a later recomputation overwrites and destruction
// frees.
const unsigned char* MD5Digest::digest() {
    if (!m_state->finished) {
        EVP_MD_CTX* copy = EVP_MD_CTX_new();
        unsigned int length = 0;
        EVP_MD_CTX_copy_ex(copy, m_state->ctx);
        EVP_DigestFinal_ex(copy, m_state->result, &length);
        EVP_MD_CTX_free(copy);
        m_state->finished = true;
    }
    return m_state->result;
}

std::string MD5Digest::toString() {
    return BinToHexString(std::string(reinterpret_cast<const char*>(digest()), 16), 0);
}

namespace {

// 0 and the upper-case digest; -3900 when the file cannot be opened, a read fails or the
// file is empty.
int FileDigest(const std::string& path, std::string& digestText) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return kErrMd5Read;
    MD5Digest digest;
    char buffer[1024];
    size_t total = 0;
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        digest.update(buffer, n);
        total += n;
    }
    // fread returns 0 both at the end and on an error, so the error flag must be read before the
    // file is closed. On Linux a directory can be opened this way and fails only when read.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || total == 0) return kErrMd5Read;
    digestText = digest.toString();
    StringToUpper(digestText);
    return 0;
}

}  // namespace

int Check_MD5(const std::wstring& path, const std::wstring& expected) {
    std::string current;
    // The path is reported here and the digests only on a mismatch, since an unreadable file has
    // none to show.
    if (FileDigest(WStringToString(path), current) != 0) return ReportError(kErrMd5Read, path, L"Check_MD5");
    std::string wanted = WStringToString(expected);
    StringToUpper(wanted);
    if (wanted == current) return 0;
    return ReportError(kErrMd5Mismatch,
                       L"path:" + path + L" input md5:" + expected + L" cur md5:" + StringToWString(current),
                       L"Check_MD5");
}

bool MatchFileMD5(const std::wstring& path, const std::wstring& expected) {
    if (!IsFileExist(path)) {
        WriteLog(std::wstring(L"Check_MD5 File not found\uFF1A"), path);
        return false;
    }
    std::string current;
    // An unreadable or empty file gives false before the digests are logged.
    if (FileDigest(WStringToString(path), current) != 0) return false;
    std::string wanted = WStringToString(expected);
    StringToUpper(wanted);
    WriteLogA("strCurMD5 ", current);
    WriteLogA("strOkMD5 ", wanted);
    return wanted == current;
}
