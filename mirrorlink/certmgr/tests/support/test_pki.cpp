/*
 * Builds test certificates with OpenSSL and writes them as PEM files into a temporary folder that
 * each TestPki makes for itself. Issue makes a fresh P-256 key and sets the name, the dates
 * counted from the PKI's base time and the extensions, then signs with the issuer's key, or with
 * the new key when there is no issuer. The result is an Issued that owns both certificate and key
 * and frees them when destroyed. Serials come from a per-PKI counter starting at 1. Write joins
 * PEM texts in the given order into one file of the folder, and the destructor removes the folder
 * with everything in it.
 */
#include "test_pki.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <fstream>

#include <platform/fs.h>

namespace mlcert_test {
namespace {

// Object identifiers of the extensions added as raw octets. OBJ_txt2obj is called with no_name
// set, so only this dotted form is accepted.
const char kAppInfoOid[] = "1.3.6.1.4.1.41577.2.1";
const char kDeveloperIdOid[] = "1.3.6.1.4.1.41577.3.1";
const char kServerIdsOid[] = "1.3.6.1.4.1.41577.3.2";
const char kManufacturersOid[] = "1.3.6.1.4.1.41577.3.3";

// Adds an extension that OpenSSL builds from its config-string syntax, such as "critical,CA:TRUE".
// The context carries issuer and subject so that "hash" and "keyid" can be computed from their
// keys. A string OpenSSL rejects aborts the program instead of issuing a certificate without that
// extension.
void AddConf(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr) abort();
    // -1 appends at the end, and X509_add_ext keeps its own copy, so the local extension is freed
    // here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// An extension whose value octets are der (not interpreted by OpenSSL).
void AddRaw(X509* cert, const char* oid, const std::string& der, bool critical) {
    ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
    ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(octets, reinterpret_cast<const unsigned char*>(der.data()),
                          static_cast<int>(der.size()));
    // The criticality flag and the octets go in exactly as given. OpenSSL copies the object and
    // the octets into the extension, so all three are freed after adding.
    X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, object, critical ? 1 : 0, octets);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    ASN1_OCTET_STRING_free(octets);
    ASN1_OBJECT_free(object);
}

// DER-encodes text as an ASN.1 UTF8String: tag, length, then the bytes. Given a null pointer, i2d
// allocates the output itself, so it is copied into a string and then freed.
std::string Utf8Der(const std::string& text) {
    ASN1_UTF8STRING* value = ASN1_UTF8STRING_new();
    ASN1_STRING_set(value, text.data(), static_cast<int>(text.size()));
    unsigned char* der = nullptr;
    int length = i2d_ASN1_UTF8STRING(value, &der);
    std::string out(reinterpret_cast<char*>(der), length);
    OPENSSL_free(der);
    ASN1_UTF8STRING_free(value);
    return out;
}

}  // namespace

// Takes ownership of both pointers; the destructor frees them, and copying is deleted so only one
// owner ever frees them.
Issued::Issued(X509* cert, EVP_PKEY* key) : cert_(cert), key_(key) {}

Issued::~Issued() {
    X509_free(cert_);
    EVP_PKEY_free(key_);
}

// The PEM is written into a memory BIO, and its buffer is copied out before BIO_free, because the
// buffer belongs to the BIO.
std::string Issued::Pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert_);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    std::string text(data, length);
    BIO_free(bio);
    return text;
}

std::string Issued::KeyPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    // Unencrypted PEM: no cipher and no passphrase are given.
    PEM_write_bio_PrivateKey(bio, key_, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    std::string text(data, length);
    BIO_free(bio);
    return text;
}

long Issued::serial() const {
    return ASN1_INTEGER_get(X509_get0_serialNumber(cert_));
}

// mkdtemp replaces the six X's with a unique suffix and creates the folder, so two PKIs never
// share files.
TestPki::TestPki(long base_time) : base_time_(base_time) {
    char pattern[] = "/tmp/mlpkiXXXXXX";
    dir_ = mkdtemp(pattern);
}

TestPki::~TestPki() {
    platform::RemoveTree(dir_);
}

std::shared_ptr<Issued> TestPki::Issue(const CertToIssue& wanted, const Issued* issuer) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // Version value 2 is X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    // Post-increment: the first certificate of this PKI gets serial 1, the next 2, and so on.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), next_serial_++);
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(wanted.name.c_str()), -1, -1,
                               0);
    X509_set_subject_name(cert, name);
    // With no issuer, the certificate names itself as issuer, which makes it self-signed. The name
    // is copied into the certificate before it is freed.
    X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer->cert()) : name);
    X509_NAME_free(name);
    time_t base = static_cast<time_t>(base_time_);
    // Dates are base_time_ plus the offsets in seconds. With the defaults and a base of 1000000,
    // notBefore is 996400 and notAfter is 1000000 + 31536000.
    X509_time_adj_ex(X509_getm_notBefore(cert), 0, wanted.not_before, &base);
    X509_time_adj_ex(X509_getm_notAfter(cert), 0, wanted.not_after, &base);
    X509_set_pubkey(cert, key);
    // The certificate the extension context takes as issuer, used for the authority key
    // identifier: the real issuer, or this certificate itself when it is self-signed.
    X509* signer_cert = issuer != nullptr ? issuer->cert() : cert;
    if (wanted.ca) {
        std::string constraints = "critical,CA:TRUE";
        // A negative path_length leaves the limit out, so the CA may have any depth of CAs below
        // it.
        if (wanted.path_length >= 0)
            constraints += ",pathlen:" + std::to_string(wanted.path_length);
        AddConf(cert, signer_cert, NID_basic_constraints, constraints);
        AddConf(cert, signer_cert, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
    } else {
        AddConf(cert, signer_cert, NID_basic_constraints, "critical,CA:FALSE");
    }
    // "hash" needs the subject's public key, which is why X509_set_pubkey runs before any
    // extension is added.
    AddConf(cert, signer_cert, NID_subject_key_identifier, "hash");
    // The authority key identifier is added only under an issuer, so a self-signed root carries
    // just its subject key identifier.
    if (issuer != nullptr) AddConf(cert, signer_cert, NID_authority_key_identifier, "keyid");
    if (wanted.ocsp_signing) AddConf(cert, signer_cert, NID_ext_key_usage, "OCSPSigning");
    if (!wanted.ocsp_url.empty()) {
        AddConf(cert, signer_cert, NID_info_access, "OCSP;URI:" + wanted.ocsp_url);
    }
    if (!wanted.app_info.empty()) {
        // Only the application information is wrapped as a UTF8String. The other three values are
        // stored as the caller's bytes, with no encoding added.
        AddRaw(cert, kAppInfoOid, Utf8Der(wanted.app_info), wanted.mirrorlink_critical);
    }
    if (!wanted.developer_id.empty()) {
        AddRaw(cert, kDeveloperIdOid, wanted.developer_id, wanted.mirrorlink_critical);
    }
    if (!wanted.server_ids.empty()) {
        AddRaw(cert, kServerIdsOid, wanted.server_ids, wanted.mirrorlink_critical);
    }
    if (!wanted.manufacturers.empty()) {
        AddRaw(cert, kManufacturersOid, wanted.manufacturers, wanted.mirrorlink_critical);
    }
    if (!wanted.critical_oid.empty()) {
        // Always critical, with a fixed UTF8String value. An extension that is critical and that
        // OpenSSL does not know makes `openssl verify` refuse the certificate.
        AddRaw(cert, wanted.critical_oid.c_str(), Utf8Der("unread"), true);
    }
    // Signing comes last, so the signature covers every field and extension set above.
    X509_sign(cert, issuer != nullptr ? issuer->key() : key, EVP_sha256());
    return std::make_shared<Issued>(cert, key);
}

std::string TestPki::Write(const std::string& name, const std::vector<const Issued*>& certs) const {
    std::string text;
    // Joins the PEMs in order: {intermediate, leaf} gives a file with the intermediate first.
    for (const Issued* cert : certs) text += cert->Pem();
    return Write(name, text);
}

std::string TestPki::Write(const std::string& name, const std::string& text) const {
    std::string path = dir_ + "/" + name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete when the path is returned.
    std::ofstream(path) << text;
    return path;
}

std::string AppInfoXml(const std::string& app_identifier, const std::string& entity,
                       const std::string& extra) {
    // Spaces go in before the closing "</appInfo>" (the last 10 characters) until the text is 128
    // bytes long; for example, a 100-byte text gets 28 spaces. Longer texts are not shortened.
    std::string xml = "<appInfo><appIdentifier>" + app_identifier +
                      "</appIdentifier><entity><name>" + entity +
                      "</name></entity><platformID>Android</platformID><runtimeID>Native"
                      "</runtimeID>" +
                      extra + "</appInfo>";
    // Padding keeps the text's DER length in two bytes, as dot removal expects.
    while (xml.size() < 128) xml.insert(xml.size() - 10, " ");
    return xml;
}

}  // namespace mlcert_test
