#pragma once
// The common base of the format parsers (each holds a format's reader and writer) and the reading
// rules and helpers every reader shares.
#include <stdexcept>
#include <string>
#include <string_view>

#include "feeds/newsfeedconst.h"
#include "feeds/xmldocument.h"

namespace feeds {

class TNewsFeed;

// Calling an operation a parser class does not provide.
class EAbstractError : public std::logic_error {
 public:
  EAbstractError() : std::logic_error("Abstract Error") {}
};

class TFeedParserBase {
 public:
  // The parser works on the owner's document and model; it does not own the component.
  explicit TFeedParserBase(TNewsFeed& owner) : owner_(owner) {}
  virtual ~TFeedParserBase() = default;
  TFeedParserBase(const TFeedParserBase&) = delete;
  TFeedParserBase& operator=(const TFeedParserBase&) = delete;

  // Writes the owner's Channel and Items into its XMLFile in the parser's format.
  virtual void Generate();
  // Reads the owner's loaded XMLFile into its freshly emptied Channel and Items.
  virtual void Parse();

 protected:
  TNewsFeed& Owner() const { return owner_; }

 private:
  TNewsFeed& owner_;
};

// The member whose code equals the text exactly, langX for any other text.
TLanguages LanguageFromCode(std::string_view code);
// The text itself when plain, else its Base64 decoding.
std::string DecodeContent(bool plain, std::string_view text);
// Sets the owner's skip hours / skip days named by the values of the element's children.
void ReadSkipHours(const XmlNode& node, TNewsFeed& owner);
void ReadSkipDays(const XmlNode& node, TNewsFeed& owner);

// The reading rules the readers share:
// a node's text; an empty one fails with the value-conversion error (Null into String), an element
// holding other than one text node with "Element does not contain a single text node".
std::string ReadText(const XmlNode& node);
// The same text as a number (Null into Integer for an empty one).
int ReadInteger(const XmlNode& node);
// The text of the named attribute of an element, read as ReadText reads (a missing one fails too).
std::string ReadAttributeText(const XmlNode& element, std::string_view name);
int ReadAttributeInteger(const XmlNode& element, std::string_view name);
// The value of an item's content element: its first child's value (a text, CDATA or comment, or an
// element's text), the element's own text without children; empty fails as in ReadText.
std::string ReadContentValue(const XmlNode& node);
// Language := LanguageFromCode(text); XLang := the text for langX, else empty.
void ReadLanguage(TNewsFeed& owner, const std::string& text);
// ENewsFeedException "Required Field Missing. Field: " + field (or parent -> child).
[[noreturn]] void RaiseFieldMissing(std::string_view field);
[[noreturn]] void RaiseFieldMissing(std::string_view parent, std::string_view child);

}  // namespace feeds
