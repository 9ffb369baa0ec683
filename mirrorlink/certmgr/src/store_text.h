// The text of an attribute file made from its document in one walk, for the documents the store
// itself writes.
#pragma once

#include <upnp/ixml.h>

#include <string>

#include "store_limits.h"

namespace mlcert {

// When doc holds only elements without attributes, and texts that are the only child of their
// element, are not all white space and hold no carriage return (the form the store writes),
// sets *text to what ixml prints for it with "\n" line ends and without the last line end,
// sets *shape to what MeasureXml finds in that text, and returns true. Such a text parses back
// to the same document. Otherwise returns false, and the caller prints through ixml. size_hint
// is the size the text is expected to have (the file's last text), so the text grows once.
//
// ixml prints a character at a time and the text would then be measured again; a store write
// makes this text twice per revocation step, so it is made here directly.
bool PrintPlainDocument(IXML_Document* doc, size_t size_hint, std::string* text, XmlShape* shape);

}  // namespace mlcert
