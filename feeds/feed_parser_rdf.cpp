#include "feeds/feed_parser_rdf.h"

#include "feeds/news_feed.h"

namespace feeds {

// --- reading ----------------------------------------------------------------------------------

void TFeedParserRDF::Parse()
{
    TNewsFeed& feed = Owner();
    const XmlNode root = feed.XMLFile().DocumentElement();
    for (XmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
        if (child.NameIs(sChannel)) {
            ParseChannel(child);
        } else if (child.NameIs(sCategory)) {
            ReadChannelCategory(child, feed.Channel().Optional().Categories());
        } else if (child.NameIs(sItem)) {
            ParseItem(child);
        } else if (!ReadChannelText(child, feed.Channel().Required(), false) && !ReadRSSChannelElement(child, feed)) {
            ReadCommonChannelElement(child, feed);
        }
    }
}

void TFeedParserRDF::ParseChannel(const XmlNode& node)
{
    // Only the three texts: the channel's image, item and text input references and its rdf:about are
    // repeated by the elements beside it.
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling())
        ReadChannelText(child, Owner().Channel().Required(), false);
}

void TFeedParserRDF::ParseItem(const XmlNode& node)
{
    // The item is in the model before its checks, so a failing item stays there empty.
    TRSSItem& item = Owner().Items().Add();
    ReadItemTitleAndLink(node, item);
    if (const XmlNode n = node.FindChild(sDescription))
        item.SetDescription(ReadText(n));
    // Without isPermaLink a guid keeps the value a new item has.
    ReadItemDetails(node, item, item.GUID().IsPermaLink());
    ReadItemCategories(node, item.Categories());
}

// --- writing ----------------------------------------------------------------------------------

void TFeedParserRDF::Generate()
{
    TNewsFeed& feed = Owner();
    feed.ResetDocument();
    XmlDocument& doc = feed.XMLFile();
    const TRSSChannel& ch = feed.Channel();
    const TRSSImage& image = ch.Optional().Image();
    const TRSSTextInput& input = ch.Optional().TextInput();
    const TRSSItems& items = feed.Items();
    // RSS 1.0 wants a title or a description of an item; one with neither is left out everywhere.
    auto written = [](const TRSSItem& item) { return item.TitleSet() || item.DescriptionSet(); };

    doc.AppendChild(doc.CreateProcessingInstruction(sXMLTarget, sXMLVersion));
    XmlNode root = doc.AddChild(sRDFRoot, sRDFNamespace);
    // The elements below, made by their plain names, are then RSS 1.0 elements when the text is read.
    root.DeclareNamespace("", sRSS10Namespace);
    root.AppendChild(doc.CreateComment(GeneratorComment()));

    XmlNode channel = doc.CreateElement(sChannel);
    channel.SetAttribute(sRDFAbout, ch.AboutURL());
    channel.ChildNode(sTitle).SetText(ch.Required().TitleText());
    channel.ChildNode(sLink).SetText(ch.Required().LinkText());
    channel.ChildNode(sDescription).SetText(ch.Required().DescText());

    XmlNode fullImage;
    if (image.Include()) {
        channel.AddChild(sImage).SetAttribute(sRDFResource, image.Required().URL());
        fullImage = channel.AddChild(sImage);
        fullImage.SetAttribute(sRDFAbout, image.Required().URL());
        fullImage.ChildNode(sURL).SetText(image.Required().URL());
        fullImage.ChildNode(sTitle).SetText(image.Required().Title());
        fullImage.ChildNode(sLink).SetText(image.Required().Link());
    }

    XmlNode sequence = doc.CreateElement(sRDFSeq);
    for (int i = 0; i < items.Count(); ++i)
        if (written(items[i]))
            sequence.AddChild(sRDFLi).SetAttribute(sRDFResource, items[i].Link());
    XmlNode itemList = doc.CreateElement(sItems);
    itemList.AppendChild(sequence);
    channel.AppendChild(itemList);

    XmlNode fullInput;
    if (input.Include()) {
        channel.AddChild(sTextInput).SetAttribute(sRDFResource, input.Link());
        fullInput = doc.CreateElement(sTextInput);
        fullInput.SetAttribute(sRDFAbout, input.Link());
        fullInput.ChildNode(sTitle).SetText(input.Title());
        fullInput.ChildNode(sDescription).SetText(input.Description());
        fullInput.ChildNode(sName).SetText(input.TextInputName());
        fullInput.ChildNode(sLink).SetText(input.Link());
    }

    root.AppendChild(channel);
    // Moving the full image out of the channel leaves the channel's reference behind.
    if (fullImage)
        root.AppendChild(fullImage);
    for (int i = 0; i < items.Count(); ++i) {
        const TRSSItem& item = items[i];
        if (!written(item))
            continue;
        XmlNode node = doc.CreateElement(sItem);
        node.SetAttribute(sRDFAbout, item.Link());
        node.ChildNode(sTitle).SetText(item.Title());
        node.ChildNode(sLink).SetText(item.Link());
        node.ChildNode(sDescription).SetText(item.Description());
        root.AppendChild(node);
    }
    if (fullInput)
        root.AppendChild(fullInput);
}

}  // namespace feeds
