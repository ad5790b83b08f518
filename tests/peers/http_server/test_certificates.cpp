#include "http_server/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace zq::test {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr MakeKey() {
    KeyPtr key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    Check(key != nullptr, "key generation");
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Validity is given in seconds relative to now.
CertPtr MakeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey, bool isCa,
                 const std::string& dnsName, long notBefore, long notAfter, long serial) {
    CertPtr cert(X509_new(), X509_free);
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfter);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (isCa) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        AddExtension(cert.get(), signer, NID_subject_alt_name, ("DNS:" + dnsName).c_str());
    }
    Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

void WritePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr, "open pem file");
    bool ok = cert ? PEM_write_X509(f, cert) == 1
                   : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    Check(ok, "write pem file");
}

CertificatePair WriteServerPair(const std::filesystem::path& folder, const std::string& stem, X509* cert,
                                EVP_PKEY* key) {
    CertificatePair pair{folder / (stem + ".crt"), folder / (stem + ".key")};
    WritePem(pair.certFile, cert, nullptr);
    WritePem(pair.keyFile, nullptr, key);
    return pair;
}

}  // namespace

TestCertificates::TestCertificates(const std::filesystem::path& folder, const std::string& hostName)
    : m_hostName(hostName) {
    std::filesystem::create_directories(folder);
    constexpr long kDay = 24 * 3600;

    KeyPtr caKey = MakeKey();
    CertPtr ca = MakeCert(caKey.get(), "ZQ Test CA", nullptr, nullptr, true, "", -kDay, 30 * kDay, 1);
    m_caFile = folder / "test-ca.crt";
    WritePem(m_caFile, ca.get(), nullptr);

    KeyPtr serverKey = MakeKey();
    CertPtr good =
        MakeCert(serverKey.get(), hostName, ca.get(), caKey.get(), false, hostName, -kDay, 30 * kDay, 2);
    m_good = WriteServerPair(folder, "good", good.get(), serverKey.get());

    CertPtr expired =
        MakeCert(serverKey.get(), hostName, ca.get(), caKey.get(), false, hostName, -3 * kDay, -kDay, 3);
    m_expired = WriteServerPair(folder, "expired", expired.get(), serverKey.get());

    KeyPtr otherCaKey = MakeKey();
    CertPtr otherCa =
        MakeCert(otherCaKey.get(), "Unknown CA", nullptr, nullptr, true, "", -kDay, 30 * kDay, 4);
    CertPtr stranger = MakeCert(serverKey.get(), hostName, otherCa.get(), otherCaKey.get(), false, hostName,
                                -kDay, 30 * kDay, 5);
    m_unknownIssuer = WriteServerPair(folder, "unknown-issuer", stranger.get(), serverKey.get());
}

}  // namespace zq::test
