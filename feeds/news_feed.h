#pragma once
// The feed component: one XML document bound to one feed model. LoadFromFile loads a feed file,
// recognises its format by the root element and lets that format's reader fill Channel and Items.
// Errors pass to the caller unchanged: EDOMParseError (malformed file), ENewsFeedException (unknown
// root, missing required element), EXMLDocError and EVariantTypeCastError (unreadable values).
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "feeds/news_feed_const.h"
#include "feeds/news_feed_types.h"
#include "feeds/xml_document.h"

namespace feeds {

class TNewsFeed {
public:
    // Empty channel, no items, Version "2.0", XMLType xtRSS, an empty document.
    TNewsFeed();
    TNewsFeed(const TNewsFeed&) = delete;
    TNewsFeed& operator=(const TNewsFeed&) = delete;

    TRSSChannel& Channel() { return *channel_; }
    const TRSSChannel& Channel() const { return *channel_; }
    TRSSItems& Items() { return *items_; }
    const TRSSItems& Items() const { return *items_; }
    // The version attribute of the last document parsed that had one.
    const std::string& Version() const { return version_; }
    void SetVersion(std::string value) { version_ = std::move(value); }
    // The format of the last document parsed.
    TXMLType XMLType() const { return xmlType_; }
    void SetXMLType(TXMLType value) { xmlType_ = value; }
    XmlDocument& XMLFile() { return *xmlFile_; }
    const XmlDocument& XMLFile() const { return *xmlFile_; }
    // "ver 0.4 Release 1"
    static std::string NewsFeedVersion() { return sNewsFeedVersion; }

    // Fired after a successful ParseXML.
    std::function<void(TNewsFeed&)> OnParseXML;

    // Replaces the document by a new, empty one.
    void ResetDocument();
    // ResetDocument, load the file, ParseXML. A malformed file leaves the model as it was.
    void LoadFromFile(const std::string& fileName);
    // Empties the model, picks the format from the root element, takes the root's version attribute
    // when it has one, and runs the format's reader.
    void ParseXML();

private:
    // Declared so that the channel goes first, then the items, and the document last.
    std::unique_ptr<XmlDocument> xmlFile_;
    std::unique_ptr<TRSSItems> items_;
    std::unique_ptr<TRSSChannel> channel_;
    std::string version_;
    TXMLType xmlType_ = xtRSS;
};

}  // namespace feeds
