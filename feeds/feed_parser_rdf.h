#pragma once
// RSS 1.0 (RDF): the reader (Parse) and the writer (Generate). The reader walks the root's children
// once: channel, items, image and text input stand side by side there, and the RSS 2.0 channel
// elements are taken wherever they stand directly under the root. The writer writes the RSS 1.0 core
// only: channel, image, the item sequence, the items and the text input.
#include "feeds/feed_parser_base.h"
#include "feeds/news_feed_types.h"

namespace feeds {

class TFeedParserRDF : public TFeedParserBase {
public:
    using TFeedParserBase::TFeedParserBase;

    void Generate() override;
    void Parse() override;

private:
    void ParseChannel(const XmlNode& node);
    void ParseItem(const XmlNode& node);
};

}  // namespace feeds
