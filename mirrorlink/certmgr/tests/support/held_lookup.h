// Host-name lookups of one name held back. The test program's getaddrinfo stands in front of
// the C library's (for OpenSSL's lookups too): a lookup of the held name waits until the test
// lets it go (at most 20 s) and then finds the loopback address; every other name goes to the
// C library. Compile this file into the one test program that needs it.
#pragma once

#include <string>

namespace mlcert_test {

class HeldLookup {
  public:
    // Lookups of name wait from now on.
    explicit HeldLookup(const std::string& name);
    // Lets them go and waits (at most 20 s) until none of them is still inside getaddrinfo.
    ~HeldLookup();
    HeldLookup(const HeldLookup&) = delete;
    HeldLookup& operator=(const HeldLookup&) = delete;

    void Release();
    // Waits (at most 20 s) until a lookup of the name came in.
    bool WaitUntilAsked();
    // Lookups of the name still waiting.
    int waiting() const;
};

}  // namespace mlcert_test
