// How large an attribute file the store reads. ixml's parse time grows with the square of the
// number of children of one element (and of attributes of one element), so a file is measured
// before it is parsed: a file of a few hundred kilobytes of sibling elements would otherwise
// hold every call for minutes. A full store (256 entries of each kind) is about 75 KB, 2,600
// elements and 3 levels deep; the limits leave several times that.
#pragma once

#include <stddef.h>

#include <string>

namespace mlcert {

const size_t kMaxStoreFileBytes = 256 * 1024;
const size_t kMaxStoreNodes = 8192;  // elements, attributes, comments and declarations
const size_t kMaxStoreDepth = 16;

struct XmlShape {
    size_t nodes = 0;
    size_t depth = 0;  // deepest nesting of elements
};

// Measures text without parsing it, in one pass. It errs high on text that is not XML (every
// '<' that does not end a tag counts), never low, so nothing larger reaches the parser.
XmlShape MeasureXml(const std::string& text);

// True when text is within the byte, node and depth limits above.
bool WithinStoreLimits(const std::string& text);

}  // namespace mlcert
