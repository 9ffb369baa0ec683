// Small owners of libupnp's ixml objects, so every path releases them.
#pragma once

#include <upnp/ixml.h>

#include <memory>
#include <string>

namespace mlcert {

struct DocumentFree {
    void operator()(IXML_Document* doc) const { ixmlDocument_free(doc); }
};
struct NodeListFree {
    void operator()(IXML_NodeList* list) const { ixmlNodeList_free(list); }
};
using Document = std::unique_ptr<IXML_Document, DocumentFree>;
using NodeList = std::unique_ptr<IXML_NodeList, NodeListFree>;

// Parses text; null when it is not XML.
Document ParseXml(const std::string& text);
// The text of node's first child when it is a text node; null otherwise.
const char* TextOf(IXML_Node* node);
// The element as XML text; empty when ixml makes none.
std::string NodeText(IXML_Node* node);
// The first element named tag below node (an element or a document), or null.
IXML_Node* FirstElement(IXML_Node* node, const char* tag);

}  // namespace mlcert
