/*
 * Splits a chain file into part files, loads each part's certificate once, and reports why a split
 * gave no part.
 */
#include "chain_parts.h"

#include <memory>
#include <new>
#include <utility>

namespace mlcert {

ChainLoad LoadedChain::Load(const std::string& chain_path) {
    ChainLoad load;
    load.chain_path = chain_path;
    std::unique_ptr<CertChainParts> split(new (std::nothrow) CertChainParts());
    if (!split) {
        load.failure = SplitFailure::kNoMemory;
        return load;
    }
    load.failure = DivideChain(chain_path.c_str(), split.get());
    // On every failure DivideChain leaves count at 0, so there are no allocated part paths to free
    // before returning.
    if (load.failure != SplitFailure::kNone) return load;
    LoadedChain chain;
    for (uint32_t i = 0; i < split->count; ++i) {
        Part part;
        part.path = split->parts[i];
        // Only the last part may be DER: with count 3, parts 0 and 1 load as PEM, and part 2 loads
        // as DER or else PEM.
        bool own = i + 1 == split->count;
        part.cert = own ? LoadDerOrPem(part.path) : LoadPem(part.path);
        chain.parts_.push_back(std::move(part));
    }
    cert_mgr_free_cert_chain_parts(split.get());
    load.chain = std::move(chain);
    return load;
}

}  // namespace mlcert
