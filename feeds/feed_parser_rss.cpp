/*
 * Reads and writes RSS 2.0, and provides the extension hooks that a derived format overrides; here
 * they do nothing. Parse checks that the channel holds its three required children, then walks the
 * channel's children once. Each child goes to the first reader that claims it, in this order:
 * category, item, required text, RSS channel element, extension, and finally the common channel
 * elements. Generate rebuilds the document from the owner's model: it writes the rss root, the
 * comments and a channel built apart, then every item that has a title or a description. Each
 * extension hook runs after the base part of the root, channel or item.
 */
#include "feeds/feed_parser_rss.h"

#include <string>

#include "feeds/news_feed.h"

namespace feeds {

namespace {

// The code of the channel's language; a language without a code (langX) writes its own text.
std::string LanguageText(const TRSSChannelOpt& opt)
{
    const auto index = static_cast<std::size_t>(opt.Language());
    // An index at or past LanguageCount has no entry in the code table, so XLang is written
    // instead; that is the text ReadLanguage keeps for langX.
    return index < LanguageCount ? std::string(LanguageCodes[index]) : opt.XLang();
}

bool AnyHour(const TRSSChannelSkipHours& hours)
{
    // An all-false set means no skipHours element is written at all, rather than an empty one.
    for (int h = 0; h < 24; ++h)
        if (hours.Hour(h))
            return true;
    return false;
}

bool AnyDay(const TRSSChannelSkipDays& days)
{
    // As with AnyHour, an all-false set writes no skipDays element.
    for (int d = 0; d < 7; ++d)
        if (days.Day(d))
            return true;
    return false;
}

}  // namespace

bool TFeedParserRSS::ParseChannelExtension(const XmlNode&)
{
    // Returning false lets Parse pass the child on to ReadCommonChannelElement.
    return false;
}

void TFeedParserRSS::ParseItemExtension(const XmlNode&, TRSSItem&) {}

bool TFeedParserRSS::TakesItemCategory(const XmlNode& child) const
{
    // Every category element is taken as an RSS category, whatever its prefix.
    return IsItemCategory(child);
}

void TFeedParserRSS::GenerateRootExtension(XmlNode) {}

void TFeedParserRSS::GenerateChannelExtension(XmlNode) {}

void TFeedParserRSS::GenerateItemExtension(XmlNode, const TRSSItem&) {}

// --- reading ----------------------------------------------------------------------------------

void TFeedParserRSS::Parse()
{
    TNewsFeed& feed = Owner();
    const XmlNode root = feed.XMLFile().DocumentElement();
    // With no root, channel stays an empty node and the check below raises. A missing channel is
    // therefore reported as a missing title.
    const XmlNode channel = root ? root.FindChild(sChannel) : XmlNode();
    // Presence only: a prefixed child of the same local name counts here too. The channel's
    // description is the one value that may be empty.
    for (const char* required : {sTitle, sLink, sDescription})
        if (!channel || !channel.FindChild(required))
            RaiseFieldMissing(required);

    // The test order decides which reader claims a node. Passing true lets an empty channel
    // description through.
    for (XmlNode child = channel.FirstChild(); child; child = child.NextSibling()) {
        if (child.NameIs(sCategory)) {
            ReadChannelCategory(child, feed.Channel().Optional().Categories());
        } else if (child.NameIs(sItem)) {
            ParseItem(child);
        } else if (!ReadChannelText(child, feed.Channel().Required(), true) && !ReadRSSChannelElement(child, feed) &&
                   !ParseChannelExtension(child)) {
            ReadCommonChannelElement(child, feed);
        }
    }
}

void TFeedParserRSS::ParseItem(const XmlNode& node)
{
    // The item is in the model before its checks, so a failing item stays there empty.
    TRSSItem& item = Owner().Items().Add();
    // This fails first when the item has neither title nor description, leaving the item already
    // added but empty.
    ReadItemTitleAndLink(node, item);
    // Podcast elements are read before the description, so an error in them stops the item's
    // reading at this point.
    ParseItemExtension(node, item);
    // Each overwrites the one before: description wins over content:encoded, which wins over content.
    for (const char* name : {sContent, sContentEncoded, sDescription})
        if (const XmlNode n = node.FindChild(name))
            item.SetDescription(ReadContentValue(n));
    // Passing true makes a guid without isPermaLink a permalink.
    ReadItemDetails(node, item, true);
    // Categories are read in document order, through the filter a derived format may narrow.
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling())
        if (TakesItemCategory(child))
            ReadItemCategory(child, item.Categories());
}

// --- writing ----------------------------------------------------------------------------------

void TFeedParserRSS::Generate()
{
    TNewsFeed& feed = Owner();
    // Whatever was loaded is discarded, so the output holds only the model's content.
    feed.ResetDocument();
    XmlDocument& doc = feed.XMLFile();
    doc.AppendChild(doc.CreateProcessingInstruction(sXMLTarget, sXMLVersion));
    XmlNode rss = doc.AddChild(sRSS);
    rss.SetAttribute(sVersion, feed.Version());
    // The hook gets the root before any child exists, so namespace declarations sit on the root
    // above everything written below.
    GenerateRootExtension(rss);
    rss.AppendChild(doc.CreateComment(GeneratorComment()));
    rss.AppendChild(doc.CreateComment(sLicenceText));
    rss.AppendChild(doc.CreateComment(sLicenceURL));

    // Built apart and placed whole, so a failure while building leaves no half channel in the document.
    XmlNode channel = doc.CreateElement(sChannel);
    GenerateChannel(channel);
    GenerateChannelExtension(channel);
    // The channel is placed before the items are added, and items are appended to it afterwards,
    // so they follow the channel's own and extension elements.
    rss.AppendChild(channel);

    const TRSSItems& items = feed.Items();
    for (int i = 0; i < items.Count(); ++i) {
        const TRSSItem& item = items[i];
        // RSS 2.0 wants a title or a description; an item with neither is left out.
        if (!item.TitleSet() && !item.DescriptionSet())
            continue;
        XmlNode node = doc.CreateElement(sItem);
        GenerateItem(node, item);
        GenerateItemExtension(node, item);
        channel.AppendChild(node);
    }
}

// Title, link, description, language and docs are always written, even when empty; the other
// elements only when set or included. Categories, hours and days use CreateElement with
// AppendChild so that each one becomes its own element.
void TFeedParserRSS::GenerateChannel(XmlNode channel)
{
    XmlDocument& doc = Owner().XMLFile();
    const TRSSChannelReq& req = Owner().Channel().Required();
    const TRSSChannelOpt& opt = Owner().Channel().Optional();

    channel.ChildNode(sTitle).SetText(req.TitleText());
    channel.ChildNode(sLink).SetText(req.LinkText());
    channel.ChildNode(sDescription).SetText(req.DescText());
    channel.ChildNode(sLanguage).SetText(LanguageText(opt));
    if (opt.CopyrightSet())
        channel.ChildNode(sCopyright).SetText(opt.Copyright());
    if (opt.ManagingEditorSet())
        channel.ChildNode(sManagingEditor).SetText(opt.ManagingEditor());
    if (opt.WebMasterSet())
        channel.ChildNode(sWebMaster).SetText(opt.WebMaster());
    if (opt.PubDate().IsSet())
        channel.ChildNode(sPubDate).SetText(opt.PubDate().GetText());
    if (opt.LastBuildDate().IsSet())
        channel.ChildNode(sLastBuildDate).SetText(opt.LastBuildDate().GetText());
    for (int i = 0; i < opt.Categories().Count(); ++i) {
        const TRSSChannelCategory& category = opt.Categories()[i];
        XmlNode node = doc.CreateElement(sCategory);
        if (category.DomainSet())
            node.SetAttribute(sDomain, category.Domain());
        node.SetText(category.Category());
        channel.AppendChild(node);
    }
    channel.ChildNode(sDocs).SetText(opt.Docs());

    const TRSSCloud& cloud = opt.Cloud();
    if (cloud.Include()) {
        XmlNode node = channel.ChildNode(sCloud);
        node.SetAttribute(sDomain, cloud.Domain());
        // The port is a number in the model and becomes decimal text, e.g. 80 writes "80".
        node.SetAttribute(sPort, std::to_string(cloud.Port()));
        node.SetAttribute(sPath, cloud.Path());
        node.SetAttribute(sRegisterProcedure, cloud.RegisterProcedure());
        node.SetAttribute(sProtocol, cloud.Protocol());
    }
    if (opt.TTLSet())
        channel.ChildNode(sTTL).SetText(opt.TTL());

    const TRSSImage& image = opt.Image();
    if (image.Include()) {
        XmlNode node = doc.CreateElement(sImage);
        node.ChildNode(sURL).SetText(image.Required().URL());
        node.ChildNode(sTitle).SetText(image.Required().Title());
        node.ChildNode(sLink).SetText(image.Required().Link());
        const TRSSImageOpt& extra = image.Optional();
        if (extra.DescriptionSet())
            node.ChildNode(sDescription).SetText(extra.Description());
        if (extra.HeightSet())
            node.ChildNode(sHeight).SetText(extra.Height());
        if (extra.WidthSet())
            node.ChildNode(sWidth).SetText(extra.Width());
        channel.AppendChild(node);
    }

    if (AnyHour(opt.SkipHours())) {
        XmlNode node = channel.ChildNode(sSkipHours);
        // One o'clock first, midnight last.
        for (int k = 1; k <= 24; ++k) {
            const int hour = k % 24;
            if (!opt.SkipHours().Hour(hour))
                continue;
            XmlNode child = doc.CreateElement(sHour);
            child.SetText(hour);
            node.AppendChild(child);
        }
    }
    if (AnyDay(opt.SkipDays())) {
        XmlNode node = channel.ChildNode(sSkipDays);
        for (int d = 0; d < 7; ++d) {
            if (!opt.SkipDays().Day(d))
                continue;
            XmlNode child = doc.CreateElement(sDay);
            // Day index d runs from 0 to 6 and selects the name from DayNames in that order.
            child.SetText(DayNames[d]);
            node.AppendChild(child);
        }
    }

    const TRSSTextInput& input = opt.TextInput();
    if (input.Include()) {
        XmlNode node = channel.ChildNode(sTextInput);
        node.ChildNode(sTitle).SetText(input.Title());
        node.ChildNode(sDescription).SetText(input.Description());
        node.ChildNode(sName).SetText(input.TextInputName());
        node.ChildNode(sLink).SetText(input.Link());
    }
    if (opt.GeneratorSet())
        channel.ChildNode(sGenerator).SetText(opt.Generator());
    if (opt.RatingSet())
        channel.ChildNode(sRating).SetText(opt.Rating());
}

// Each part is written only when set or included, so an item holding just a description writes one
// child. The author is written by name alone.
void TFeedParserRSS::GenerateItem(XmlNode node, const TRSSItem& item)
{
    XmlDocument& doc = Owner().XMLFile();
    if (item.TitleSet())
        node.ChildNode(sTitle).SetText(item.Title());
    if (item.LinkSet())
        node.ChildNode(sLink).SetText(item.Link());
    if (item.DescriptionSet())
        node.ChildNode(sDescription).SetText(item.Description());
    if (!item.Author().Name().empty())
        node.ChildNode(sAuthor).SetText(item.Author().Name());
    for (int i = 0; i < item.Categories().Count(); ++i) {
        const TRSSItemCategory& category = item.Categories()[i];
        XmlNode child = doc.CreateElement(sCategory);
        if (category.DomainSet())
            child.SetAttribute(sDomain, category.Domain());
        child.SetText(category.Title());
        node.AppendChild(child);
    }
    if (item.CommentsSet())
        node.ChildNode(sComments).SetText(item.Comments());

    const TRSSItemEnclosure& enclosure = item.Enclosure();
    if (enclosure.Include()) {
        XmlNode child = doc.CreateElement(sEnclosure);
        child.SetAttribute(sURL, enclosure.URL());
        // Length is written as decimal text, the number ReadEnclosure reads back from the length
        // attribute.
        child.SetAttribute(sLength, std::to_string(enclosure.Length()));
        child.SetAttribute(sType, enclosure.EnclosureType());
        node.AppendChild(child);
    }
    const TRSSItemGUID& guid = item.GUID();
    if (guid.Include()) {
        XmlNode child = doc.CreateElement(sGUID);
        // isPermaLink is always written explicitly, so the value survives a reader whose default
        // differs.
        child.SetAttribute(sIsPermaLink, guid.IsPermaLink() ? sTrue : sFalse);
        child.SetText(guid.GUID());
        node.AppendChild(child);
    }
    if (item.PubDate().IsSet())
        node.ChildNode(sPubDate).SetText(item.PubDate().GetText());
    const TRSSItemSource& source = item.Source();
    if (source.Include()) {
        XmlNode child = doc.CreateElement(sSource);
        child.SetAttribute(sURL, source.URL());
        child.SetText(source.Title());
        node.AppendChild(child);
    }
}

}  // namespace feeds
