#pragma once
// RSS 2.0 with the iTunes podcast elements: read and written as RSS 2.0 is, plus the podcast parts of
// the channel and of every item.
#include "feeds/feed_parser_rss.h"

namespace feeds {

class TFeedParseriTunes : public TFeedParserRSS {
public:
    using TFeedParserRSS::TFeedParserRSS;

protected:
    bool ParseChannelExtension(const XmlNode& child) override;
    void ParseItemExtension(const XmlNode& node, TRSSItem& item) override;
    // A podcast category in the attribute form is the item's podcast category, not one of its RSS
    // categories: it has no text to read as one.
    bool TakesItemCategory(const XmlNode& child) const override;
    void GenerateRootExtension(XmlNode rss) override;
    void GenerateChannelExtension(XmlNode channel) override;
    void GenerateItemExtension(XmlNode node, const TRSSItem& item) override;
};

}  // namespace feeds
