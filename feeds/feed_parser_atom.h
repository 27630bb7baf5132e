#pragma once
// Atom 0.3: the reader (Parse) maps the feed's head onto the channel and every entry onto an item, and
// takes a few RSS 2.0 channel elements beside them. There is no Atom writer: Generate only gives the
// owner a fresh, empty document.
#include "feeds/feed_parser_base.h"
#include "feeds/news_feed_types.h"

namespace feeds {

class TFeedParserAtom : public TFeedParserBase {
public:
    using TFeedParserBase::TFeedParserBase;

    void Generate() override;
    void Parse() override;

private:
    void ReadAtomHead(const XmlNode& node);
    void ParseEntry(const XmlNode& node);
};

}  // namespace feeds
