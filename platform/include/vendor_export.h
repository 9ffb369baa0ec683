// Marks a symbol as part of a shared library's API. Everything else is built
// with hidden visibility, so a library exports exactly what carries this mark.
#pragma once

#define VENDOR_EXPORT __attribute__((visibility("default")))
