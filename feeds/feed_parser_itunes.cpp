/*
 * Reads and writes the iTunes podcast parts of an RSS 2.0 feed by filling the hooks that
 * TFeedParserRSS calls. During Parse, a channel child not taken as a required text or an RSS
 * channel element is offered to ParseChannelExtension before the common channel elements. Each
 * item's podcast children are read right after its title and link. During Generate, the namespace
 * goes on the root, and the podcast elements follow the RSS ones in the channel and in each item.
 * The category helpers serve both channel and item, so both read and write a category the same
 * way.
 */
#include "feeds/feed_parser_itunes.h"

#include "feeds/news_feed.h"

namespace feeds {

namespace {

// The podcast format (and our writer) name a category in the attribute "text", with a sub-category
// in one nested itunes:category carrying its own "text". An element without the attribute is read
// by its text, which then stands for both names.
void ReadCategory(const XmlNode& node, TiTunesCategory& category)
{
    // The attribute form wins whenever the attribute is present; the element's text, if any, is
    // then ignored.
    if (node.FindAttribute(sITunesText)) {
        category.SetCategory(ReadAttributeText(node, sITunesText));
        // A sub-category is taken only when the element has exactly one child and that child is an
        // attributed itunes:category. With two nested categories, neither one is read.
        const XmlNode nested = node.FirstChild();
        if (nested && !nested.NextSibling() && nested.NameIs(sITunesCategory) && nested.FindAttribute(sITunesText))
            category.SetSubCategory(ReadAttributeText(nested, sITunesText));
        return;
    }
    // Fails through ReadText when the element is empty or holds more than its one text node.
    category.SetCategory(ReadText(node));
    const XmlNode only = node.FirstChild();
    if (only && !only.NextSibling())
        category.SetSubCategory(ReadText(only));
}

// "yes" exactly; an empty element is simply not "yes".
bool ReadExplicit(const XmlNode& node)
{
    return node.NodeValue() == XmlValue(sYes);
}

void WriteCategory(XmlNode parent, const TiTunesCategory& category)
{
    // The category element is written even when Category is empty; the nested sub-category element
    // appears only when SubCategory has text.
    XmlNode node = parent.ChildNode(sITunesCategory);
    node.SetAttribute(sITunesText, category.Category());
    if (!category.SubCategory().empty())
        node.ChildNode(sITunesCategory).SetAttribute(sITunesText, category.SubCategory());
}

// Block has no value: the empty element's presence says it.
void WriteBlock(XmlDocument& doc, XmlNode parent, bool block)
{
    if (block)
        parent.AppendChild(doc.CreateElement(sITunesBlock));
}

}  // namespace

// True means the child was a podcast element. Parse then does not offer it to
// ReadCommonChannelElement. Block counts by presence alone, and its content is never read.
bool TFeedParseriTunes::ParseChannelExtension(const XmlNode& child)
{
    TiTunesChannelExtra& extra = Owner().Channel().iTunes();
    if (child.NameIs(sITunesBlock)) {
        extra.SetBlock(true);
    } else if (child.NameIs(sITunesCategory)) {
        ReadCategory(child, extra.Category());
    } else if (child.NameIs(sITunesExplicit)) {
        extra.SetExplict(ReadExplicit(child));
    } else if (child.NameIs(sITunesKeywords)) {
        extra.SetKeywordsText(ReadText(child));
    } else if (child.NameIs(sITunesOwner)) {
        // Both owner children are required; a missing name or email fails through ReadChildText.
        extra.Owner().SetName(ReadChildText(child, sITunesName));
        extra.Owner().SetEmailAddress(ReadChildText(child, sITunesEmail));
    } else if (child.NameIs(sITunesSubtitle)) {
        extra.SetSubtitle(ReadText(child));
    } else if (child.NameIs(sITunesSummary)) {
        extra.SetSummary(ReadText(child));
    } else if (child.NameIs(sITunesImage)) {
        extra.SetImage(ReadText(child));
    } else {
        return false;
    }
    return true;
}

// Each element is found by FindChild, so only the first of each name counts, wherever it stands.
// Absent elements leave the item's podcast values as they were.
void TFeedParseriTunes::ParseItemExtension(const XmlNode& node, TRSSItem& item)
{
    TiTunesItemExtra& extra = item.iTunes();
    if (const XmlNode n = node.FindChild(sITunesAuthor))
        extra.SetAuthor(ReadText(n));
    if (node.FindChild(sITunesBlock))
        extra.SetBlock(true);
    if (const XmlNode n = node.FindChild(sITunesCategory))
        ReadCategory(n, extra.Category());
    if (const XmlNode n = node.FindChild(sITunesExplicit))
        extra.SetExplict(ReadExplicit(n));
    if (const XmlNode n = node.FindChild(sITunesKeywords))
        extra.SetKeywordsText(ReadText(n));
    if (const XmlNode n = node.FindChild(sITunesSubtitle))
        extra.SetSubtitle(ReadText(n));
    if (const XmlNode n = node.FindChild(sITunesSummary))
        extra.SetSummary(ReadText(n));
}

// IsItemCategory matches any prefix, so without this filter itunes:category would also be read as
// an RSS category. One read by its text still counts as both.
bool TFeedParseriTunes::TakesItemCategory(const XmlNode& child) const
{
    return TFeedParserRSS::TakesItemCategory(child) &&
           !(child.NameIs(sITunesCategory) && child.FindAttribute(sITunesText));
}

void TFeedParseriTunes::GenerateRootExtension(XmlNode rss)
{
    // Declared on the root before any podcast element is created, so every itunes-prefixed element
    // below it resolves to this namespace.
    rss.DeclareNamespace(sITunes, sITunesNamespace);
}

// Every element except block is written even when its value is empty. The order of the calls here
// is their order in the channel, ahead of the items that Generate appends later.
void TFeedParseriTunes::GenerateChannelExtension(XmlNode channel)
{
    const TiTunesChannelExtra& extra = Owner().Channel().iTunes();
    channel.ChildNode(sITunesAuthor).SetText(extra.Author());
    channel.ChildNode(sITunesSubtitle).SetText(extra.Subtitle());
    channel.ChildNode(sITunesSummary).SetText(extra.Summary());
    XmlNode owner = channel.ChildNode(sITunesOwner);
    owner.ChildNode(sITunesName).SetText(extra.Owner().Name());
    owner.ChildNode(sITunesEmail).SetText(extra.Owner().EmailAddress());
    channel.ChildNode(sITunesImage).SetText(extra.Image());
    WriteCategory(channel, extra.Category());
    WriteBlock(Owner().XMLFile(), channel, extra.Block());
    channel.ChildNode(sITunesExplicit).SetText(extra.ExplicitText());
    channel.ChildNode(sITunesKeywords).SetText(extra.GetKeywordsText());
}

void TFeedParseriTunes::GenerateItemExtension(XmlNode node, const TRSSItem& item)
{
    const TiTunesItemExtra& extra = item.iTunes();
    node.ChildNode(sITunesAuthor).SetText(extra.Author());
    node.ChildNode(sITunesSubtitle).SetText(extra.Subtitle());
    node.ChildNode(sITunesSummary).SetText(extra.Summary());
    WriteCategory(node, extra.Category());
    // Duration is written for items only; the channel has no duration.
    node.ChildNode(sITunesDuration).SetText(extra.Duration().Duration());
    node.ChildNode(sITunesKeywords).SetText(JoinItemKeywords(extra.KeyWords()));
    WriteBlock(Owner().XMLFile(), node, extra.Block());
    node.ChildNode(sITunesExplicit).SetText(extra.ExplicitText());
}

}  // namespace feeds
