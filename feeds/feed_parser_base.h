#pragma once
// The common base of the format parsers (each holds a format's reader and writer) and the reading
// rules and helpers every reader shares.
#include <stdexcept>
#include <string>
#include <string_view>

#include "feeds/news_feed_const.h"
#include "feeds/news_feed_types.h"
#include "feeds/xml_document.h"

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
// The text of the named child (FindChild); a missing child reads as no value and fails as an empty one.
std::string ReadChildText(const XmlNode& parent, std::string_view name);
// The text of the named attribute of an element, read as ReadText reads (a missing one fails too).
std::string ReadAttributeText(const XmlNode& element, std::string_view name);
int ReadAttributeInteger(const XmlNode& element, std::string_view name);
// The value of an item's content element: its first child's value (a text, CDATA or comment, or an
// element's text), the element's own text without children; empty fails as in ReadText.
std::string ReadContentValue(const XmlNode& node);
// Language := LanguageFromCode(text); XLang := the text for langX, else empty.
void ReadLanguage(TNewsFeed& owner, const std::string& text);

// The element readers more than one format shares. Each reads one element as RSS 2.0 describes it,
// checking its required children or attributes first (ENewsFeedException for the first one missing).
// category of a channel: Category := text, Domain := the domain attribute when there is one.
void ReadChannelCategory(const XmlNode& node, TRSSChannelCategories& categories);
// category of an item: Title := text, Domain := the domain attribute when there is one.
void ReadItemCategory(const XmlNode& node, TRSSItemCategories& categories);
// Whether a child of an item counts as one of its categories: an element whose local name is
// category, whatever its prefix.
bool IsItemCategory(const XmlNode& node);
// Every category child of the item, in document order.
void ReadItemCategories(const XmlNode& item, TRSSItemCategories& categories);
// enclosure: attributes url, length (a number) and type, all required.
void ReadEnclosure(const XmlNode& node, TRSSItemEnclosure& enclosure);
// source: its text, and the url attribute, which is required.
void ReadSource(const XmlNode& node, TRSSItemSource& source);
// title, link or description of a channel (matched by qualified name) into the required texts; true
// when the node was one of them. An empty description fails as an empty value does unless
// emptyDescription allows it.
bool ReadChannelText(const XmlNode& node, TRSSChannelReq& req, bool emptyDescription);
// The first steps of reading an item that RSS 2.0 and RSS 1.0 share: the item needs a title or a
// description child (item -> title otherwise); then its title and link.
void ReadItemTitleAndLink(const XmlNode& node, TRSSItem& item);
// The later steps they share, in this order: author, comments, dc:date, enclosure, guid, pubDate and
// source. pubDate comes after dc:date, so it wins, even one that does not read as a date. A guid
// without an isPermaLink attribute gets permaLinkByDefault.
void ReadItemDetails(const XmlNode& node, TRSSItem& item, bool permaLinkByDefault);
// cloud: Include := the element has attributes; then all five attributes, each of which must hold a value.
void ReadCloud(const XmlNode& node, TRSSCloud& cloud);
// image: children url, title and link required; description, width and height when present.
void ReadImage(const XmlNode& node, TRSSImage& image);
// textInput: children title, description, name and link, all required.
void ReadTextInput(const XmlNode& node, TRSSTextInput& input);

// The channel elements every reader takes where it meets them: language, ttl, image, rating,
// textInput, skipHours, skipDays. True when the node was one of them (matched by qualified name).
bool ReadCommonChannelElement(const XmlNode& node, TNewsFeed& owner);
// The further RSS 2.0 channel elements the RSS and RDF readers take: copyright, managingEditor,
// webMaster, pubDate, lastBuildDate, generator, docs, cloud. True when the node was one of them.
bool ReadRSSChannelElement(const XmlNode& node, TNewsFeed& owner);

// The comment the writers put first into their root: the generator and the current local time, with
// the day and month names of the user's locale.
std::string GeneratorComment();

// ENewsFeedException "Required Field Missing. Field: " + field (or parent -> child).
[[noreturn]] void RaiseFieldMissing(std::string_view field);
[[noreturn]] void RaiseFieldMissing(std::string_view parent, std::string_view child);

}  // namespace feeds
