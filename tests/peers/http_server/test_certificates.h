#pragma once
// A certificate authority and server certificates made at test time (OpenSSL), written as
// PEM files into a folder that the caller owns. Nothing here is ever trusted outside tests.

#include <filesystem>
#include <string>

namespace zq::test {

struct CertificatePair {
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
};

class TestCertificates {
public:
    // Makes the test CA, a second CA that no client trusts, and server certificates
    // for `hostName` under `folder`.
    TestCertificates(const std::filesystem::path& folder, const std::string& hostName);

    const std::filesystem::path& caFile() const { return m_caFile; }
    const std::string& hostName() const { return m_hostName; }

    // Valid now, issued by the test CA for the host name.
    const CertificatePair& good() const { return m_good; }
    // Issued by the test CA for the host name, but its validity ended yesterday.
    const CertificatePair& expired() const { return m_expired; }
    // Valid and for the host name, but issued by a CA the client does not know.
    const CertificatePair& unknownIssuer() const { return m_unknownIssuer; }

private:
    std::string m_hostName;
    std::filesystem::path m_caFile;
    CertificatePair m_good;
    CertificatePair m_expired;
    CertificatePair m_unknownIssuer;
};

}  // namespace zq::test
