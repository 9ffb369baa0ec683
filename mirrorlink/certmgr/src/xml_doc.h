// Small owners of libupnp's ixml objects, so every path releases them.
#pragma once

#include <upnp/ixml.h>

#include <memory>
#include <string>
#include <vector>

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
// The elements named tag in node's tree (an element and what it holds, or a document), in
// document order. One walk: ixml's getElementsByTagName appends each match by walking its list
// from the start, so its time grows with the square of the matches.
std::vector<IXML_Node*> ElementsNamed(IXML_Node* node, const char* tag);
// The first of them, or null; the walk stops there.
IXML_Node* FirstElement(IXML_Node* node, const char* tag);
// The node after current in document order, staying inside root's tree; null at its end.
IXML_Node* NextInTree(IXML_Node* root, IXML_Node* current);

}  // namespace mlcert
