// OpenSSL's reason for a failure, for the log line that reports it. The line keeps its own
// text first and the reason after it, so "Error loading cert into memory" becomes
// "Error loading cert into memory: error:1E08010C:DECODER routines::unsupported".
#pragma once

#include <string>

namespace mlcert {

// Empties this thread's OpenSSL error queue: an operation calls it first, so that what it
// reports later is its own failure, not an earlier one that was handled.
void ForgetOpensslErrors();
// ": " and every reason queued on this thread, oldest first, joined by "; ", each with the
// detail OpenSSL gave it; empty when none is queued. Empties the queue.
std::string OpensslReason();
// ": " and the text of a certificate verification error (X509_V_ERR_...).
std::string VerifyReason(int error);

}  // namespace mlcert
