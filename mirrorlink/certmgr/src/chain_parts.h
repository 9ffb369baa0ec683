// A downloaded chain split into its part files, each part's certificate loaded once, so that
// every check of one validation or revocation step works on the same objects instead of
// reading the files again.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "mlcert/cert_mgr_retrieval.h"
#include "x509_files.h"

namespace mlcert {

class LoadedChain {
  public:
    // Splits chain_path (writing its part files) and loads every part: the last, the
    // application's own certificate, as DER or else PEM; the others as their first PEM
    // certificate. A part that does not load is kept with its result.
    explicit LoadedChain(const std::string& chain_path);
    LoadedChain(const LoadedChain&) = delete;
    LoadedChain& operator=(const LoadedChain&) = delete;

    const std::string& chain_path() const { return chain_path_; }
    uint32_t count() const { return static_cast<uint32_t>(parts_.size()); }
    const std::string& path(uint32_t i) const { return parts_[i].path; }
    const LoadedCert& part(uint32_t i) const { return parts_[i].cert; }
    // The application's own certificate and its issuer (count() >= 2 for the issuer).
    const LoadedCert& leaf() const { return parts_.back().cert; }
    const LoadedCert& issuer() const { return parts_[parts_.size() - 2].cert; }
    const std::string& leaf_path() const { return parts_.back().path; }

  private:
    struct Part {
        std::string path;
        LoadedCert cert;
    };
    std::string chain_path_;
    std::vector<Part> parts_;
};

}  // namespace mlcert
