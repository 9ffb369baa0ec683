#include "chain_parts.h"

#include <new>

namespace mlcert {

SplitChain::SplitChain(const std::string& chain_path)
    : parts_(new (std::nothrow) CertChainParts()) {
    if (parts_) cert_mgr_divide_x509_cert_chain(chain_path.c_str(), parts_.get());
}

SplitChain::~SplitChain() {
    cert_mgr_free_cert_chain_parts(parts_.get());
}

}  // namespace mlcert
