#pragma once
// RSS 0.9x and 2.0: the reader (Parse) and the RSS 2.0 writer (Generate). The reader validates as it
// goes: the first missing required element raises ENewsFeedException and ends the parse, leaving what
// was read so far in the model. The writer replaces the owner's document by one built from the model.
#include "feeds/feed_parser_base.h"
#include "feeds/news_feed_types.h"

namespace feeds {

class TFeedParserRSS : public TFeedParserBase {
public:
    using TFeedParserBase::TFeedParserBase;

    void Generate() override;
    void Parse() override;

protected:
    // Room for a format built on RSS 2.0 (the iTunes elements): a channel child whose name no RSS
    // row handles (true when it took it), and the item's further children, read after its link and
    // before its content.
    virtual bool ParseChannelExtension(const XmlNode& child);
    virtual void ParseItemExtension(const XmlNode& node, TRSSItem& item);
    // Whether an item's child is read as one of its categories (every element named category, whatever
    // its prefix).
    virtual bool TakesItemCategory(const XmlNode& child) const;
    // The same room when writing: the rss element after its version attribute, the channel after its
    // RSS elements, and each written item after its RSS elements.
    virtual void GenerateRootExtension(XmlNode rss);
    virtual void GenerateChannelExtension(XmlNode channel);
    virtual void GenerateItemExtension(XmlNode node, const TRSSItem& item);

private:
    void ParseItem(const XmlNode& node);
    void GenerateChannel(XmlNode channel);
    void GenerateItem(XmlNode node, const TRSSItem& item);
};

}  // namespace feeds
