// How large an attribute file the store reads. ixml's parse time grows with the square of the
// number of children of one element (and of attributes of one element), so a file is measured
// before it is parsed: a file of a few hundred kilobytes of sibling elements would otherwise
// hold every call for minutes. A full store (256 entries of each kind) is about 75 KB, 2,562
// elements and 3 levels deep, and holds no attribute; the limits leave a margin over that.
#pragma once

#include <stddef.h>

#include <string>

namespace mlcert {

const size_t kMaxStoreFileBytes = 256 * 1024;
const size_t kMaxStoreNodes = 3072;     // elements, comments, CDATA sections and instructions
const size_t kMaxStoreAttributes = 16;  // in the whole file
const size_t kMaxStoreDepth = 16;

struct XmlShape {
    size_t nodes = 0;
    size_t attributes = 0;
    size_t depth = 0;  // deepest nesting of elements
    // A declaration other than a comment or CDATA section (a DOCTYPE). Its body is skipped as
    // the parser skips it, up to where its '<' and '>' balance; any declaration refuses the
    // file.
    bool declaration = false;
    // Something the parser mishandles, which refuses the file: a CDATA section holding a byte
    // the parser ends it at (it then reads on as markup, and past the end of the text when the
    // section is near it), text that ends within a character reference (its digits are read
    // past the end), or text or CDATA after the root element (the parser refuses the file but
    // keeps the node it made of it).
    bool mishandled = false;
};

// Measures text without parsing it, in one pass, up to its first NUL (the parser reads a C
// string). The bodies of comments, CDATA sections, processing instructions and declarations
// are skipped whole, each ended where the parser ends it (an unterminated one at the end of
// the text, where the parser stops): a closing tag in one closes nothing. Elsewhere it errs
// high on text that is not XML (every '<' that does not end a tag counts), never low, so
// nothing larger reaches the parser.
XmlShape MeasureXml(const std::string& text);

// True when text is within the byte, node, attribute and depth limits above and holds no
// declaration and nothing the parser mishandles.
bool WithinStoreLimits(const std::string& text);
// The same for a text of bytes bytes whose shape is known.
bool WithinStoreLimits(size_t bytes, const XmlShape& shape);

}  // namespace mlcert
