/*
 * Reads an RSS document into the owner's Channel and Items in one pass. Parse first checks that
 * the channel has its three required children, then walks the channel's children in document order
 * and hands each one to the row matching its name; items go to ParseItem, and cloud, image and
 * textInput go to their own readers. A repeated channel element overwrites the earlier value, and
 * each category or item appends a new entry. The extension hook is tried after docs and before
 * cloud, so a subclass that takes any of the later names keeps it from the RSS rows.
 */
#include "feeds/feedparserrss.h"

#include "feeds/newsfeed.h"

namespace feeds {

bool TFeedParserRSS::ParseChannelExtension(const XmlNode&) { return false; }

void TFeedParserRSS::ParseItemExtension(const XmlNode&, TRSSItem&) {}

void TFeedParserRSS::Parse() {
  TNewsFeed& feed = Owner();
  const XmlNode root = feed.XMLFile().DocumentElement();
  // With no root or no channel, channel stays empty and the first check below reports title as
  // missing.
  const XmlNode channel = root ? root.FindChild(sChannel) : XmlNode();
  // Presence only: a prefixed child of the same local name counts here too.
  for (const char* required : {sTitle, sLink, sDescription})
    if (!channel || !channel.FindChild(required)) RaiseFieldMissing(required);

  TRSSChannelReq& req = feed.Channel().Required();
  TRSSChannelOpt& opt = feed.Channel().Optional();
  // The loop is reached only when the channel exists, because each failed check above throws.
  for (XmlNode child = channel.FirstChild(); child; child = child.NextSibling()) {
    if (child.NameIs(sCategory)) {
      TRSSChannelCategory& category = opt.Categories().Add();
      category.SetCategory(ReadText(child));
      // The domain is set only when the attribute is present, so a category without one keeps an
      // empty domain.
      if (child.FindAttribute(sDomain)) category.SetDomain(ReadAttributeText(child, sDomain));
    } else if (child.NameIs(sItem)) {
      ParseItem(child);
    } else if (child.NameIs(sTitle)) {
      req.SetTitle(ReadText(child));
    } else if (child.NameIs(sLink)) {
      req.SetLink(ReadText(child));
    } else if (child.NameIs(sDescription)) {
      // The one value that may be empty.
      req.SetDesc(child.Text());
    } else if (child.NameIs(sLanguage)) {
      ReadLanguage(feed, ReadText(child));
    } else if (child.NameIs(sCopyright)) {
      opt.SetCopyright(ReadText(child));
    } else if (child.NameIs(sManagingEditor)) {
      opt.SetManagingEditor(ReadText(child));
    } else if (child.NameIs(sWebMaster)) {
      opt.SetWebMaster(ReadText(child));
    } else if (child.NameIs(sPubDate)) {
      opt.PubDate().ParseRFC822(ReadText(child));
    } else if (child.NameIs(sLastBuildDate)) {
      opt.LastBuildDate().ParseRFC822(ReadText(child));
    } else if (child.NameIs(sGenerator)) {
      opt.SetGenerator(ReadText(child));
    } else if (child.NameIs(sDocs)) {
      opt.SetDocs(ReadText(child));
    } else if (ParseChannelExtension(child)) {
    } else if (child.NameIs(sCloud)) {
      ParseCloud(child);
    } else if (child.NameIs(sTTL)) {
      opt.SetTTL(ReadInteger(child));
    } else if (child.NameIs(sImage)) {
      ParseImage(child);
    } else if (child.NameIs(sRating)) {
      opt.SetRating(ReadText(child));
    } else if (child.NameIs(sTextInput)) {
      ParseTextInput(child);
    } else if (child.NameIs(sSkipHours)) {
      ReadSkipHours(child, feed);
    } else if (child.NameIs(sSkipDays)) {
      ReadSkipDays(child, feed);
    }
  }
}

void TFeedParserRSS::ParseItem(const XmlNode& node) {
  // The item is in the model before its checks, so a failing item stays there empty.
  TRSSItem& item = Owner().Items().Add();
  const XmlNode title = node.FindChild(sTitle);
  const XmlNode description = node.FindChild(sDescription);
  // An item needs a title or a description, and the error always names title even though a
  // description would also do.
  if (!title && !description) RaiseFieldMissing(sItem, sTitle);

  if (title) item.SetTitle(ReadText(title));
  if (const XmlNode n = node.FindChild(sLink)) item.SetLink(ReadText(n));
  // Runs before the content rows, so a description set by an extension is overwritten by any
  // content, content:encoded or description element that follows.
  ParseItemExtension(node, item);
  // Each overwrites the one before: description wins over content:encoded, which wins over content.
  if (const XmlNode n = node.FindChild(sContent)) item.SetDescription(ReadContentValue(n));
  if (const XmlNode n = node.FindChild(sContentEncoded)) item.SetDescription(ReadContentValue(n));
  if (description) item.SetDescription(ReadContentValue(description));
  if (const XmlNode n = node.FindChild(sAuthor)) item.Author().SetName(ReadText(n));
  if (const XmlNode n = node.FindChild(sComments)) item.SetComments(ReadText(n));
  if (const XmlNode n = node.FindChild(sDCDate)) item.PubDate().ParseISO8601(ReadText(n));
  if (const XmlNode n = node.FindChild(sEnclosure)) {
    // All three attributes are checked before any is stored, so an enclosure that fails leaves the
    // model's enclosure untouched.
    for (const char* required : {sURL, sLength, sType})
      if (!n.FindAttribute(required)) RaiseFieldMissing(sEnclosure, required);
    TRSSItemEnclosure& enclosure = item.Enclosure();
    enclosure.SetURL(ReadAttributeText(n, sURL));
    enclosure.SetLength(ReadAttributeInteger(n, sLength));
    enclosure.SetEnclosureType(ReadAttributeText(n, sType));
    enclosure.SetInclude(true);
  }
  if (const XmlNode n = node.FindChild(sGUID)) {
    TRSSItemGUID& guid = item.GUID();
    guid.SetInclude(true);
    guid.SetGUID(ReadText(n));
    const XmlNode permaLink = n.FindAttribute(sIsPermaLink);
    // A missing isPermaLink reads as true, and any value other than the exact sTrue text reads as
    // false.
    guid.SetIsPermaLink(permaLink ? permaLink.NodeValue() == XmlValue(sTrue) : true);
  }
  // After dc:date, so a pubDate wins, even one that does not read as a date.
  if (const XmlNode n = node.FindChild(sPubDate)) item.PubDate().ParseRFC822(ReadText(n));
  if (const XmlNode n = node.FindChild(sSource)) {
    // The url is checked before anything is set, so a failing source is not marked as included.
    if (!n.FindAttribute(sURL)) RaiseFieldMissing(sSource, sURL);
    TRSSItemSource& source = item.Source();
    source.SetInclude(true);
    source.SetTitle(ReadText(n));
    source.SetURL(ReadAttributeText(n, sURL));
  }
  // Every category, whatever its prefix (so itunes:category counts as well).
  for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
    // Only element nodes count; a text or comment node named like a category is skipped.
    if (child.NodeType() != XmlNodeType::Element || !child.LocalNameIs(sCategory)) continue;
    TRSSItemCategory& category = item.Categories().Add();
    category.SetTitle(ReadText(child));
    if (child.FindAttribute(sDomain)) category.SetDomain(ReadAttributeText(child, sDomain));
  }
}

void TFeedParserRSS::ParseCloud(const XmlNode& node) {
  TRSSCloud& cloud = Owner().Channel().Optional().Cloud();
  // An empty cloud element is read as not included, and none of its attributes are read.
  cloud.SetInclude(node.HasAttributes());
  if (!cloud.Include()) return;
  // All five are then expected; a missing one reads as no value and fails.
  cloud.SetDomain(ReadAttributeText(node, sDomain));
  cloud.SetPort(ReadAttributeInteger(node, sPort));
  cloud.SetPath(ReadAttributeText(node, sPath));
  cloud.SetRegisterProcedure(ReadAttributeText(node, sRegisterProcedure));
  cloud.SetProtocol(ReadAttributeText(node, sProtocol));
}

void TFeedParserRSS::ParseImage(const XmlNode& node) {
  for (const char* required : {sURL, sTitle, sLink})
    if (!node.FindChild(required)) RaiseFieldMissing(sImage, required);
  TRSSImage& image = Owner().Channel().Optional().Image();
  // The checks above found children, so Include is always true once this line is reached.
  image.SetInclude(node.HasChildNodes());
  image.Required().SetURL(ReadText(node.FindChild(sURL)));
  image.Required().SetTitle(ReadText(node.FindChild(sTitle)));
  image.Required().SetLink(ReadText(node.FindChild(sLink)));
  // Optional children are read only when present; a present but empty one still fails in ReadText
  // or ReadInteger.
  if (const XmlNode n = node.FindChild(sDescription)) image.Optional().SetDescription(ReadText(n));
  if (const XmlNode n = node.FindChild(sWidth)) image.Optional().SetWidth(ReadInteger(n));
  if (const XmlNode n = node.FindChild(sHeight)) image.Optional().SetHeight(ReadInteger(n));
}

void TFeedParserRSS::ParseTextInput(const XmlNode& node) {
  for (const char* required : {sTitle, sDescription, sName, sLink})
    if (!node.FindChild(required)) RaiseFieldMissing(sTextInput, required);
  TRSSTextInput& input = Owner().Channel().Optional().TextInput();
  input.SetInclude(node.HasChildNodes());
  input.SetTitle(ReadText(node.FindChild(sTitle)));
  input.SetDescription(ReadText(node.FindChild(sDescription)));
  input.SetLink(ReadText(node.FindChild(sLink)));
  input.SetTextInputName(ReadText(node.FindChild(sName)));
}

}  // namespace feeds
