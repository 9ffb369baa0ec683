// The one owner of the texts the manager's C functions hand out (each allocated for the
// receiver, who frees it with the OS layer's oxel_osal_mem_free): filled through out(), freed
// at the end of the scope.
#pragma once

#include "oxel_osal_mem.h"

namespace mlcert {

class OwnedText {
  public:
    OwnedText() = default;
    ~OwnedText() { oxel_osal_mem_free(text_); }
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;

    // Where a function hands its text out (char** output); any text held before is freed.
    char** out() {
        oxel_osal_mem_free(text_);
        text_ = nullptr;
        return &text_;
    }
    const char* get() const { return text_; }
    explicit operator bool() const { return text_ != nullptr; }

  private:
    char* text_ = nullptr;
};

}  // namespace mlcert
