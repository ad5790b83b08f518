#pragma once
// MD5 digests of texts, files and byte streams (RFC 1321, through OpenSSL's EVP interface). Files
// are read in 1024-byte chunks, so memory use does not grow with the file.

#include <fstream>
#include <memory>
#include <string>

// 32 lower-case hex digits of the MD5 digest of all bytes.
std::string MD5HexString(const std::string& bytes);

inline constexpr int kErrMd5Read = -3900;
inline constexpr int kErrMd5Mismatch = -3901;

// 0 when the file's digest equals `expected` (32 hex digits, either case); -3900 when the
// file cannot be opened or read or is empty; -3901 when the digests differ. Reported.
int Check_MD5(const std::wstring& path, const std::wstring& expected);
// The yes/no form; logs the two digests, reports nothing.
bool MatchFileMD5(const std::wstring& path, const std::wstring& expected);

// An incremental digest. Asking for the digest finishes a copy of the state, so feeding may
// go on and extends the same message.
class MD5Digest {
public:
    MD5Digest();
    MD5Digest(const void* data, size_t length);
    explicit MD5Digest(const std::string& text);
    // Feeds the stream to its end and closes it.
    explicit MD5Digest(std::ifstream& stream);
    ~MD5Digest();
    MD5Digest(const MD5Digest& other);
    MD5Digest& operator=(const MD5Digest& other);

    void reset();
    void update(const void* data, size_t length);
    void update(const std::string& text);
    // Reads the stream to its end in 1024-byte chunks, then closes it; a stream already in a
    // failed state feeds nothing.
    void update(std::ifstream& stream);

    // The 16 digest bytes.
    const unsigned char* digest();
    // 32 lower-case hex digits.
    std::string toString();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
