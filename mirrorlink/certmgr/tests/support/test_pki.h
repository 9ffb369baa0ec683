// A test PKI made with OpenSSL in memory and written as PEM files into a temporary folder:
// EC P-256 keys, certificates with chosen dates, CA flags and the MirrorLink extensions.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace mlcert_test {

struct CertToIssue {
    std::string name;
    bool ca = false;
    int path_length = -1;
    // Validity relative to the PKI's base time, in seconds.
    long not_before = -3600;
    long not_after = 365L * 24 * 3600;
    // MirrorLink extensions (left out when empty). The application information goes in as a
    // DER UTF8String, as certificates carry it.
    std::string app_info;
    std::string developer_id;
    std::string server_ids;
    std::string manufacturers;
    bool mirrorlink_critical = false;
    // An extra critical extension with this object identifier (left out when empty).
    std::string critical_oid;
    std::string ocsp_url;
    bool ocsp_signing = false;
};

class Issued {
  public:
    Issued(X509* cert, EVP_PKEY* key);
    ~Issued();
    Issued(const Issued&) = delete;
    Issued& operator=(const Issued&) = delete;
    X509* cert() const { return cert_; }
    EVP_PKEY* key() const { return key_; }
    std::string Pem() const;
    // The private key, PEM (for `openssl ocsp -rkey`).
    std::string KeyPem() const;
    long serial() const;

  private:
    X509* cert_;
    EVP_PKEY* key_;
};

class TestPki {
  public:
    // base_time: seconds since 1970 that the validity offsets count from.
    explicit TestPki(long base_time);
    ~TestPki();

    // Issues the certificate `wanted` describes under issuer (null: self-signed).
    std::shared_ptr<Issued> Issue(const CertToIssue& wanted, const Issued* issuer);
    // Writes the PEM of the certificates, in order, to a file of the folder; returns its path.
    std::string Write(const std::string& name, const std::vector<const Issued*>& certs) const;
    std::string Write(const std::string& name, const std::string& text) const;
    const std::string& dir() const { return dir_; }

  private:
    long base_time_;
    long next_serial_ = 1;
    std::string dir_;
};

// An application-information text of 128 to 255 bytes for entity "ACMS" or "DEVELOPER".
std::string AppInfoXml(const std::string& app_identifier, const std::string& entity,
                       const std::string& extra = "");

}  // namespace mlcert_test
