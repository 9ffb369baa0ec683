#include "store_text.h"

#include <string.h>

namespace mlcert {
namespace {

// Whether a text node may stand in a plain document: ixml keeps nothing of an element after a
// text with siblings, drops an all-white-space text when it reads one, and the files hold no
// carriage returns.
bool PlainText(const IXML_Node* node) {
    const char* text = node->nodeValue;
    return node->prevSibling == nullptr && node->nextSibling == nullptr && text != nullptr &&
           text[strspn(text, " \t\n")] != '\0' && strchr(text, '\r') == nullptr;
}

// Appends text with the five characters ixml escapes replaced by their entities.
void AppendEscaped(const char* text, std::string* out) {
    const char* run = text;
    for (const char* at = text;; ++at) {
        const char* entity = nullptr;
        switch (*at) {
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '&':
                entity = "&amp;";
                break;
            case '\'':
                entity = "&apos;";
                break;
            case '"':
                entity = "&quot;";
                break;
            case '\0':
                out->append(run, at);
                return;
            default:
                continue;
        }
        out->append(run, at);
        out->append(entity);
        run = at + 1;
    }
}

void CloseElement(const IXML_Node* element, std::string* out) {
    out->append("</");
    out->append(element->nodeName);
    out->append(">\n");
}

}  // namespace

bool PrintPlainDocument(IXML_Document* doc, size_t size_hint, std::string* text, XmlShape* shape) {
    const IXML_Node* root = reinterpret_cast<const IXML_Node*>(doc);
    std::string out;
    // Room for an entry more than the hint: a write adds one.
    out.reserve(size_hint + 1024);
    XmlShape found;
    size_t depth = 0;
    const IXML_Node* at = root->firstChild;
    while (at != nullptr) {
        if (at->nodeType == eELEMENT_NODE) {
            if (at->firstAttr != nullptr) return false;
            ++found.nodes;
            if (++depth > found.depth) found.depth = depth;
            out += '<';
            out.append(at->nodeName);
            out += '>';
            const IXML_Node* child = at->firstChild;
            if (child != nullptr) {
                // ixml breaks the line after a start tag only before an element.
                if (child->nodeType == eELEMENT_NODE) out += '\n';
                at = child;
                continue;
            }
        } else if (at->nodeType == eTEXT_NODE && PlainText(at)) {
            AppendEscaped(at->nodeValue, &out);
        } else {
            return false;
        }
        // at is done: close it and every ancestor that has nothing after it.
        for (;;) {
            if (at->nodeType == eELEMENT_NODE) {
                CloseElement(at, &out);
                --depth;
            }
            if (at->nextSibling != nullptr) {
                at = at->nextSibling;
                break;
            }
            at = at->parentNode;
            if (at == root || at == nullptr) {
                at = nullptr;
                break;
            }
        }
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    *text = std::move(out);
    *shape = found;
    return true;
}

}  // namespace mlcert
