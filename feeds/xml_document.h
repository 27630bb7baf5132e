#pragma once
// The XML document the feed component reads and writes, over libxml2. It keeps to what the feed
// readers and writers rely on of the document object they were written against:
//  - loading drops text nodes that hold only white space, and raises EDOMParseError on a document
//    that is not well-formed (namespaces included);
//  - loading never touches the network, never loads an external DTD or entity, expands no entity
//    but the five predefined ones (any other entity reference fails the load) and refuses files
//    larger than MaxDocumentSize;
//  - every string goes in and comes out as UTF-8, whatever the file's encoding.
// XmlNode is a light handle; it stays valid while its node is part of its document (replacing an
// element's text frees the element's former children).
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace feeds {

// The document's parse error: the reason, and where in the file it was found (1-based; 0 unknown).
class EDOMParseError : public std::runtime_error {
public:
    EDOMParseError(const std::string& reason, int line, int linePos);
    const std::string& Reason() const { return reason_; }
    int Line() const { return line_; }

private:
    std::string reason_;
    int line_;
};

// An operation the document refuses, above all reading an element as text when it holds other than
// a single text node.
class EXMLDocError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value read as a type it does not convert to: "Could not convert variant of type (Null) into type (String)".
class EVariantTypeCastError : public std::runtime_error {
public:
    EVariantTypeCastError(std::string_view fromType, std::string_view toType);
};

inline constexpr const char* kNotSingleTextNode = "Element does not contain a single text node";

// A node's value: empty when it is null (no value, or an empty text).
using XmlValue = std::optional<std::string>;

// The value as text; null fails with the value-conversion error (Null into String).
std::string VarToString(XmlValue value);
// The value as a decimal integer (blanks around it allowed); null or a text that is no 32-bit number
// fails with the value-conversion error.
int VarToInteger(const XmlValue& value);

enum class XmlNodeType {
    Element,
    Attribute,
    Text,
    CData,
    EntityReference,
    ProcessingInstruction,
    Comment,
    Document,
    Other
};

class XmlNode {
public:
    XmlNode() = default;
    explicit XmlNode(_xmlNode* node) : node_(node) {}

    bool IsNull() const { return node_ == nullptr; }
    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const XmlNode& other) const { return node_ == other.node_; }

    XmlNodeType NodeType() const;
    // The qualified name (prefix:local); "#text", "#cdata-section", "#comment" for the other kinds.
    std::string NodeName() const;
    // Whether the qualified name equals the name exactly (no string is built).
    bool NameIs(std::string_view name) const;
    std::string LocalName() const;
    // Whether an element's or attribute's local name (the part after its prefix) equals the name.
    bool LocalNameIs(std::string_view name) const;
    std::string Prefix() const;
    std::string NamespaceURI() const;

    // Children, in document order (attributes are not children).
    bool HasChildNodes() const;
    std::vector<XmlNode> ChildNodes() const;
    XmlNode FirstChild() const;
    XmlNode NextSibling() const;
    XmlNode ParentNode() const;

    // The first child element whose qualified or local name equals the name; when this element lies in
    // a namespace, only children of the same namespace (URIs compared without regard to case) count.
    // Null when there is none.
    XmlNode FindChild(std::string_view name) const;

    // Attributes. Namespace declarations are not attribute nodes, but an element that holds only
    // declarations has attributes, as the document object counts them.
    bool HasAttributes() const;
    std::vector<XmlNode> AttributeNodes() const;
    // The first attribute whose qualified or local name equals the name, or null.
    XmlNode FindAttribute(std::string_view name) const;
    // The attribute of exactly that name and no namespace (x:name in a namespace is not it), or null.
    XmlNode FindAttributeWithoutNamespace(std::string_view name) const;
    // The attribute's text; null when the attribute is missing (an empty attribute gives "").
    XmlValue Attribute(std::string_view name) const;

    // An element's text: its single text or CDATA child, "" with no children; any other content raises
    // EXMLDocError "Element does not contain a single text node". Other nodes give their own text.
    std::string Text() const;
    // The node's value: an element's Text(), a text, CDATA, comment, instruction or attribute node's
    // content; null when that text is empty.
    XmlValue NodeValue() const;

    // Writing. New elements and attributes with a prefix take the namespace the prefix has in scope.
    // Replaces the children by one text node (none for an empty text).
    void SetText(std::string_view text);
    void SetText(int value);
    // Sets the attribute found by name, or creates it after the existing ones.
    void SetAttribute(std::string_view name, std::string_view value);
    // The child found by FindChild, or a new element of that name appended after the existing children.
    XmlNode ChildNode(std::string_view name);
    // A new element of that name, appended after the existing children.
    XmlNode AddChild(std::string_view name);
    // Appends a node of the same document; a node that has a parent moves here.
    void AppendChild(XmlNode child);
    // Declares prefix -> uri on this element (xmlns:prefix, or xmlns for an empty prefix).
    void DeclareNamespace(std::string_view prefix, std::string_view uri);

    _xmlNode* Handle() const { return node_; }

private:
    _xmlNode* node_ = nullptr;
};

class XmlDocument {
public:
    // Larger files are refused before they are read.
    static constexpr std::size_t MaxDocumentSize = 64u * 1024 * 1024;

    // An empty, active document.
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Replaces the content by the file's document; on failure raises EDOMParseError and keeps the
    // previous content.
    void LoadFromFile(const std::string& fileName);
    // The same for a document held in memory.
    void LoadFromXML(std::string_view xml);

    XmlNode DocumentElement() const;
    // The document's own children (instructions, comments, the document element).
    std::vector<XmlNode> ChildNodes() const;
    XmlNode FindChild(std::string_view name) const;

    // Nodes of this document that are not placed anywhere yet.
    XmlNode CreateElement(std::string_view name, std::string_view namespaceURI = {});
    XmlNode CreateComment(std::string_view text);
    XmlNode CreateProcessingInstruction(std::string_view target, std::string_view data);
    // Appends to the document's children; a second element beside the document element is refused.
    void AppendChild(XmlNode child);
    // A new document element (refused when there is one).
    XmlNode AddChild(std::string_view name, std::string_view namespaceURI = {});

    // The document as UTF-8 text, beginning with the declaration <?xml version="1.0" encoding="UTF-8"?>
    // (an "xml" instruction the writer appended stands for that declaration).
    std::string XML() const;
    // Writes XML() to the file through a temporary file in the same folder, so a failed save leaves
    // the old file as it was. Raises EXMLDocError when the file cannot be written.
    void SaveToFile(const std::string& fileName) const;

private:
    void Adopt(_xmlDoc* doc);
    void FreeDetached();

    _xmlDoc* doc_ = nullptr;
    std::vector<_xmlNode*> created_;  // made by Create*, freed with the document unless placed
};

}  // namespace feeds
