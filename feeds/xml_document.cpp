/*
 * Wraps libxml2 as a small document object model: XmlDocument owns one xmlDoc, and XmlNode is a
 * handle over a node in it. Loading goes from ParseFile or ParseMemory into ParseSafely, which
 * installs SAX callbacks that refuse all but the predefined entities, drop text runs made only of
 * white space, decode "&#38;" in namespace names, and keep the first error in a LoadState reached
 * through the context's _private pointer. Writing does not use libxml2's serializer: XML() walks
 * the tree through WriteNode, which escapes text itself and places each namespace declaration by a
 * position that DeclareNamespace stores in the declaration's _private field. Nodes made by the
 * Create methods are kept in created_, so the ones never attached are freed when the document is
 * replaced or destroyed. Setters check names and character data before they touch the tree, so a
 * rejected value leaves the tree unchanged.
 */
#include "feeds/xml_document.h"

#include "platform/win/atomic_file.h"
#include "platform/win/text.h"

#include <fcntl.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

namespace feeds {

namespace {

// Whether the text is well-formed UTF-8 of characters that XML 1.0 can hold. Anything else would be
// written into a document that does not load again.
bool IsXmlCharacterData(std::string_view text)
{
    // Decodes one character per pass. The lead byte fixes the sequence length and gives the high
    // bits. Lead bytes 0x80 to 0xC1 (continuation bytes and the overlong starts C0 and C1) and F5
    // to FF reach the final else and fail.
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::uint32_t c;
        std::size_t length;
        if (lead < 0x80) {
            c = lead;
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // Example: "é" is C3 A9. The lead gives 0xC3 & 0x1F = 0x03, and the loop below makes
            // (0x03 << 6) | (0xA9 & 0x3F) = 0xE9.
            c = lead & 0x1F;
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            c = lead & 0x0F;
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            c = lead & 0x07;
            length = 4;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails here rather than reading past the view.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            // Every byte after the lead must have the form 10xxxxxx. Six bits are taken from each.
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // Rejects overlong forms. For example, E0 80 80 decodes to 0 with length 3 and fails.
        // Values above 0x10FFFF, such as F4 90 80 80, fail the range test on the next line.
        const bool shortest =
            length == 1 || (length == 2 && c >= 0x80) || (length == 3 && c >= 0x800) || (length == 4 && c >= 0x10000);
        // This is the XML 1.0 Char range. NUL, the control characters other than tab, LF and CR,
        // the surrogates D800 to DFFF, and FFFE and FFFF are all refused.
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!shortest || !allowed)
            return false;
        i += length;
    }
    return true;
}

// Throws before any change is made, so a setter that calls this first leaves the node as it was
// when the text is refused.
void CheckCharacterData(std::string_view text)
{
    if (!IsXmlCharacterData(text))
        throw EXMLDocError("Text holds characters that XML cannot hold");
}

// libxml2 strings are unsigned char; X and C only reinterpret the pointer and copy nothing.
const xmlChar* X(const char* s)
{
    return reinterpret_cast<const xmlChar*>(s);
}
const char* C(const xmlChar* s)
{
    return reinterpret_cast<const char*>(s);
}
std::string_view SV(const xmlChar* s)
{
    // A null name or content reads as an empty view, so callers need no null check.
    return s ? std::string_view(C(s)) : std::string_view();
}

void InitLibxml()
{
    static std::once_flag once;
    // std::call_once runs xmlInitParser once per process, even when documents are created or
    // parsed on several threads at once.
    std::call_once(once, [] { xmlInitParser(); });
}

// Elements and attributes share these first fields in libxml2 (name, ns).
std::string_view PrefixOf(const xmlNode* n)
{
    // Only element and attribute nodes give a prefix; every other kind, and a node without a
    // namespace or with the default namespace, gives an empty view.
    if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && n->ns && n->ns->prefix)
        return SV(n->ns->prefix);
    return {};
}

// A name made without a namespace may still be written with a prefix ("rdf:li").
std::string_view LocalOf(const xmlNode* n)
{
    // A node in a namespace already holds just the local part in name. Otherwise the text after
    // the first colon is used: a no-namespace element stored as "rdf:li" gives "li", and "item"
    // stays "item".
    const std::string_view name = SV(n->name);
    if (n->ns == nullptr || (n->type != XML_ELEMENT_NODE && n->type != XML_ATTRIBUTE_NODE)) {
        const auto colon = name.find(':');
        if (colon != std::string_view::npos)
            return name.substr(colon + 1);
    }
    return name;
}

// Whether the C string equals the name, stopping at the first difference.
bool Equals(const xmlChar* s, std::string_view name)
{
    // A null string equals only the empty name.
    if (!s)
        return name.empty();
    for (char c : name) {
        // Compares without building a string. A NUL reached before the name ends means the C
        // string is shorter, and the check after the loop rejects a longer one, so "item" does not
        // match "items".
        if (*s == 0 || static_cast<char>(*s) != c)
            return false;
        ++s;
    }
    return *s == 0;
}

// Example: prefix "dc" with name "dc:title" checks that index 2 is ':', that the first two
// characters are "dc", and that the node name is "title". The name "dc" alone, or "dctitle", fails
// the size and colon tests.
bool QualifiedIs(const xmlNode* n, std::string_view name)
{
    const std::string_view prefix = PrefixOf(n);
    if (prefix.empty())
        return Equals(n->name, name);
    return name.size() > prefix.size() && name[prefix.size()] == ':' && name.substr(0, prefix.size()) == prefix &&
           Equals(n->name, name.substr(prefix.size() + 1));
}

// The qualified name or the local name equals the name.
bool NamedAs(const xmlNode* n, std::string_view name)
{
    // The qualified name is tried first. A prefixed node also matches on its local name alone, so
    // "title" finds "dc:title". A node in a default namespace has no prefix, so QualifiedIs
    // already compared its plain name.
    if (QualifiedIs(n, name))
        return true;
    if (!PrefixOf(n).empty())
        return Equals(n->name, name);
    if (n->ns)
        return false;
    // A name made without a namespace may still carry a prefix ("rdf:li").
    const char* colon = std::strchr(C(n->name), ':');
    return colon && Equals(X(colon + 1), name);
}

std::string_view NamespaceOf(const xmlNode* n)
{
    // Gives an empty view for a node without a namespace and for every kind other than element and
    // attribute.
    if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && n->ns)
        return SV(n->ns->href);
    return {};
}

std::string AttrValue(const xmlAttr* a)
{
    const xmlNode* c = a->children;
    // The common case of one text child is copied directly. Otherwise the text children are
    // concatenated, and any other kind of child adds nothing to the value.
    if (c && !c->next && c->type == XML_TEXT_NODE)
        return std::string(SV(c->content));
    std::string value;
    for (; c; c = c->next)
        if (c->type == XML_TEXT_NODE)
            value += SV(c->content);
    return value;
}

void ValidateName(std::string_view name)
{
    // The copy gives a NUL-terminated string for libxml2. A name holding a NUL is refused because
    // libxml2 would see it end there. xmlValidateQName returns 0 only for a valid qualified name
    // such as "dc:title".
    const std::string s(name);
    if (s.empty() || s.find('\0') != std::string::npos || xmlValidateQName(X(s.c_str()), 0) != 0)
        throw EXMLDocError("Invalid XML name: \"" + s + "\"");
}

// The namespace a prefixed (or, without prefix, the default) name has in scope at the node.
xmlNs* NamespaceInScope(xmlNode* scope, std::string_view name, std::string& local)
{
    const auto colon = name.find(':');
    // Without a colon, the default namespace in scope (null prefix) is used and local is the whole
    // name.
    if (colon == std::string_view::npos) {
        local = std::string(name);
        // A null scope gives no namespace at all.
        return scope ? xmlSearchNs(scope->doc, scope, nullptr) : nullptr;
    }
    const std::string prefix(name.substr(0, colon));
    xmlNs* ns = scope ? xmlSearchNs(scope->doc, scope, X(prefix.c_str())) : nullptr;
    // With an undeclared prefix the result is null and local keeps the whole name. The node is
    // then made without a namespace under a name such as "x:item", which LocalOf and Prefix later
    // split at the colon.
    local = ns ? std::string(name.substr(colon + 1)) : std::string(name);
    return ns;
}

void RemoveChildren(xmlNode* n)
{
    // xmlFreeNodeList frees the whole sibling chain with every descendant. Both links are then
    // cleared so the node does not point at freed memory.
    xmlFreeNodeList(n->children);
    n->children = nullptr;
    n->last = nullptr;
}

// --- writing out ------------------------------------------------------------------------------

void Escape(std::string& out, std::string_view text, bool attribute)
{
    // '>' is escaped everywhere, so "]]>" never appears in written text. A quote is escaped only
    // in attributes, whose values are written inside '"'.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            // A literal CR is turned into LF when the file is read back, so it is always written
            // as a character reference to survive.
            case '\r':
                out += "&#13;";
                break;
            case '\n':
                // In attribute values, literal LF and tab would be normalized to spaces on
                // reading; as references they come back unchanged.
                out += attribute ? "&#10;" : "\n";
                break;
            case '\t':
                out += attribute ? "&#9;" : "\t";
                break;
            default:
                out += c;
                break;
        }
    }
}

// A name stored with a colon but no namespace ("x:item") is written as stored, since PrefixOf
// gives nothing for it.
void WriteQualified(std::string& out, const xmlNode* n)
{
    const std::string_view prefix = PrefixOf(n);
    if (!prefix.empty()) {
        out += prefix;
        out += ':';
    }
    out += SV(n->name);
}

void WriteNamespace(std::string& out, const xmlNs* ns)
{
    out += " xmlns";
    // A null prefix is written as the default declaration xmlns="...". A null href is written as
    // xmlns="".
    if (ns->prefix) {
        out += ':';
        out += SV(ns->prefix);
    }
    out += "=\"";
    Escape(out, SV(ns->href), true);
    out += '"';
}

// Attributes and namespace declarations come out in the order they were made; a declaration read
// from a file comes before the attributes.
void WriteStartTag(std::string& out, const xmlNode* n)
{
    // index is the position of the next attribute, counting from 1. A declaration whose stored
    // position is p is written just before attribute p. For example, with attributes a and b, a
    // declaration stored as 2 goes between them, and one stored as 3 is left for the loop after
    // the attributes.
    out += '<';
    WriteQualified(out, n);
    const xmlNs* ns = n->nsDef;
    std::uintptr_t index = 1;
    auto flushNamespaces = [&](std::uintptr_t upTo) {
        // The loop stops at the first declaration whose position exceeds upTo. This relies on
        // positions not decreasing along nsDef; a declaration stored as 0 or 1 is written before
        // the first attribute.
        while (ns && reinterpret_cast<std::uintptr_t>(ns->_private) <= upTo) {
            WriteNamespace(out, ns);
            ns = ns->next;
        }
    };
    for (const xmlAttr* a = n->properties; a; a = a->next, ++index) {
        flushNamespaces(index);
        out += ' ';
        WriteQualified(out, reinterpret_cast<const xmlNode*>(a));
        out += "=\"";
        Escape(out, AttrValue(a), true);
        out += '"';
    }
    for (; ns; ns = ns->next)
        WriteNamespace(out, ns);
}

void WriteNode(std::string& out, const xmlNode* n)
{
    switch (n->type) {
        case XML_ELEMENT_NODE:
            WriteStartTag(out, n);
            // An element without children is written in the empty-tag form "<a/>". SetText with an
            // empty string produces this form.
            if (!n->children) {
                out += "/>";
                return;
            }
            out += '>';
            for (const xmlNode* c = n->children; c; c = c->next)
                WriteNode(out, c);
            out += "</";
            WriteQualified(out, n);
            out += '>';
            return;
        case XML_TEXT_NODE:
            Escape(out, SV(n->content), false);
            return;
        case XML_CDATA_SECTION_NODE: {
            // "]]>" cannot stand inside a section: it is split over two.
            std::string_view text = SV(n->content);
            out += "<![CDATA[";
            // Example: "a]]>b" is written as "<![CDATA[a]]]]><![CDATA[>b]]>". The first section
            // ends after "a]]" and the second begins with ">b", so reading it back joins the text
            // to "a]]>b".
            for (auto at = text.find("]]>"); at != std::string_view::npos; at = text.find("]]>")) {
                out += text.substr(0, at + 2);
                out += "]]><![CDATA[";
                text.remove_prefix(at + 2);
            }
            out += text;
            out += "]]>";
            return;
        }
        case XML_COMMENT_NODE:
            // Comment and instruction content is written as stored, without escaping.
            out += "<!--";
            out += SV(n->content);
            out += "-->";
            return;
        case XML_PI_NODE:
            out += "<?";
            out += SV(n->name);
            // An instruction with empty data is written as "<?target?>", with no space after the
            // target.
            if (n->content && *n->content) {
                out += ' ';
                out += SV(n->content);
            }
            out += "?>";
            return;
        case XML_ENTITY_REF_NODE:
            out += '&';
            out += SV(n->name);
            out += ';';
            return;
        // Other kinds, DTD nodes among them, write nothing here; XML() writes the DOCTYPE itself.
        default:
            return;
    }
}

// --- safe loading -----------------------------------------------------------------------------

struct LoadState {
    // White space at the start of a text run is held back until real text follows in that run.
    std::string pendingBlank;
    // Set once a chunk with real text arrives in the current run. After that, every chunk in the
    // run, blank or not, passes straight through.
    bool runHasText = false;

    // Only the first error is kept, because later errors are often caused by it. Record ignores
    // every call after the first.
    bool haveError = false;
    std::string reason;
    int line = 0;
    int column = 0;

    // The newline that ends libxml2 messages is removed so the text can be embedded in
    // EDOMParseError's message.
    void Record(std::string text, int atLine, int atColumn)
    {
        if (haveError)
            return;
        haveError = true;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        reason = std::move(text);
        line = atLine;
        column = atColumn;
    }
};

LoadState& StateOf(void* ctx)
{
    // _private points at the LoadState on ParseSafely's stack, so every callback below is valid
    // only during that parse.
    return *static_cast<LoadState*>(static_cast<xmlParserCtxt*>(ctx)->_private);
}

void Refuse(void* ctx, const std::string& why)
{
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    // Records the current position, then stops the parse. ParseSafely sees haveError and throws
    // whatever libxml2 returns.
    StateOf(ctx).Record(why, xmlSAX2GetLineNumber(ctx), xmlSAX2GetColumnNumber(ctx));
    xmlStopParser(ctxt);
}

// Only the predefined entities (&lt; &gt; &amp; &quot; &apos;) are expanded; any other reference ends
// the load before anything is substituted, which stops entity expansion attacks and external entities.
xmlEntity* GetEntityPredefinedOnly(void* ctx, const xmlChar* name)
{
    // The five predefined names give libxml2's built-in entities and are expanded as usual.
    if (xmlEntity* e = xmlGetPredefinedEntity(name))
        return e;
    Refuse(ctx, "Entity '" + std::string(SV(name)) + "' is not allowed");
    return nullptr;
}

xmlEntity* GetParameterEntityRefused(void* ctx, const xmlChar* name)
{
    // Any parameter entity reference (%name;) ends the load.
    Refuse(ctx, "Parameter entity '" + std::string(SV(name)) + "' is not allowed");
    return nullptr;
}

xmlParserInput* ResolveEntityRefused(void*, const xmlChar*, const xmlChar*)
{
    // Returns no input for any external identifier, so this callback opens nothing.
    return nullptr;
}

// The external subset named in a DOCTYPE is not read. The internal subset callback keeps its
// default, so a DOCTYPE still becomes a DTD node, which XML() writes back.
void ExternalSubsetIgnored(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

void StructuredError(void* ctx, xmlError* error)
{
    // Warnings, whose level is below XML_ERR_ERROR, do not fail the load.
    if (!error || error->level < XML_ERR_ERROR)
        return;
    // A namespace name need not be a well-formed URI: the document is sound all the same.
    if (error->domain == XML_FROM_NAMESPACE && error->code == XML_WAR_NS_URI)
        return;
    // int2 holds the column that libxml2 reports for parser errors.
    StateOf(ctx).Record(error->message ? error->message : "XML parse error", error->line, error->int2);
}

// White space between elements is layout, not content: a text run (the characters between two other
// nodes) that holds only white space never becomes a node. Any node that is not text ends a run.
bool IsBlankChunk(const xmlChar* ch, int len)
{
    // Only the four XML white-space characters count as blank.
    for (int i = 0; i < len; ++i)
        if (ch[i] != ' ' && ch[i] != '\t' && ch[i] != '\r' && ch[i] != '\n')
            return false;
    return true;
}

void Characters(void* ctx, const xmlChar* ch, int len)
{
    LoadState& state = StateOf(ctx);
    // Example: " x" may arrive as " " and then "x". The blank is held, and when "x" comes it is
    // sent first, so the text " x" stays whole. For "\n  <a>", the held "\n  " is dropped by
    // EndRun when <a> starts.
    if (!state.runHasText) {
        if (IsBlankChunk(ch, len)) {
            state.pendingBlank.append(C(ch), static_cast<std::size_t>(len));
            return;
        }
        state.runHasText = true;
        if (!state.pendingBlank.empty()) {
            // The held blanks must reach libxml2 before the current chunk so the text keeps its
            // order.
            xmlSAX2Characters(ctx, X(state.pendingBlank.c_str()), static_cast<int>(state.pendingBlank.size()));
            state.pendingBlank.clear();
        }
    }
    xmlSAX2Characters(ctx, ch, len);
}

void EndRun(void* ctx)
{
    LoadState& state = StateOf(ctx);
    // Called at every event that is not text: held blanks are dropped and the next run starts
    // fresh.
    state.pendingBlank.clear();
    state.runHasText = false;
}

// Without entity substitution libxml2 hands a namespace name over with "&" still written as "&#38;"
// (attribute values it decodes itself); the declared name is the decoded one.
std::string DecodeAmpersands(std::string_view uri)
{
    std::string decoded;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // Example: "a&#38;b" becomes "a&b". Any other reference is copied as written.
        if (uri.compare(i, 5, "&#38;") == 0) {
            decoded += '&';
            i += 4;
        } else {
            decoded += uri[i];
        }
    }
    return decoded;
}

void StartElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
                    const xmlChar** namespaces, int nbAttributes, int nbDefaulted, const xmlChar** attributes)
{
    // An element start ends the text run before it, like every other non-text event.
    EndRun(ctx);
    // The usual case, with no '&' in any namespace name, passes the arguments through unchanged.
    // The rest of the function runs only when a name needs decoding.
    bool encoded = uri && std::strchr(C(uri), '&');
    for (int i = 0; i < nbNamespaces && !encoded; ++i)
        encoded = namespaces[2 * i + 1] && std::strchr(C(namespaces[2 * i + 1]), '&');
    if (!encoded) {
        xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                              attributes);
        return;
    }
    std::vector<std::string> uris;
    // reserve keeps push_back from reallocating. A reallocation would move short strings and leave
    // the earlier c_str() pointers, already stored in decoded, pointing at freed storage.
    uris.reserve(static_cast<std::size_t>(nbNamespaces) + 1);
    // namespaces holds nbNamespaces pairs of (prefix, URI). Only the URI entry of each pair is
    // replaced.
    std::vector<const xmlChar*> decoded(namespaces, namespaces + 2 * nbNamespaces);
    for (int i = 0; i < nbNamespaces; ++i) {
        if (!decoded[2 * i + 1])
            continue;
        uris.push_back(DecodeAmpersands(SV(decoded[2 * i + 1])));
        decoded[2 * i + 1] = X(uris.back().c_str());
    }
    // The element's own namespace name is decoded too, so it matches the decoded declaration.
    if (uri) {
        uris.push_back(DecodeAmpersands(SV(uri)));
        uri = X(uris.back().c_str());
    }
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, decoded.data(), nbAttributes, nbDefaulted,
                          attributes);
}

void EndElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri)
{
    // Example: "<a> </a>" loads as an element with no children, because the held blank is dropped
    // here; "<a>x </a>" keeps "x ".
    EndRun(ctx);
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

void CDataBlock(void* ctx, const xmlChar* value, int len)
{
    // CDATA content never passes through Characters, so a blank CDATA section is kept as a node.
    EndRun(ctx);
    xmlSAX2CDataBlock(ctx, value, len);
}

void Comment(void* ctx, const xmlChar* value)
{
    EndRun(ctx);
    xmlSAX2Comment(ctx, value);
}

void ProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data)
{
    EndRun(ctx);
    xmlSAX2ProcessingInstruction(ctx, target, data);
}

void IgnoreGenericError(void*, const char*, ...) {}

std::string TooLarge()
{
    // MaxDocumentSize is read from XmlDocument, so this message matches the limit that ParseFile,
    // ParseMemory and FileSource enforce.
    return "The document is larger than " + std::to_string(XmlDocument::MaxDocumentSize) + " bytes";
}

// A file read in pieces by the parser; more than MaxDocumentSize bytes ends the read.
struct FileSource {
    int fd = -1;
    std::size_t total = 0;
    bool tooLarge = false;
    int error = 0;

    // The read callback libxml2 calls for each chunk. A read interrupted by a signal (EINTR) is
    // retried. Any other failure saves errno and returns -1, which ends the parse. A return of 0
    // at end of file passes through.
    static int Read(void* context, char* buffer, int len)
    {
        auto* source = static_cast<FileSource*>(context);
        for (;;) {
            const ssize_t got = read(source->fd, buffer, static_cast<std::size_t>(len));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                source->error = errno;
                return -1;
            }
            source->total += static_cast<std::size_t>(got);
            // Counts every byte read. With limit M, a source of M + 1 bytes fails on the read that
            // takes the total past M, and tooLarge tells ParseFile why.
            if (source->total > XmlDocument::MaxDocumentSize) {
                source->tooLarge = true;
                return -1;
            }
            return static_cast<int>(got);
        }
    }
};

// Parses with the safe settings; read runs the parse on the prepared context.
template <class Read>
xmlDoc* ParseSafely(Read read)
{
    // read is a callable that takes the prepared context and the options and returns the parsed
    // xmlDoc, or null on failure.
    InitLibxml();
    // A few libxml2 reports (encoding conversion) bypass the parser's handler and would go to stderr;
    // the parse error itself still reaches the handler below.
    struct QuietGenericErrors {
        // The previous handler and context are saved when quiet is built, and its destructor puts
        // them back on return or throw.
        xmlGenericErrorFunc func = xmlGenericError;
        void* context = xmlGenericErrorContext;
        QuietGenericErrors() { xmlSetGenericErrorFunc(nullptr, IgnoreGenericError); }
        ~QuietGenericErrors() { xmlSetGenericErrorFunc(context, func); }
    } quiet;
    // The context is freed on every way out of this function, including throws.
    const std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> owner(xmlNewParserCtxt(), xmlFreeParserCtxt);
    xmlParserCtxt* ctxt = owner.get();
    if (!ctxt)
        throw EDOMParseError("Out of memory", 0, 0);
    LoadState state;
    // state outlives the parse because read runs to completion before this frame ends.
    ctxt->_private = &state;
    // The entries set here replace callbacks in the context's SAX handler. Entries left alone keep
    // libxml2's SAX2 defaults, which build the tree.
    xmlSAXHandler* sax = ctxt->sax;
    sax->getEntity = GetEntityPredefinedOnly;
    sax->getParameterEntity = GetParameterEntityRefused;
    sax->resolveEntity = ResolveEntityRefused;
    sax->externalSubset = ExternalSubsetIgnored;
    sax->serror = StructuredError;
    sax->characters = Characters;
    // The same function for both, so libxml2 applies no white-space guessing of its own.
    sax->ignorableWhitespace = Characters;
    sax->startElementNs = StartElementNs;
    sax->endElementNs = EndElementNs;
    sax->cdataBlock = CDataBlock;
    sax->comment = Comment;
    sax->processingInstruction = ProcessingInstruction;
    // Marks the handler as SAX2, so the startElementNs, endElementNs and serror entries are used.
    sax->initialized = XML_SAX2_MAGIC;
    // No DTD loading, no entity substitution, no network; libxml2's own size and depth limits stay on.
    const int options = XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_BIG_LINES;
    // The document stays owned here until the checks pass, so it is freed whenever an error was
    // recorded, even if libxml2 returned a tree.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(read(ctxt, options), xmlFreeDoc);
    // Namespace errors (an undeclared prefix) count as well: every error was recorded above.
    if (!doc || !ctxt->wellFormed || state.haveError) {
        // Some failures reach no callback. The context's last error, with its column in int2, then
        // gives the message.
        if (!state.haveError) {
            const xmlError* last = &ctxt->lastError;
            state.Record(last->message ? last->message : "The document is not well-formed", last->line, last->int2);
        }
        throw EDOMParseError(state.reason, state.line, state.column);
    }
    // The caller takes ownership of the tree.
    return doc.release();
}

// A file descriptor closed when it goes out of scope, whatever leaves the scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        // A negative descriptor, as from a failed open, is never closed.
        if (fd_ >= 0)
            close(fd_);
    }
    // Copying is deleted so that only one object closes a given descriptor.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

xmlDoc* ParseFile(const std::string& fileName)
{
    // O_CLOEXEC keeps the descriptor from being inherited by a program started with exec.
    const FileDescriptor file(open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        throw EDOMParseError("Cannot open file \"" + fileName + "\": " + std::strerror(errno), 0, 0);
    // Refuses a regular file that is already too large before any parse. For a pipe, a device, or
    // a failed fstat, the limit is left to FileSource::Read.
    struct stat st {};
    if (fstat(file.Get(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) > XmlDocument::MaxDocumentSize)
        throw EDOMParseError(TooLarge(), 0, 0);
    FileSource source;
    source.fd = file.Get();
    // A size or read failure replaces the parser's message, which would only describe the cut-off
    // input. Any other parse error is rethrown as it was.
    try {
        return ParseSafely([&source](xmlParserCtxt* ctxt, int options) {
            return xmlCtxtReadIO(ctxt, FileSource::Read, nullptr, &source, nullptr, nullptr, options);
        });
    } catch (const EDOMParseError&) {
        // A file that grows while read, or a device, is refused as a large file is.
        if (source.tooLarge)
            throw EDOMParseError(TooLarge(), 0, 0);
        if (source.error)
            throw EDOMParseError("Cannot read file \"" + fileName + "\": " + std::strerror(source.error), 0, 0);
        throw;
    }
}

xmlDoc* ParseMemory(std::string_view xml)
{
    // The size is checked before parsing. The view's data is not copied; it is read while
    // xmlCtxtReadMemory runs, before this returns.
    if (xml.size() > XmlDocument::MaxDocumentSize)
        throw EDOMParseError(TooLarge(), 0, 0);
    return ParseSafely([xml](xmlParserCtxt* ctxt, int options) {
        return xmlCtxtReadMemory(ctxt, xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, options);
    });
}

}  // namespace

// --- errors and values ------------------------------------------------------------------------

EDOMParseError::EDOMParseError(const std::string& reason, int line, int linePos)
    : std::runtime_error(line > 0
                             ? reason + " (line " + std::to_string(line) + ", position " + std::to_string(linePos) + ")"
                             : reason),
      reason_(reason),
      line_(line)
{
}

EVariantTypeCastError::EVariantTypeCastError(std::string_view fromType, std::string_view toType)
    : std::runtime_error("Could not convert variant of type (" + std::string(fromType) + ") into type (" +
                         std::string(toType) + ")")
{
}

std::string VarToString(XmlValue value)
{
    // A present but empty value returns "", not an error. The string is moved out of the
    // parameter, which was taken by value.
    if (!value)
        throw EVariantTypeCastError("Null", "String");
    return std::move(*value);
}

int VarToInteger(const XmlValue& value)
{
    if (!value)
        throw EVariantTypeCastError("Null", "Integer");
    std::string_view s = *value;
    // Example: " -42 " is trimmed to "-42", the sign is taken, 42 is read and negated to -42. A
    // lone "+", an empty string, or "1 2" throws.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        throw EVariantTypeCastError("String", "Integer");
    long long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            throw EVariantTypeCastError("String", "Integer");
        n = n * 10 + (c - '0');
        // n never exceeds 2147483648 before it is multiplied, so it cannot overflow long long for
        // any number of digits. The bound INT_MAX + 1 leaves room for "-2147483648", while
        // "2147483648" passes the loop and fails the check below.
        if (n > static_cast<long long>(INT_MAX) + 1)
            throw EVariantTypeCastError("String", "Integer");
    }
    if (negative)
        n = -n;
    if (n > INT_MAX || n < INT_MIN)
        throw EVariantTypeCastError("String", "Integer");
    return static_cast<int>(n);
}

// --- nodes ------------------------------------------------------------------------------------

XmlNodeType XmlNode::NodeType() const
{
    // DTD nodes, namespace declarations and every other libxml2 kind map to Other.
    switch (node_->type) {
        case XML_ELEMENT_NODE:
            return XmlNodeType::Element;
        case XML_ATTRIBUTE_NODE:
            return XmlNodeType::Attribute;
        case XML_TEXT_NODE:
            return XmlNodeType::Text;
        case XML_CDATA_SECTION_NODE:
            return XmlNodeType::CData;
        case XML_ENTITY_REF_NODE:
            return XmlNodeType::EntityReference;
        case XML_PI_NODE:
            return XmlNodeType::ProcessingInstruction;
        case XML_COMMENT_NODE:
            return XmlNodeType::Comment;
        case XML_DOCUMENT_NODE:
            return XmlNodeType::Document;
        default:
            return XmlNodeType::Other;
    }
}

std::string XmlNode::NodeName() const
{
    // Other kinds give their stored name: an instruction its target, an entity reference its
    // entity name, an element or attribute its qualified name.
    switch (node_->type) {
        case XML_TEXT_NODE:
            return "#text";
        case XML_CDATA_SECTION_NODE:
            return "#cdata-section";
        case XML_COMMENT_NODE:
            return "#comment";
        case XML_DOCUMENT_NODE:
            return "#document";
        default:
            break;
    }
    const std::string_view prefix = PrefixOf(node_);
    if (prefix.empty())
        return std::string(SV(node_->name));
    std::string name(prefix);
    name += ':';
    name += SV(node_->name);
    return name;
}

bool XmlNode::NameIs(std::string_view name) const
{
    // Matches only the exact qualified name, unlike FindChild and FindAttribute, which also accept
    // the local name of a prefixed node.
    if (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE)
        return false;
    return QualifiedIs(node_, name);
}

std::string XmlNode::LocalName() const
{
    // For other kinds this is the NodeName form, such as "#text".
    if (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE)
        return NodeName();
    return std::string(LocalOf(node_));
}

bool XmlNode::LocalNameIs(std::string_view name) const
{
    return (node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE) && LocalOf(node_) == name;
}

std::string XmlNode::Prefix() const
{
    const std::string_view prefix = PrefixOf(node_);
    if (!prefix.empty())
        return std::string(prefix);
    // A name stored with a colon but no namespace gives the part before the colon: "rdf:li" gives
    // "rdf". A node in a default namespace gives "".
    if (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE)
        return {};
    const std::string_view name = SV(node_->name);
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon));
}

std::string XmlNode::NamespaceURI() const
{
    return std::string(NamespaceOf(node_));
}

bool XmlNode::HasChildNodes() const
{
    // An attribute's value text and an entity reference's content are not reported as children.
    return node_->type != XML_ATTRIBUTE_NODE && node_->type != XML_ENTITY_REF_NODE && node_->children != nullptr;
}

std::vector<XmlNode> XmlNode::ChildNodes() const
{
    std::vector<XmlNode> nodes;
    if (!HasChildNodes())
        return nodes;
    for (xmlNode* c = node_->children; c; c = c->next)
        nodes.emplace_back(c);
    return nodes;
}

XmlNode XmlNode::FirstChild() const
{
    return XmlNode(HasChildNodes() ? node_->children : nullptr);
}
XmlNode XmlNode::NextSibling() const
{
    // An attribute's next is the next attribute, which is not reported as a sibling.
    return XmlNode(node_->type == XML_ATTRIBUTE_NODE ? nullptr : node_->next);
}
XmlNode XmlNode::ParentNode() const
{
    // For the root element, libxml2 sets the parent to the document, which NodeType reports as
    // Document.
    return XmlNode(node_->parent);
}

XmlNode XmlNode::FindChild(std::string_view name) const
{
    // On the document node no namespace filter applies, because parentNs stays empty.
    if (node_->type != XML_ELEMENT_NODE && node_->type != XML_DOCUMENT_NODE)
        return XmlNode();
    const std::string_view parentNs = node_->type == XML_ELEMENT_NODE ? NamespaceOf(node_) : std::string_view();
    for (xmlNode* c = node_->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        // Under an element in a namespace, a child counts only if its namespace name is the same
        // under win::SameTextAscii. Under an element without one, a child in any namespace can
        // match.
        if (!parentNs.empty() && !win::SameTextAscii(NamespaceOf(c), parentNs))
            continue;
        // The first matching element in document order wins. A null XmlNode means none matched.
        if (NamedAs(c, name))
            return XmlNode(c);
    }
    return XmlNode();
}

bool XmlNode::HasAttributes() const
{
    // Namespace declarations count here, so this can be true while AttributeNodes returns an empty
    // list.
    return node_->type == XML_ELEMENT_NODE && (node_->properties != nullptr || node_->nsDef != nullptr);
}

std::vector<XmlNode> XmlNode::AttributeNodes() const
{
    std::vector<XmlNode> nodes;
    if (node_->type != XML_ELEMENT_NODE)
        return nodes;
    for (xmlAttr* a = node_->properties; a; a = a->next)
        nodes.emplace_back(reinterpret_cast<xmlNode*>(a));
    return nodes;
}

XmlNode XmlNode::FindAttribute(std::string_view name) const
{
    if (node_->type != XML_ELEMENT_NODE)
        return XmlNode();
    for (xmlAttr* a = node_->properties; a; a = a->next) {
        xmlNode* n = reinterpret_cast<xmlNode*>(a);
        // Uses NamedAs, so "href" finds "xlink:href". The first match in attribute order wins.
        if (NamedAs(n, name))
            return XmlNode(n);
    }
    return XmlNode();
}

XmlNode XmlNode::FindAttributeWithoutNamespace(std::string_view name) const
{
    if (node_->type != XML_ELEMENT_NODE)
        return XmlNode();
    for (xmlAttr* a = node_->properties; a; a = a->next)
        if (a->ns == nullptr && Equals(a->name, name))
            return XmlNode(reinterpret_cast<xmlNode*>(a));
    return XmlNode();
}

XmlValue XmlNode::Attribute(std::string_view name) const
{
    const XmlNode a = FindAttribute(name);
    // A missing attribute gives a null value, while a present but empty one gives "", so callers
    // can tell the two apart.
    if (!a)
        return std::nullopt;
    return AttrValue(reinterpret_cast<xmlAttr*>(a.node_));
}

std::string XmlNode::Text() const
{
    switch (node_->type) {
        case XML_ELEMENT_NODE: {
            const xmlNode* c = node_->children;
            if (!c)
                return {};
            // Mixed content, a child element, or more than one child node throws
            // kNotSingleTextNode rather than returning part of the text. An element with no
            // children gives "".
            if (c->next || (c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE))
                throw EXMLDocError(kNotSingleTextNode);
            return std::string(SV(c->content));
        }
        case XML_ATTRIBUTE_NODE:
            return AttrValue(reinterpret_cast<xmlAttr*>(node_));
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            return std::string(SV(node_->content));
        default:
            return {};
    }
}

XmlValue XmlNode::NodeValue() const
{
    // An empty element and an empty attribute both read as null here. Exceptions from Text pass
    // through.
    std::string text = Text();
    if (text.empty())
        return std::nullopt;
    return text;
}

void XmlNode::SetText(std::string_view text)
{
    // Checked first, so refused text changes nothing.
    CheckCharacterData(text);
    const std::string s(text);
    switch (node_->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE: {
            // Every existing child, child elements included, is replaced by one text node. Empty
            // text leaves no children, which writes an element as "<a/>" and an attribute as "".
            RemoveChildren(node_);
            if (!s.empty()) {
                xmlNode* t = xmlNewDocTextLen(node_->doc, X(s.c_str()), static_cast<int>(s.size()));
                if (!t)
                    throw EXMLDocError("Out of memory");
                xmlAddChild(node_, t);
            }
            break;
        }
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            // Text, CDATA, comment and instruction content is replaced in place.
            xmlNodeSetContentLen(node_, X(s.c_str()), static_cast<int>(s.size()));
            break;
        default:
            throw EXMLDocError("This node has no text");
    }
}

void XmlNode::SetText(int value)
{
    // Written in decimal: -7 becomes "-7".
    SetText(std::to_string(value));
}

void XmlNode::SetAttribute(std::string_view name, std::string_view value)
{
    if (node_->type != XML_ELEMENT_NODE)
        throw EXMLDocError("Only an element has attributes");
    // An existing match found by FindAttribute, which also matches on local name, keeps its name
    // and namespace and only takes the new value. So "href" updates an existing "xlink:href".
    if (XmlNode existing = FindAttribute(name)) {
        existing.SetText(value);
        return;
    }
    ValidateName(name);
    CheckCharacterData(value);
    std::string local;
    // Only a prefixed name looks up a namespace; an unprefixed attribute takes none, even under a
    // default namespace. An undeclared prefix leaves the whole name, such as "x:a", without a
    // namespace.
    xmlNs* ns = name.find(':') == std::string_view::npos ? nullptr : NamespaceInScope(node_, name, local);
    if (!ns)
        local = std::string(name);
    const std::string v(value);
    if (!xmlNewNsProp(node_, ns, X(local.c_str()), X(v.c_str())))
        throw EXMLDocError("Out of memory");
}

XmlNode XmlNode::ChildNode(std::string_view name)
{
    // Returns the existing child when FindChild matches, so repeated calls do not add duplicates.
    if (XmlNode found = FindChild(name))
        return found;
    return AddChild(name);
}

XmlNode XmlNode::AddChild(std::string_view name)
{
    if (node_->type != XML_ELEMENT_NODE)
        throw EXMLDocError("Only an element takes child elements");
    ValidateName(name);
    std::string local;
    // An unprefixed name takes the default namespace in scope here, unlike SetAttribute. The new
    // child is added after the existing ones.
    xmlNs* ns = NamespaceInScope(node_, name, local);
    xmlNode* child = xmlNewDocNode(node_->doc, ns, X(local.c_str()), nullptr);
    if (!child)
        throw EXMLDocError("Out of memory");
    xmlAddChild(node_, child);
    return XmlNode(child);
}

void XmlNode::AppendChild(XmlNode child)
{
    if (node_->type != XML_ELEMENT_NODE)
        throw EXMLDocError("Only an element takes child nodes");
    xmlNode* c = child.node_;
    // A null handle or a node from another document is refused before anything changes.
    if (!c || c->doc != node_->doc)
        throw EXMLDocError("The node belongs to another document");
    if (c->type != XML_ELEMENT_NODE && c->type != XML_COMMENT_NODE && c->type != XML_PI_NODE)
        throw EXMLDocError("This kind of node cannot be appended");
    // Walking up from this node refuses appending a node into itself or its own subtree, which
    // would make a cycle.
    for (xmlNode* up = node_; up; up = up->parent)
        if (up == c)
            throw EXMLDocError("A node cannot be appended inside itself");
    // Moving unlinks the node from its old place first. A node from CreateElement then has a
    // parent, so FreeDetached no longer frees it.
    if (c->parent)
        xmlUnlinkNode(c);
    xmlAddChild(node_, c);
    // A moved element may use namespaces declared where it was; declare them again if needed.
    if (c->type == XML_ELEMENT_NODE)
        xmlReconciliateNs(node_->doc, c);
}

void XmlNode::DeclareNamespace(std::string_view prefix, std::string_view uri)
{
    if (node_->type != XML_ELEMENT_NODE)
        throw EXMLDocError("Only an element declares namespaces");
    const std::string p(prefix), u(uri);
    if (!p.empty())
        ValidateName(p);
    // A declaration with the same prefix keeps its place and only takes the new name. An empty
    // prefix matches the default declaration, whose null prefix reads as "".
    for (xmlNs* ns = node_->nsDef; ns; ns = ns->next) {
        if (SV(ns->prefix) == p) {
            xmlFree(const_cast<xmlChar*>(ns->href));
            ns->href = xmlStrdup(X(u.c_str()));
            return;
        }
    }
    xmlNs* ns = xmlNewNs(node_, X(u.c_str()), p.empty() ? nullptr : X(p.c_str()));
    if (!ns)
        throw EXMLDocError("Cannot declare namespace");
    // Written where it was declared: after the attributes the element has now.
    std::uintptr_t before = 1;
    for (xmlAttr* a = node_->properties; a; a = a->next)
        ++before;
    ns->_private = reinterpret_cast<void*>(before);
}

// --- document ---------------------------------------------------------------------------------

XmlDocument::XmlDocument()
{
    InitLibxml();
    // A new document is empty, so DocumentElement returns a null node until a root is added.
    doc_ = xmlNewDoc(X("1.0"));
    if (!doc_)
        throw EXMLDocError("Out of memory");
}

XmlDocument::~XmlDocument()
{
    // Unattached created nodes are freed first. xmlFreeDoc frees only nodes linked into the tree,
    // and FreeDetached reads each node's parent, which for attached nodes would be freed memory
    // after xmlFreeDoc.
    FreeDetached();
    xmlFreeDoc(doc_);
}

void XmlDocument::FreeDetached()
{
    // Collect first: freeing a subtree would free nodes still in the list.
    std::vector<xmlNode*> roots;
    // Example: if a created element B was appended to a created element A that was never attached,
    // B's parent is A. Only A is a root; freeing A frees B, and freeing B as well would free it
    // twice.
    for (xmlNode* n : created_)
        if (n->parent == nullptr)
            roots.push_back(n);
    for (xmlNode* n : roots)
        xmlFreeNode(n);
    created_.clear();
}

void XmlDocument::Adopt(_xmlDoc* doc)
{
    // Runs only after a parse has succeeded, because ParseFile and ParseMemory throw first; a
    // failed load leaves the current document unchanged. XmlNode handles from the old tree must
    // not be used after this.
    FreeDetached();
    xmlFreeDoc(doc_);
    doc_ = doc;
}

void XmlDocument::LoadFromFile(const std::string& fileName)
{
    Adopt(ParseFile(fileName));
}

void XmlDocument::LoadFromXML(std::string_view xml)
{
    Adopt(ParseMemory(xml));
}

XmlNode XmlDocument::DocumentElement() const
{
    // Gives a null node for a document without a root element.
    return XmlNode(xmlDocGetRootElement(doc_));
}

std::vector<XmlNode> XmlDocument::ChildNodes() const
{
    std::vector<XmlNode> nodes;
    // Lists every top-level node, DTD nodes and instructions included.
    for (xmlNode* c = doc_->children; c; c = c->next)
        nodes.emplace_back(c);
    return nodes;
}

XmlNode XmlDocument::FindChild(std::string_view name) const
{
    // The document is treated as a node, and XmlNode::FindChild searches its element children
    // without a namespace filter.
    return XmlNode(reinterpret_cast<xmlNode*>(doc_)).FindChild(name);
}

XmlNode XmlDocument::CreateElement(std::string_view name, std::string_view namespaceURI)
{
    ValidateName(name);
    xmlNode* n = nullptr;
    // Without a namespace name the name is kept whole, colon included, and no namespace is set.
    if (namespaceURI.empty()) {
        n = xmlNewDocNode(doc_, nullptr, X(std::string(name).c_str()), nullptr);
    } else {
        const auto colon = name.find(':');
        const std::string prefix = colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon));
        // Example: ("a:item", U) gives prefix "a", local name "item", and xmlns:a="U" declared on
        // the element itself. Its stored position is 0, so it is written before any attribute.
        const std::string local(colon == std::string_view::npos ? name : name.substr(colon + 1));
        const std::string uri(namespaceURI);
        n = xmlNewDocNode(doc_, nullptr, X(local.c_str()), nullptr);
        if (n) {
            xmlNs* ns = xmlNewNs(n, X(uri.c_str()), prefix.empty() ? nullptr : X(prefix.c_str()));
            xmlSetNs(n, ns);
        }
    }
    if (!n)
        throw EXMLDocError("Out of memory");
    // The node has no parent yet; created_ keeps it so FreeDetached can free it if it is never
    // appended.
    created_.push_back(n);
    return XmlNode(n);
}

XmlNode XmlDocument::CreateComment(std::string_view text)
{
    // Like CreateElement, the comment stays unattached and tracked in created_ until it is
    // appended.
    xmlNode* n = xmlNewDocComment(doc_, X(std::string(text).c_str()));
    if (!n)
        throw EXMLDocError("Out of memory");
    created_.push_back(n);
    return XmlNode(n);
}

XmlNode XmlDocument::CreateProcessingInstruction(std::string_view target, std::string_view data)
{
    // The target must be a valid name; the data is passed as given.
    ValidateName(target);
    xmlNode* n = xmlNewDocPI(doc_, X(std::string(target).c_str()), X(std::string(data).c_str()));
    if (!n)
        throw EXMLDocError("Out of memory");
    created_.push_back(n);
    return XmlNode(n);
}

void XmlDocument::AppendChild(XmlNode child)
{
    xmlNode* c = child.Handle();
    if (!c || c->doc != doc_)
        throw EXMLDocError("The node belongs to another document");
    if (c->type != XML_ELEMENT_NODE && c->type != XML_COMMENT_NODE && c->type != XML_PI_NODE)
        throw EXMLDocError("This kind of node cannot be appended to the document");
    // A second element is refused while a root exists. Appending the current root again passes and
    // moves it after the other top-level nodes.
    if (c->type == XML_ELEMENT_NODE && xmlDocGetRootElement(doc_) && xmlDocGetRootElement(doc_) != c)
        throw EXMLDocError("Only one top level element is allowed in an XML document");
    if (c->parent)
        xmlUnlinkNode(c);
    // The cast is how libxml2 links a top-level node under the document.
    xmlAddChild(reinterpret_cast<xmlNode*>(doc_), c);
    if (c->type == XML_ELEMENT_NODE)
        xmlReconciliateNs(doc_, c);
}

XmlNode XmlDocument::AddChild(std::string_view name, std::string_view namespaceURI)
{
    // Checked before CreateElement, so this failure leaves no unattached node in created_.
    if (xmlDocGetRootElement(doc_))
        throw EXMLDocError("Only one top level element is allowed in an XML document");
    XmlNode n = CreateElement(name, namespaceURI);
    AppendChild(n);
    return n;
}

std::string XmlDocument::XML() const
{
    // The declaration is always written with UTF-8, whatever encoding the loaded file declared.
    // Each top-level node goes on its own line.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    for (const xmlNode* c = doc_->children; c; c = c->next) {
        // The "xml" instruction a writer appends is the declaration written above.
        if (c->type == XML_PI_NODE && win::SameTextAscii(SV(c->name), "xml"))
            continue;
        if (c->type == XML_DTD_NODE) {
            const auto* dtd = reinterpret_cast<const xmlDtd*>(c);
            out += "<!DOCTYPE ";
            out += SV(dtd->name);
            if (dtd->ExternalID)
                out += " PUBLIC \"" + std::string(SV(dtd->ExternalID)) + "\"";
            if (dtd->SystemID) {
                // A system literal may hold one kind of quote; it is written in the other.
                const std::string id(SV(dtd->SystemID));
                // Example: a system identifier holding '"' is written in single quotes.
                const char quote = id.find('"') == std::string::npos ? '"' : '\'';
                // After a public identifier the system literal follows directly: <!DOCTYPE r
                // PUBLIC "p" "s">. Without one it needs SYSTEM: <!DOCTYPE r SYSTEM "s">.
                out += std::string(dtd->ExternalID ? " " : " SYSTEM ") + quote + id + quote;
            }
            out += ">\n";
            continue;
        }
        WriteNode(out, c);
        out += '\n';
    }
    return out;
}

void XmlDocument::SaveToFile(const std::string& fileName) const
{
    // The whole text is built before the file is touched.
    const std::string text = XML();
    // errno is cleared so the message adds a reason only when the failed write left one.
    errno = 0;
    if (!win::WriteFileAtomically(fileName, text))
        throw EXMLDocError("Cannot write file \"" + fileName + "\"" +
                           (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()));
}

}  // namespace feeds
