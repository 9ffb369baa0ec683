// A split chain that releases its part paths on every path out.
#pragma once

#include <memory>
#include <string>

#include "mlcert/cert_mgr_retrieval.h"

namespace mlcert {

class SplitChain {
  public:
    explicit SplitChain(const std::string& chain_path);
    ~SplitChain();
    SplitChain(const SplitChain&) = delete;
    SplitChain& operator=(const SplitChain&) = delete;

    uint32_t count() const { return parts_ ? parts_->count : 0; }
    std::string part(uint32_t i) const { return parts_->parts[i]; }
    // The application's own certificate and its issuer.
    std::string last() const { return part(count() - 1); }
    std::string before_last() const { return part(count() - 2); }

  private:
    std::unique_ptr<CertChainParts> parts_;
};

}  // namespace mlcert
