// The store's measure against the parser it guards. The measure skips what it takes for the
// bodies of comments, instructions, CDATA sections and declarations; if it ends one later than
// ixml does, whatever ixml builds in between goes uncounted. Documents made of pieces of every
// such construct, whole, empty, broken and overlapping, at odd places among elements,
// attributes, text and bytes of every value, find such a difference where a table of chosen
// cases would not. Every document the measure passes is parsed where a read past its end
// faults and what ixml keeps of it is counted: it must build no more than measured, read
// nothing past the end and keep nothing once freed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <upnp/ixml.h>

#include <random>
#include <string>

#include "parser_watch.h"
#include "store_limits.h"

namespace {

// What ixml built of the kinds the measure counts (it keeps no comment or instruction):
// elements and CDATA sections, the elements' attributes and their deepest nesting.
void AddBuilt(IXML_Node* parent, size_t depth, mlcert::XmlShape* built) {
    for (IXML_Node* node = parent->firstChild; node != nullptr; node = node->nextSibling) {
        if (node->nodeType == eCDATA_SECTION_NODE) ++built->nodes;
        if (node->nodeType != eELEMENT_NODE) continue;
        ++built->nodes;
        if (depth + 1 > built->depth) built->depth = depth + 1;
        for (IXML_Node* a = node->firstAttr; a != nullptr; a = a->nextSibling) {
            ++built->attributes;
        }
        AddBuilt(node, depth + 1, built);
    }
}

// Openings and endings of everything the measure skips, whole, empty, broken and overlapping,
// sections cut at a byte ixml ends them at, references, and the tags and text around them.
const char* const kPieces[] = {
    "<r>",
    "</r>",
    "<b/>",
    "<c x='1'>",
    "</c>",
    "<d y=\"2\" z='3'/>",
    "</e>",
    "</f >",
    "t",
    " ",
    "\n",
    "<",
    ">",
    "/",
    "/>",
    "</",
    "=",
    "\"",
    "'",
    "-",
    "--",
    "?",
    "]",
    "!",
    "&amp;",
    "<!--",
    "-->",
    "<!-->",
    "<!--->",
    "<!---->",
    "<!-- x -->",
    "<?",
    "?>",
    "<?>",
    "<?"
    "?>" /* split: not a trigraph */,
    "<?p",
    "<?p x?>",
    "<?xml ",
    "<?xml version=\"1.0\"?>",
    "<![CDATA[",
    "]]>",
    "<![CDATA[]]]>",
    "<![CDATA[x]]>",
    "<!",
    "<!E",
    "<!DOCTYPE r",
    "<!DOCTYPE r [",
    "]>",
    "<!DOCTYPE r \"",
    "<!DOCTYPE r>",
    "<![CDATA[x\x01",
    "<![CDATA[x\x1f<b/>",
    "<![CDATA[\x80",
    "<![CDATA[x\xff]]>",
    "<![CDATA[x\x7f\t\r]]>",
    "&",
    ";",
    "&#",
    "&#x",
    "&#X",
    "&#6",
    "&#x3",
    "&#60;",
    "&#x3c;",
    "&lt;",
    "&#0;",
    "\xc3\xa9",
    "\xe2\x98",
    "\t",
    "\r",
};
// What goes between the parts of a start tag.
const char* const kInTag[] = {" ", "g='4'", "h=\"5\"", "=", "\"", "'", "/"};
// Single characters of the same, so that pieces are also cut and joined anew; and any byte but
// NUL, which ends the text for ixml.
const char kCharacters[] = "<>!-?[]CDAT/=\"' ab\n&#;x";

template <typename T, size_t N>
T Any(T (&choices)[N], std::mt19937* random) {
    return choices[(*random)() % N];
}

// A character, a piece, or a start tag whose parts any piece may cut.
std::string GeneratedPart(std::mt19937* random) {
    unsigned kind = (*random)() % 8;
    if (kind == 0) return std::string(1, kCharacters[(*random)() % (sizeof(kCharacters) - 1)]);
    if (kind == 1) return std::string(1, static_cast<char>(1 + (*random)() % 255));
    if (kind < 6) return Any(kPieces, random);
    std::string tag = (*random)() % 2 ? "<e" : "<f";
    for (unsigned parts = (*random)() % 6; parts > 0; --parts) {
        tag += (*random)() % 2 ? Any(kInTag, random) : Any(kPieces, random);
    }
    const char* const ends[] = {">", "/>", ""};
    return tag + Any(ends, random);
}

// Parts bare, inside a root element, after a prolog, or inside a DOCTYPE before the root.
std::string GeneratedDocument(std::mt19937* random) {
    std::string document;
    unsigned frame = (*random)() % 4;
    if (frame == 1) document = "<r>";
    if (frame == 2) document = "<?xml version=\"1.0\"?><!-- c --><r a='1'>";
    if (frame == 3) document = "<!DOCTYPE r ";
    for (unsigned parts = (*random)() % 12; parts > 0; --parts) {
        document += GeneratedPart(random);
    }
    if (frame == 3) {
        document += "><r>";
        for (unsigned parts = (*random)() % 8; parts > 0; --parts) {
            document += GeneratedPart(random);
        }
    }
    // The root is left open at times, so that the text ends inside it; a last part there, a
    // section or a reference cut at the end, is read past the end.
    if (frame != 0 && (*random)() % 4 != 0) document += "</r>";
    if ((*random)() % 4 == 0) document += GeneratedPart(random);
    return document;
}

// A document with its bytes outside printable ASCII written as \xNN.
std::string Shown(const std::string& document) {
    std::string shown;
    for (unsigned char c : document) {
        if (c >= ' ' && c < 0x7f && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            const char* const kHex = "0123456789abcdef";
            shown += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
        }
    }
    return shown;
}

// The document being parsed, shown when ixml reads past its end.
const std::string* parsing = nullptr;

void ShowDocumentAndFail(int) {
    static const char kText[] = "ixml read past the end of a document the measure passed:\n";
    if (write(STDERR_FILENO, kText, sizeof(kText) - 1) < 0 || parsing == nullptr ||
        write(STDERR_FILENO, parsing->data(), parsing->size()) < 0 ||
        write(STDERR_FILENO, "\n", 1) < 0) {
        _exit(2);  // failed all the same, without the document
    }
    _exit(1);
}

TEST(StoreLimits, OfWhatTheMeasurePassesIxmlBuildsNoMoreReadsNoFurtherAndKeepsNothing) {
    struct sigaction fault = {};
    fault.sa_handler = ShowDocumentAndFail;
    ASSERT_EQ(sigaction(SIGSEGV, &fault, nullptr), 0);
    std::mt19937 random(20240607);
    int wrong = 0;
    for (int n = 0; n < 100000 && wrong < 10; ++n) {
        std::string document = GeneratedDocument(&random);
        mlcert::XmlShape measured = mlcert::MeasureXml(document);
        if (!mlcert::WithinStoreLimits(document.size(), measured)) continue;
        std::string shown = Shown(document);
        parsing = &shown;
        long live = mlcert_test::LiveHeapBlocks();
        mlcert_test::PlaceNextCopyAtPageEnd();
        IXML_Document* doc = nullptr;
        int parsed = ixmlParseBufferEx(document.c_str(), &doc);
        mlcert::XmlShape built;
        if (parsed == IXML_SUCCESS) {
            AddBuilt(reinterpret_cast<IXML_Node*>(doc), 0, &built);
            ixmlDocument_free(doc);
        }
        long kept = mlcert_test::LiveHeapBlocks() - live;
        if (measured.nodes < built.nodes || measured.depth < built.depth ||
            measured.attributes < built.attributes || kept != 0) {
            ++wrong;
            ADD_FAILURE() << shown << "\nmeasured " << measured.nodes << " nodes, depth "
                          << measured.depth << ", " << measured.attributes
                          << " attributes; ixml built " << built.nodes << ", " << built.depth
                          << ", " << built.attributes << " and kept " << kept
                          << " blocks once freed";
        }
    }
    parsing = nullptr;
    signal(SIGSEGV, SIG_DFL);
}

}  // namespace
