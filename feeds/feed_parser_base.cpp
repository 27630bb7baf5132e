/*
 * Shared reading helpers for the feed parsers. They map XML nodes onto the TNewsFeed model:
 * channel texts and options, item details, categories, enclosures, sources, images and text
 * inputs. A required part that is missing throws ENewsFeedException through RaiseFieldMissing,
 * before the helper has set anything on its target. The channel dispatchers return whether they
 * took the element, so a parser can chain them and keep its own elements. The base Generate and
 * Parse only throw, so each concrete parser has to supply both.
 */
#include "feeds/feed_parser_base.h"

#include "feeds/base64.h"
#include "feeds/news_feed.h"

namespace feeds {

// Both throw EAbstractError, so a parser subclass that reaches these has not overridden them.
void TFeedParserBase::Generate()
{
    throw EAbstractError();
}
void TFeedParserBase::Parse()
{
    throw EAbstractError();
}

// A linear search in which index i of LanguageCodes becomes enumerator i, so the table has to
// follow the enum's order. Only an exact match counts; anything else gives langX.
TLanguages LanguageFromCode(std::string_view code)
{
    for (std::size_t i = 0; i < LanguageCount; ++i)
        if (code == LanguageCodes[i])
            return static_cast<TLanguages>(i);
    return langX;
}

// Atom content with mode base64 comes here with plain false and is decoded; plain true hands the
// text back unchanged.
std::string DecodeContent(bool plain, std::string_view text)
{
    return plain ? std::string(text) : DecodeBase64(text);
}

// Each child's value is compared with the 24 hour texts, and a match sets that hour. Children
// without a value and unmatched texts are skipped, and hours that are already set stay set.
void ReadSkipHours(const XmlNode& node, TNewsFeed& owner)
{
    TRSSChannelSkipHours& hours = owner.Channel().Optional().SkipHours();
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        const XmlValue value = child.NodeValue();
        if (!value)
            continue;
        for (int h = 0; h < 24; ++h)
            if (*value == HourTexts[h])
                hours.SetHour(h, true);
    }
}

// Works the same way against the seven day names; a repeated day just sets the same flag again.
void ReadSkipDays(const XmlNode& node, TNewsFeed& owner)
{
    TRSSChannelSkipDays& days = owner.Channel().Optional().SkipDays();
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        const XmlValue value = child.NodeValue();
        if (!value)
            continue;
        for (int d = 0; d < 7; ++d)
            if (*value == DayNames[d])
                days.SetDay(d, true);
    }
}

std::string ReadText(const XmlNode& node)
{
    return VarToString(node.NodeValue());
}

int ReadInteger(const XmlNode& node)
{
    return VarToInteger(node.NodeValue());
}

// An absent child is read as an empty XmlValue, so what comes back is VarToString's result for no
// value.
std::string ReadChildText(const XmlNode& parent, std::string_view name)
{
    const XmlNode child = parent.FindChild(name);
    return VarToString(child ? child.NodeValue() : XmlValue());
}

std::string ReadAttributeText(const XmlNode& element, std::string_view name)
{
    const XmlNode attribute = element.FindAttribute(name);
    return VarToString(attribute ? attribute.NodeValue() : XmlValue());
}

int ReadAttributeInteger(const XmlNode& element, std::string_view name)
{
    const XmlNode attribute = element.FindAttribute(name);
    return VarToInteger(attribute ? attribute.NodeValue() : XmlValue());
}

// Reads the first child when there is one, such as the text node inside a content element, and
// otherwise the node's own value.
std::string ReadContentValue(const XmlNode& node)
{
    const XmlNode first = node.FirstChild();
    return ReadText(first ? first : node);
}

// A code that is in the table sets the language and clears XLang. An unknown code sets langX and
// keeps the raw text in XLang, so it is not lost.
void ReadLanguage(TNewsFeed& owner, const std::string& text)
{
    TRSSChannelOpt& optional = owner.Channel().Optional();
    optional.SetLanguage(LanguageFromCode(text));
    optional.SetXLang(optional.Language() == langX ? text : std::string());
}

void ReadChannelCategory(const XmlNode& node, TRSSChannelCategories& categories)
{
    TRSSChannelCategory& category = categories.Add();
    category.SetCategory(ReadText(node));
    // The domain is set only when the attribute is present, so the new category otherwise keeps
    // its default domain.
    if (node.FindAttribute(sDomain))
        category.SetDomain(ReadAttributeText(node, sDomain));
}

void ReadItemCategory(const XmlNode& node, TRSSItemCategories& categories)
{
    TRSSItemCategory& category = categories.Add();
    category.SetTitle(ReadText(node));
    if (node.FindAttribute(sDomain))
        category.SetDomain(ReadAttributeText(node, sDomain));
}

// Matches the local name, so a category element with a namespace prefix counts too; only element
// nodes qualify.
bool IsItemCategory(const XmlNode& node)
{
    return node.NodeType() == XmlNodeType::Element && node.LocalNameIs(sCategory);
}

void ReadItemCategories(const XmlNode& item, TRSSItemCategories& categories)
{
    for (XmlNode child = item.FirstChild(); child; child = child.NextSibling())
        if (IsItemCategory(child))
            ReadItemCategory(child, categories);
}

void ReadEnclosure(const XmlNode& node, TRSSItemEnclosure& enclosure)
{
    // All three attributes are checked before any is read, so a failing enclosure leaves the
    // target untouched and not included.
    for (const char* required : {sURL, sLength, sType})
        if (!node.FindAttribute(required))
            RaiseFieldMissing(sEnclosure, required);
    enclosure.SetURL(ReadAttributeText(node, sURL));
    enclosure.SetLength(ReadAttributeInteger(node, sLength));
    enclosure.SetEnclosureType(ReadAttributeText(node, sType));
    enclosure.SetInclude(true);
}

void ReadSource(const XmlNode& node, TRSSItemSource& source)
{
    // The url attribute is required; the title is the element's own text.
    if (!node.FindAttribute(sURL))
        RaiseFieldMissing(sSource, sURL);
    source.SetInclude(true);
    source.SetTitle(ReadText(node));
    source.SetURL(ReadAttributeText(node, sURL));
}

// Returns false for any other name, so the caller can pass the node on. With emptyDescription the
// description comes from node.Text() and not from the node's value.
bool ReadChannelText(const XmlNode& node, TRSSChannelReq& req, bool emptyDescription)
{
    if (node.NameIs(sTitle)) {
        req.SetTitle(ReadText(node));
    } else if (node.NameIs(sLink)) {
        req.SetLink(ReadText(node));
    } else if (node.NameIs(sDescription)) {
        req.SetDesc(emptyDescription ? node.Text() : ReadText(node));
    } else {
        return false;
    }
    return true;
}

void ReadItemTitleAndLink(const XmlNode& node, TRSSItem& item)
{
    const XmlNode title = node.FindChild(sTitle);
    // An item needs a title or a description; when both are missing this raises the item/title
    // message.
    if (!title && !node.FindChild(sDescription))
        RaiseFieldMissing(sItem, sTitle);
    if (title)
        item.SetTitle(ReadText(title));
    if (const XmlNode n = node.FindChild(sLink))
        item.SetLink(ReadText(n));
}

// The isPermaLink attribute counts as true only when it equals sTrue exactly. Without it,
// permaLinkByDefault decides. A pubDate is read after dc:date, so an RFC 822 pubDate overwrites
// the ISO 8601 one.
void ReadItemDetails(const XmlNode& node, TRSSItem& item, bool permaLinkByDefault)
{
    if (const XmlNode n = node.FindChild(sAuthor))
        item.Author().SetName(ReadText(n));
    if (const XmlNode n = node.FindChild(sComments))
        item.SetComments(ReadText(n));
    if (const XmlNode n = node.FindChild(sDCDate))
        item.PubDate().ParseISO8601(ReadText(n));
    if (const XmlNode n = node.FindChild(sEnclosure))
        ReadEnclosure(n, item.Enclosure());
    if (const XmlNode n = node.FindChild(sGUID)) {
        TRSSItemGUID& guid = item.GUID();
        guid.SetInclude(true);
        guid.SetGUID(ReadText(n));
        const XmlNode permaLink = n.FindAttribute(sIsPermaLink);
        guid.SetIsPermaLink(permaLink ? permaLink.NodeValue() == XmlValue(sTrue) : permaLinkByDefault);
    }
    if (const XmlNode n = node.FindChild(sPubDate))
        item.PubDate().ParseRFC822(ReadText(n));
    if (const XmlNode n = node.FindChild(sSource))
        ReadSource(n, item.Source());
}

void ReadCloud(const XmlNode& node, TRSSCloud& cloud)
{
    // Include follows whether the element has any attributes at all, so a bare cloud element is
    // marked as not included and nothing more is read.
    cloud.SetInclude(node.HasAttributes());
    if (!cloud.Include())
        return;
    // All five are then expected; a missing one reads as no value and fails.
    cloud.SetDomain(ReadAttributeText(node, sDomain));
    cloud.SetPort(ReadAttributeInteger(node, sPort));
    cloud.SetPath(ReadAttributeText(node, sPath));
    cloud.SetRegisterProcedure(ReadAttributeText(node, sRegisterProcedure));
    cloud.SetProtocol(ReadAttributeText(node, sProtocol));
}

void ReadImage(const XmlNode& node, TRSSImage& image)
{
    // The url, title and link children are all required and are checked before anything is set;
    // width and height are read only when present.
    for (const char* required : {sURL, sTitle, sLink})
        if (!node.FindChild(required))
            RaiseFieldMissing(sImage, required);
    image.SetInclude(node.HasChildNodes());
    image.Required().SetURL(ReadChildText(node, sURL));
    image.Required().SetTitle(ReadChildText(node, sTitle));
    image.Required().SetLink(ReadChildText(node, sLink));
    if (const XmlNode n = node.FindChild(sDescription))
        image.Optional().SetDescription(ReadText(n));
    if (const XmlNode n = node.FindChild(sWidth))
        image.Optional().SetWidth(ReadInteger(n));
    if (const XmlNode n = node.FindChild(sHeight))
        image.Optional().SetHeight(ReadInteger(n));
}

void ReadTextInput(const XmlNode& node, TRSSTextInput& input)
{
    // All four children are checked before anything is set, in the order title, description, name,
    // link.
    for (const char* required : {sTitle, sDescription, sName, sLink})
        if (!node.FindChild(required))
            RaiseFieldMissing(sTextInput, required);
    input.SetInclude(node.HasChildNodes());
    input.SetTitle(ReadChildText(node, sTitle));
    input.SetDescription(ReadChildText(node, sDescription));
    input.SetLink(ReadChildText(node, sLink));
    input.SetTextInputName(ReadChildText(node, sName));
}

// Handles the channel elements that both parsers understand and returns false for the rest, so the
// caller can try ReadRSSChannelElement or its own handling.
bool ReadCommonChannelElement(const XmlNode& node, TNewsFeed& owner)
{
    TRSSChannelOpt& opt = owner.Channel().Optional();
    if (node.NameIs(sLanguage)) {
        ReadLanguage(owner, ReadText(node));
    } else if (node.NameIs(sTTL)) {
        opt.SetTTL(ReadInteger(node));
    } else if (node.NameIs(sImage)) {
        ReadImage(node, opt.Image());
    } else if (node.NameIs(sRating)) {
        opt.SetRating(ReadText(node));
    } else if (node.NameIs(sTextInput)) {
        ReadTextInput(node, opt.TextInput());
    } else if (node.NameIs(sSkipHours)) {
        ReadSkipHours(node, owner);
    } else if (node.NameIs(sSkipDays)) {
        ReadSkipDays(node, owner);
    } else {
        return false;
    }
    return true;
}

// These are the channel elements only the RSS reader looks at; pubDate and lastBuildDate are
// parsed as RFC 822.
bool ReadRSSChannelElement(const XmlNode& node, TNewsFeed& owner)
{
    TRSSChannelOpt& opt = owner.Channel().Optional();
    if (node.NameIs(sCopyright)) {
        opt.SetCopyright(ReadText(node));
    } else if (node.NameIs(sManagingEditor)) {
        opt.SetManagingEditor(ReadText(node));
    } else if (node.NameIs(sWebMaster)) {
        opt.SetWebMaster(ReadText(node));
    } else if (node.NameIs(sPubDate)) {
        opt.PubDate().ParseRFC822(ReadText(node));
    } else if (node.NameIs(sLastBuildDate)) {
        opt.LastBuildDate().ParseRFC822(ReadText(node));
    } else if (node.NameIs(sGenerator)) {
        opt.SetGenerator(ReadText(node));
    } else if (node.NameIs(sDocs)) {
        opt.SetDocs(ReadText(node));
    } else if (node.NameIs(sCloud)) {
        ReadCloud(node, opt.Cloud());
    } else {
        return false;
    }
    return true;
}

// sGeneratorComment must contain "%s", and only the first one is replaced, by the current time in
// RFC 822 form using the locale's date names.
std::string GeneratorComment()
{
    std::string text = sGeneratorComment;
    text.replace(text.find("%s"), 2, FormatDateTime(sRFC822DateTimeFormat, Now(), LocaleDateNames()));
    return text;
}

void RaiseFieldMissing(std::string_view field)
{
    // The message is sRequiredFieldMissing followed directly by the field name.
    throw ENewsFeedException(std::string(sRequiredFieldMissing) + std::string(field));
}

void RaiseFieldMissing(std::string_view parent, std::string_view child)
{
    // The parent and child names are joined with sFieldSeparator, so RaiseFieldMissing(sItem,
    // sTitle) reports sItem, the separator, then sTitle.
    RaiseFieldMissing(std::string(parent) + sFieldSeparator + std::string(child));
}

}  // namespace feeds
