#include "chain_parts.h"

#include <memory>
#include <new>
#include <utility>

namespace mlcert {

LoadedChain::LoadedChain(const std::string& chain_path) : chain_path_(chain_path) {
    std::unique_ptr<CertChainParts> split(new (std::nothrow) CertChainParts());
    if (!split) return;
    cert_mgr_divide_x509_cert_chain(chain_path.c_str(), split.get());
    for (uint32_t i = 0; i < split->count; ++i) {
        Part part;
        part.path = split->parts[i];
        bool own = i + 1 == split->count;
        part.cert = own ? LoadDerOrPem(part.path) : LoadPem(part.path);
        parts_.push_back(std::move(part));
    }
    cert_mgr_free_cert_chain_parts(split.get());
}

}  // namespace mlcert
