#include "feeds/feed_parser_atom.h"

#include "feeds/news_feed.h"

namespace feeds {

void TFeedParserAtom::Generate()
{
    Owner().ResetDocument();
}

void TFeedParserAtom::Parse()
{
    TNewsFeed& feed = Owner();
    const XmlNode root = feed.XMLFile().DocumentElement();
    const XmlNode head = root.FindChild(sHead);
    ReadAtomHead(head ? head : root);
    // The entries stand beside the head (when there is one), so the root's children are walked.
    for (XmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
        if (child.NameIs(sEntry)) {
            ParseEntry(child);
        } else {
            ReadCommonChannelElement(child, feed);
        }
    }
}

void TFeedParserAtom::ReadAtomHead(const XmlNode& node)
{
    TRSSChannelReq& req = Owner().Channel().Required();
    TRSSChannelOpt& opt = Owner().Channel().Optional();
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (child.NameIs(sTitle)) {
            req.SetTitle(ReadText(child));
        } else if (child.NameIs(sLink)) {
            // Every link counts, whatever its relation; the last one with an address wins.
            if (const XmlValue href = child.Attribute(sHref))
                req.SetLink(*href);
        } else if (child.NameIs(sTagline)) {
            req.SetDesc(ReadText(child));
        } else if (child.NameIs(sGenerator)) {
            opt.SetGenerator(ReadText(child));
        } else if (child.NameIs(sModified)) {
            opt.PubDate().ParseISO8601(ReadText(child));
        }
    }
}

void TFeedParserAtom::ParseEntry(const XmlNode& node)
{
    // The item is in the model before its checks, so a failing entry stays there empty.
    TRSSItem& item = Owner().Items().Add();
    const XmlNode title = node.FindChild(sTitle);
    const XmlNode content = node.FindChild(sContent);
    if (!title && !content)
        RaiseFieldMissing(sEntry, sTitle);

    if (title)
        item.SetTitle(ReadText(title));
    // Only the first link is looked at; without an address it gives none.
    if (const XmlNode n = node.FindChild(sLink))
        if (const XmlValue href = n.Attribute(sHref))
            item.SetLink(*href);
    if (content) {
        item.SetDescription(ReadContentValue(content));
        if (content.Attribute(sMode) == XmlValue(sBase64))
            item.SetDescription(DecodeContent(false, item.Description()));
    }
    if (const XmlNode author = node.FindChild(sAuthor)) {
        TRSSAuthor& target = item.Author();
        if (const XmlNode n = author.FindChild(sName))
            target.SetName(ReadText(n));
        if (const XmlNode n = author.FindChild(sEmail))
            target.SetEMail(ReadText(n));
        if (const XmlNode n = author.FindChild(sURL))
            target.SetURL(ReadText(n));
    }
    if (const XmlNode n = node.FindChild(sComments))
        item.SetComments(ReadText(n));
    if (const XmlNode n = node.FindChild(sModified))
        item.PubDate().ParseISO8601(ReadText(n));
    if (const XmlNode n = node.FindChild(sEnclosure))
        ReadEnclosure(n, item.Enclosure());
    if (const XmlNode n = node.FindChild(sId)) {
        item.GUID().SetInclude(true);
        item.GUID().SetGUID(ReadText(n));
    }
    // After modified, so a pubDate wins.
    if (const XmlNode n = node.FindChild(sPubDate))
        item.PubDate().ParseRFC822(ReadText(n));
    if (const XmlNode n = node.FindChild(sSource))
        ReadSource(n, item.Source());
    ReadItemCategories(node, item.Categories());
}

}  // namespace feeds
