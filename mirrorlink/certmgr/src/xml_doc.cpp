#include "xml_doc.h"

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

IXML_Node* FirstElement(IXML_Node* node, const char* tag) {
    if (node == nullptr || tag == nullptr) return nullptr;
    NodeList list;
    if (ixmlNode_getNodeType(node) == eDOCUMENT_NODE) {
        list.reset(ixmlDocument_getElementsByTagName(reinterpret_cast<IXML_Document*>(node), tag));
    } else {
        list.reset(ixmlElement_getElementsByTagName(reinterpret_cast<IXML_Element*>(node), tag));
    }
    if (!list) return nullptr;
    return ixmlNodeList_item(list.get(), 0);
}

}  // namespace mlcert
