#include "xml_doc.h"

#include <stdint.h>
#include <string.h>

namespace mlcert {

Document ParseXml(const std::string& text) {
    IXML_Document* doc = nullptr;
    if (ixmlParseBufferEx(text.c_str(), &doc) != IXML_SUCCESS) return Document();
    return Document(doc);
}

const char* TextOf(IXML_Node* node) {
    if (node == nullptr) return nullptr;
    IXML_Node* child = node->firstChild;
    if (child == nullptr || child->nodeType != eTEXT_NODE) return nullptr;
    return child->nodeValue;
}

std::string NodeText(IXML_Node* node) {
    DOMString text = ixmlNodetoString(node);
    if (text == nullptr) return std::string();
    std::string copy(text);
    ixmlFreeDOMString(text);
    return copy;
}

// The walks read ixml's public node fields: they visit every node of a store file several times
// per operation, and a call per field read is most of their cost.
IXML_Node* NextInTree(IXML_Node* root, IXML_Node* current) {
    if (current->firstChild != nullptr) return current->firstChild;
    for (; current != root && current != nullptr; current = current->parentNode) {
        if (current->nextSibling != nullptr) return current->nextSibling;
    }
    return nullptr;
}

namespace {

bool IsElementNamed(IXML_Node* node, const char* tag) {
    return node->nodeType == eELEMENT_NODE && strcmp(node->nodeName, tag) == 0;
}

// Up to limit elements named tag in node's tree, in document order.
std::vector<IXML_Node*> Collect(IXML_Node* node, const char* tag, size_t limit) {
    std::vector<IXML_Node*> found;
    if (node == nullptr || tag == nullptr) return found;
    for (IXML_Node* at = node; at != nullptr && found.size() < limit; at = NextInTree(node, at)) {
        if (IsElementNamed(at, tag)) found.push_back(at);
    }
    return found;
}

}  // namespace

std::vector<IXML_Node*> ElementsNamed(IXML_Node* node, const char* tag) {
    return Collect(node, tag, SIZE_MAX);
}

IXML_Node* FirstElement(IXML_Node* node, const char* tag) {
    std::vector<IXML_Node*> first = Collect(node, tag, 1);
    return first.empty() ? nullptr : first[0];
}

}  // namespace mlcert
