// A downloaded chain split into its part files, each part's certificate loaded once, so that
// every check of one validation or revocation step works on the same objects instead of
// reading the files again.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "mlcert/cert_mgr_retrieval.h"
#include "x509_files.h"

namespace mlcert {

// Why a chain file gave no part.
enum class SplitFailure {
    kNone,            // split into at least one part
    kNoChainFile,     // missing, or it could not be read
    kEmptyChainFile,  // no byte in it
    kNoCertificate,   // no whole certificate block in it
    kNoMemory,
};

// cert_mgr_divide_x509_cert_chain with the reason it does not return: parts->count is 0
// whenever the result is not kNone.
SplitFailure DivideChain(const char* chain_path, CertChainParts* parts);

struct ChainLoad;

class LoadedChain {
  public:
    // Splits chain_path (writing its part files) and loads every part: the last, the
    // application's own certificate, as DER or else PEM; the others as their first PEM
    // certificate. A part that does not load is kept with its result. The chain, or why the
    // split gave no part.
    static ChainLoad Load(const std::string& chain_path);

    LoadedChain(LoadedChain&&) = default;
    LoadedChain& operator=(LoadedChain&&) = default;

    // At least 1.
    uint32_t count() const { return static_cast<uint32_t>(parts_.size()); }
    const std::string& path(uint32_t i) const { return parts_[i].path; }
    const LoadedCert& part(uint32_t i) const { return parts_[i].cert; }
    // The application's own certificate (the last part).
    const LoadedCert& leaf() const { return parts_.back().cert; }
    const std::string& leaf_path() const { return parts_.back().path; }
    // The certificate before the application's own: null on a chain of that one certificate.
    const LoadedCert* issuer() const {
        return parts_.size() < 2 ? nullptr : &parts_[parts_.size() - 2].cert;
    }

  private:
    LoadedChain() = default;

    struct Part {
        std::string path;
        LoadedCert cert;
    };
    std::vector<Part> parts_;
};

struct ChainLoad {
    std::string chain_path;
    SplitFailure failure = SplitFailure::kNoChainFile;
    std::optional<LoadedChain> chain;  // set when failure is kNone
};

}  // namespace mlcert
