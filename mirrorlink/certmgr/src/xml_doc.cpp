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
    IXML_Node* child = ixmlNode_getFirstChild(node);
    if (child == nullptr || ixmlNode_getNodeType(child) != eTEXT_NODE) return nullptr;
    return ixmlNode_getNodeValue(child);
}

std::string NodeText(IXML_Node* node) {
    DOMString text = ixmlNodetoString(node);
    if (text == nullptr) return std::string();
    std::string copy(text);
    ixmlFreeDOMString(text);
    return copy;
}

IXML_Node* NextInTree(IXML_Node* root, IXML_Node* current) {
    IXML_Node* child = ixmlNode_getFirstChild(current);
    if (child != nullptr) return child;
    for (; current != root; current = ixmlNode_getParentNode(current)) {
        IXML_Node* sibling = ixmlNode_getNextSibling(current);
        if (sibling != nullptr) return sibling;
    }
    return nullptr;
}

namespace {

bool IsElementNamed(IXML_Node* node, const char* tag) {
    return ixmlNode_getNodeType(node) == eELEMENT_NODE &&
           strcmp(ixmlNode_getNodeName(node), tag) == 0;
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
