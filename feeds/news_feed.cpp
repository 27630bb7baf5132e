/*
 * Implements the load path of the feed component. LoadFromFile puts in a fresh document, loads the
 * file into it and calls ParseXML. ParseXML replaces the channel and items, sorts the root element
 * into one of four formats, and runs one reader built over this feed. The OnParseXML callback runs
 * only after that reader returns. Because the model is replaced before the format check, a later
 * failure leaves an empty channel and no items, not the previous feed.
 */
#include "feeds/news_feed.h"

#include "feeds/feed_parser_atom.h"
#include "feeds/feed_parser_itunes.h"
#include "feeds/feed_parser_rdf.h"
#include "feeds/feed_parser_rss.h"
#include "platform/win/text.h"

namespace feeds {

TNewsFeed::TNewsFeed()
    : xmlFile_(std::make_unique<XmlDocument>()),
      items_(std::make_unique<TRSSItems>()),
      channel_(std::make_unique<TRSSChannel>()),
      version_(sDefaultVersion)
{
}

void TNewsFeed::ResetDocument()
{
    xmlFile_ = std::make_unique<XmlDocument>();
}

void TNewsFeed::LoadFromFile(const std::string& fileName)
{
    ResetDocument();
    xmlFile_->LoadFromFile(fileName);
    ParseXML();
}

void TNewsFeed::ParseXML()
{
    // Replaced before the root is checked, so an unknown root or a throwing reader leaves the
    // model empty.
    channel_ = std::make_unique<TRSSChannel>();
    items_ = std::make_unique<TRSSItems>();

    const XmlNode root = xmlFile_->DocumentElement();
    // A document without a root element gives an empty name here instead of asking a null node for
    // its name.
    const std::string rootName = root ? root.NodeName() : std::string();
    // The lower-cased name is compared with the format constants, while the error message below
    // keeps the name as it was written.
    const std::string format = win::AsciiLower(rootName);
    if (format == sRootRDF) {
        xmlType_ = xtRDF;
    } else if (format == sRootRSS) {
        // Only a plain attribute named itunes marks a podcast feed; neither an xmlns:itunes declaration
        // nor an itunes attribute of another namespace does.
        xmlType_ = root.FindAttributeWithoutNamespace(sITunes) ? xtiTunes : xtRSS;
    } else if (format == sRootAtom) {
        xmlType_ = xtAtom;
    } else {
        throw ENewsFeedException(std::string(sUnknownFormat) + ": " + rootName);
    }

    // When the root has no version attribute, version_ keeps its value from an earlier document or
    // the constructor.
    if (const XmlNode version = root.FindAttributeWithoutNamespace(sVersion))
        version_ = version.Text();

    std::unique_ptr<TFeedParserBase> parser;
    switch (xmlType_) {
        case xtRDF:
            parser = std::make_unique<TFeedParserRDF>(*this);
            break;
        case xtRSS:
            parser = std::make_unique<TFeedParserRSS>(*this);
            break;
        case xtAtom:
            parser = std::make_unique<TFeedParserAtom>(*this);
            break;
        case xtiTunes:
            parser = std::make_unique<TFeedParseriTunes>(*this);
            break;
    }
    // Each branch of the if above either threw or set one of the four types this switch handles,
    // so parser is never null here.
    parser->Parse();

    // If no callback is assigned, this is skipped; an exception from the reader also skips it.
    if (OnParseXML)
        OnParseXML(*this);
}

}  // namespace feeds
