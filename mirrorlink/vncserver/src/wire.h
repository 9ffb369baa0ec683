// Big-endian fields of the RFB and MirrorLink wire, read through a bounded reader that
// tells a short input apart (ok() false) and written by appending to a byte vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vdsrv {

using Bytes = std::vector<uint8_t>;

// Most significant byte first: bytes 0x01 0x02 give 0x0102.
inline uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t GetU32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// After the first read that asks for more than is left, ok() stays false, pos_ jumps to the end
// and every later read yields 0 or nullptr. A parser can therefore read a whole message and check
// ok() once.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    size_t used() const { return pos_; }
    size_t left() const { return size_ - pos_; }
    // Compares what is left against n instead of computing pos_ + n, so a huge n cannot wrap
    // around.
    bool Has(size_t n) const { return ok_ && size_ - pos_ >= n; }
    uint8_t U8() { return Has(1) ? data_[pos_++] : Fail(1); }
    uint16_t U16() {
        if (!Has(2)) return Fail(2);
        uint16_t v = GetU16(data_ + pos_);
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        if (!Has(4)) return Fail(4);
        uint32_t v = GetU32(data_ + pos_);
        pos_ += 4;
        return v;
    }
    const uint8_t* Take(size_t n) {
        // The comma operator records the failure and then returns nullptr.
        if (!Has(n)) return Fail(n), nullptr;
        const uint8_t* at = data_ + pos_;
        pos_ += n;
        return at;
    }
    // Skipping past the end fails the reader just as Take does.
    void Skip(size_t n) { Take(n); }

  private:
    uint8_t Fail(size_t) {
        ok_ = false;
        pos_ = size_;
        return 0;
    }
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Keeps the low 8 bits of v. PutU16 and PutU32 build on it high part first, so PutU32(0x01020304)
// appends 01 02 03 04.
inline void PutU8(Bytes* out, uint32_t v) {
    out->push_back(static_cast<uint8_t>(v));
}
inline void PutU16(Bytes* out, uint32_t v) {
    PutU8(out, v >> 8);
    PutU8(out, v);
}
inline void PutU32(Bytes* out, uint32_t v) {
    PutU16(out, v >> 16);
    PutU16(out, v);
}
inline void PutBytes(Bytes* out, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + n);
}

}  // namespace vdsrv
