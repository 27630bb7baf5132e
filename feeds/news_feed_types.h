/*
 * Declares the feed model that the readers fill and the writers read. TRSSChannel groups the
 * required texts, the optional elements and the channel's iTunes extras. Each TRSSItem holds its
 * texts, author, categories, enclosure, GUID, source and iTunes extras, and TRSSItems owns the
 * items. Optional parts carry either an Include flag, set only through SetInclude, or a Set flag
 * that the setters keep as values change. Required texts are stored as given and read back with a
 * placeholder when blank.
 */
#pragma once
// The feed model: a channel (what the feed says about itself) and its items. The readers fill it
// through the setters, whose rules keep the "present" flags the writers use to decide what to write.
#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "feeds/collection.h"
#include "feeds/itunes_types.h"
#include "feeds/news_feed_const.h"
#include "feeds/rfc822_date_time.h"

namespace feeds {

// The feed component's error: an unknown root element or a missing required element.
class ENewsFeedException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// --- channel ----------------------------------------------------------------------------------

// Title, link and description; an empty (or blank-only) value reads as "Title Required" and the like.
class TRSSChannelReq {
public:
    // Returns the stored title, or the placeholder when every byte is 32 or below. The raw value
    // cannot be read through this class.
    std::string TitleText() const;
    std::string LinkText() const;
    std::string DescText() const;
    // Same result as TitleText; both return copies, never a reference to the field.
    std::string Title() const { return TitleText(); }
    std::string Link() const { return LinkText(); }
    std::string Desc() const { return DescText(); }
    // Stores without flags, trimming or checks; a blank value stays blank, and only the getters
    // swap in the placeholder.
    void SetTitle(std::string value) { title_ = std::move(value); }
    void SetLink(std::string value) { link_ = std::move(value); }
    void SetDesc(std::string value) { desc_ = std::move(value); }

private:
    std::string title_;
    std::string link_;
    std::string desc_;
};

// Works like TRSSChannelReq: the setters store raw text and the getters return copies, with
// placeholders for blank values.
class TRSSImageReq {
public:
    // "URL Required", "Title Required", "Link Required" for an empty value.
    std::string URL() const;
    std::string Title() const;
    std::string Link() const;
    void SetURL(std::string value) { url_ = std::move(value); }
    void SetTitle(std::string value) { title_ = std::move(value); }
    void SetLink(std::string value) { link_ = std::move(value); }

private:
    std::string url_;
    std::string title_;
    std::string link_;
};

class TRSSImageOpt {
public:
    // Width is kept within 0..144 and height within 0..400; a value other than the stored one (as
    // passed, before the limits) sets the flag.
    int Width() const { return width_; }
    // Storing the width already held changes nothing: SetWidth(0) on a new image leaves WidthSet
    // false.
    void SetWidth(int value);
    int Height() const { return height_; }
    void SetHeight(int value);
    const std::string& Description() const { return description_; }
    void SetDescription(std::string value);
    // Once true, the width and height flags never go back to false. The description flag follows
    // whether the last different text was non-empty.
    bool WidthSet() const { return widthSet_; }
    bool HeightSet() const { return heightSet_; }
    bool DescriptionSet() const { return descriptionSet_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::string description_;
    bool widthSet_ = false;
    bool heightSet_ = false;
    bool descriptionSet_ = false;
};

// Include is kept apart from the fields; clearing it does not clear the required or optional
// values.
class TRSSImage {
public:
    bool Include() const { return include_; }
    void SetInclude(bool value) { include_ = value; }
    TRSSImageReq& Required() { return required_; }
    const TRSSImageReq& Required() const { return required_; }
    TRSSImageOpt& Optional() { return optional_; }
    const TRSSImageOpt& Optional() const { return optional_; }

private:
    bool include_ = false;
    TRSSImageReq required_;
    TRSSImageOpt optional_;
};

class TRSSCloud {
public:
    const std::string& Domain() const { return domain_; }
    void SetDomain(std::string value) { domain_ = std::move(value); }
    // An assigned port below 2 is stored as 1 (a new cloud holds 0).
    int Port() const { return port_; }
    // Zero, one and negative ports all become 1: SetPort(-3) stores 1, and SetPort(80) stores 80.
    void SetPort(int value) { port_ = value >= 2 ? value : 1; }
    const std::string& Path() const { return path_; }
    void SetPath(std::string value) { path_ = std::move(value); }
    const std::string& RegisterProcedure() const { return registerProcedure_; }
    void SetRegisterProcedure(std::string value) { registerProcedure_ = std::move(value); }
    const std::string& Protocol() const { return protocol_; }
    void SetProtocol(std::string value) { protocol_ = std::move(value); }
    bool Include() const { return include_; }
    void SetInclude(bool value) { include_ = value; }

private:
    std::string domain_;
    // The 0 lasts only until the first SetPort, since no assignment can store 0.
    int port_ = 0;
    std::string path_;
    std::string registerProcedure_;
    std::string protocol_;
    bool include_ = false;
};

class TRSSTextInput {
public:
    const std::string& Title() const { return title_; }
    void SetTitle(std::string value) { title_ = std::move(value); }
    const std::string& Description() const { return description_; }
    void SetDescription(std::string value) { description_ = std::move(value); }
    const std::string& TextInputName() const { return textInputName_; }
    void SetTextInputName(std::string value) { textInputName_ = std::move(value); }
    const std::string& Link() const { return link_; }
    void SetLink(std::string value) { link_ = std::move(value); }
    bool Include() const { return include_; }
    void SetInclude(bool value) { include_ = value; }

private:
    std::string title_;
    std::string description_;
    std::string textInputName_;
    std::string link_;
    bool include_ = false;
};

// Category text is stored as given; the domain follows the SetText rule, so DomainSet is true only
// after a different, non-empty domain.
class TRSSChannelCategory {
public:
    const std::string& Category() const { return category_; }
    void SetCategory(std::string value) { category_ = std::move(value); }
    const std::string& Domain() const { return domain_; }
    void SetDomain(std::string value);
    bool DomainSet() const { return domainSet_; }

private:
    std::string category_;
    std::string domain_;
    bool domainSet_ = false;
};

using TRSSChannelCategories = OwnedCollection<TRSSChannelCategory>;

// The hours (0..23) in which the feed asks not to be read.
class TRSSChannelSkipHours {
public:
    // at() checks the index, so an hour outside 0..23 throws std::out_of_range.
    bool Hour(int hour) const { return hours_.at(static_cast<std::size_t>(hour)); }
    void SetHour(int hour, bool value) { hours_.at(static_cast<std::size_t>(hour)) = value; }

private:
    // Value-initialised, so every hour starts false.
    std::array<bool, 24> hours_{};
};

// The days in which the feed asks not to be read; Day(0) is Monday, as DayNames.
class TRSSChannelSkipDays {
public:
    // Day and SetDay check for 0..6 and throw std::out_of_range otherwise; the named accessors
    // index fixed slots without a check.
    bool Day(int day) const { return days_.at(static_cast<std::size_t>(day)); }
    void SetDay(int day, bool value) { days_.at(static_cast<std::size_t>(day)) = value; }
    bool Monday() const { return days_[0]; }
    bool Tuesday() const { return days_[1]; }
    bool Wednesday() const { return days_[2]; }
    bool Thursday() const { return days_[3]; }
    bool Friday() const { return days_[4]; }
    bool Saturday() const { return days_[5]; }
    bool Sunday() const { return days_[6]; }
    void SetMonday(bool value) { days_[0] = value; }
    void SetTuesday(bool value) { days_[1] = value; }
    void SetWednesday(bool value) { days_[2] = value; }
    void SetThursday(bool value) { days_[3] = value; }
    void SetFriday(bool value) { days_[4] = value; }
    void SetSaturday(bool value) { days_[5] = value; }
    void SetSunday(bool value) { days_[6] = value; }

private:
    // Every day starts false.
    std::array<bool, 7> days_{};
};

class TRSSChannelOpt {
public:
    // Fills in the generator and docs defaults; every flag starts false.
    TRSSChannelOpt();

    TLanguages Language() const { return language_; }
    void SetLanguage(TLanguages value) { language_ = value; }
    // The language text of a channel whose Language is langX.
    const std::string& XLang() const { return xLang_; }
    // Nothing here ties XLang to Language; each is stored as given.
    void SetXLang(std::string value) { xLang_ = std::move(value); }
    const std::string& Copyright() const { return copyright_; }
    void SetCopyright(std::string value);
    const std::string& ManagingEditor() const { return managingEditor_; }
    void SetManagingEditor(std::string value);
    const std::string& WebMaster() const { return webMaster_; }
    void SetWebMaster(std::string value);
    // Non-const references, so the dates are edited in place instead of through a setter.
    TRFC822DateTime& PubDate() { return pubDate_; }
    const TRFC822DateTime& PubDate() const { return pubDate_; }
    TRFC822DateTime& LastBuildDate() { return lastBuildDate_; }
    const TRFC822DateTime& LastBuildDate() const { return lastBuildDate_; }
    TRSSChannelCategories& Categories() { return categories_; }
    const TRSSChannelCategories& Categories() const { return categories_; }
    // "NewsFeed ver 0.4 Release 1" until assigned.
    const std::string& Generator() const { return generator_; }
    // Assigning the default text unchanged is a no-op and leaves GeneratorSet false; a different
    // non-empty text sets it.
    void SetGenerator(std::string value);
    const std::string& Docs() const { return docs_; }
    // Docs has no flag; it starts as the RSS docs address constant and is stored as given.
    void SetDocs(std::string value) { docs_ = std::move(value); }
    TRSSCloud& Cloud() { return cloud_; }
    const TRSSCloud& Cloud() const { return cloud_; }
    // 60 until assigned; an assigned value below 1 is stored as 0.
    int TTL() const { return ttl_; }
    void SetTTL(int value);
    TRSSImage& Image() { return image_; }
    const TRSSImage& Image() const { return image_; }
    const std::string& Rating() const { return rating_; }
    void SetRating(std::string value);
    TRSSTextInput& TextInput() { return textInput_; }
    const TRSSTextInput& TextInput() const { return textInput_; }
    TRSSChannelSkipHours& SkipHours() { return skipHours_; }
    const TRSSChannelSkipHours& SkipHours() const { return skipHours_; }
    TRSSChannelSkipDays& SkipDays() { return skipDays_; }
    const TRSSChannelSkipDays& SkipDays() const { return skipDays_; }

    // The text flags are true while the last different value stored was non-empty. TTLSet becomes
    // true on any different value, 0 included, and never returns to false.
    bool CopyrightSet() const { return copyrightSet_; }
    bool ManagingEditorSet() const { return managingEditorSet_; }
    bool WebMasterSet() const { return webMasterSet_; }
    bool TTLSet() const { return ttlSet_; }
    bool GeneratorSet() const { return generatorSet_; }
    bool RatingSet() const { return ratingSet_; }

private:
    TLanguages language_ = langEN;
    std::string xLang_;
    std::string copyright_;
    std::string managingEditor_;
    std::string webMaster_;
    TRFC822DateTime pubDate_;
    TRFC822DateTime lastBuildDate_;
    TRSSChannelCategories categories_;
    std::string generator_;
    std::string docs_;
    TRSSCloud cloud_;
    // SetTTL(60) on a new channel is a no-op, so the default cannot be told from an assigned 60,
    // not even by the flag.
    int ttl_ = 60;
    TRSSImage image_;
    std::string rating_;
    TRSSTextInput textInput_;
    TRSSChannelSkipHours skipHours_;
    TRSSChannelSkipDays skipDays_;
    bool copyrightSet_ = false;
    bool managingEditorSet_ = false;
    bool webMasterSet_ = false;
    bool ttlSet_ = false;
    bool generatorSet_ = false;
    bool ratingSet_ = false;
};

class TRSSChannel {
public:
    TRSSChannelReq& Required() { return required_; }
    const TRSSChannelReq& Required() const { return required_; }
    TRSSChannelOpt& Optional() { return optional_; }
    const TRSSChannelOpt& Optional() const { return optional_; }
    TiTunesChannelExtra& iTunes() { return iTunes_; }
    const TiTunesChannelExtra& iTunes() const { return iTunes_; }
    // Written by the RDF writer as the channel's rdf:about; no reader sets it.
    const std::string& AboutURL() const { return aboutURL_; }
    void SetAboutURL(std::string value) { aboutURL_ = std::move(value); }

private:
    // Declared, and so constructed, before required_.
    TRSSChannelOpt optional_;
    TRSSChannelReq required_;
    TiTunesChannelExtra iTunes_;
    std::string aboutURL_;
};

// --- items ------------------------------------------------------------------------------------

class TRSSAuthor {
public:
    const std::string& Name() const { return name_; }
    void SetName(std::string value) { name_ = std::move(value); }
    const std::string& EMail() const { return eMail_; }
    void SetEMail(std::string value) { eMail_ = std::move(value); }
    const std::string& URL() const { return url_; }
    void SetURL(std::string value) { url_ = std::move(value); }

private:
    std::string name_;
    std::string eMail_;
    std::string url_;
};

// The identifier is filled in at construction while Include starts false; SetGUID replaces it with
// any text, unchecked.
class TRSSItemGUID {
public:
    // A fresh identifier such as {3F2504E0-4F89-41D3-9A0C-0305E82C3301}.
    TRSSItemGUID();
    const std::string& GUID() const { return guid_; }
    void SetGUID(std::string value) { guid_ = std::move(value); }
    bool IsPermaLink() const { return isPermaLink_; }
    void SetIsPermaLink(bool value) { isPermaLink_ = value; }
    bool Include() const { return include_; }
    void SetInclude(bool value) { include_ = value; }

private:
    // A braced, upper-case hex identifier from NewGUIDText until SetGUID.
    std::string guid_;
    bool isPermaLink_ = false;
    bool include_ = false;
};

// Length is stored as given, with no range rule, unlike the image sizes and TTL.
class TRSSItemEnclosure {
public:
    const std::string& URL() const { return url_; }
    void SetURL(std::string value) { url_ = std::move(value); }
    int Length() const { return length_; }
    void SetLength(int value) { length_ = value; }
    const std::string& EnclosureType() const { return enclosureType_; }
    void SetEnclosureType(std::string value) { enclosureType_ = std::move(value); }
    bool Include() const { return include_; }
    void SetInclude(bool value) { include_ = value; }

private:
    std::string url_;
    int length_ = 0;
    std::string enclosureType_;
    bool include_ = false;
};

// Include starts false and is independent of the title and URL.
class TRSSItemSource {
public:
    const std::string& Title() const { return title_; }
    void SetTitle(std::string value) { title_ = std::move(value); }
    const std::string& URL() const { return url_; }
    void SetURL(std::string value) { url_ = std::move(value); }
    bool Include() const { return include_; }
    void SetInclude(bool value) { include_ = value; }

private:
    std::string title_;
    std::string url_;
    bool include_ = false;
};

// Title is stored as given; the domain follows the SetText rule, like the channel category's.
class TRSSItemCategory {
public:
    const std::string& Title() const { return title_; }
    void SetTitle(std::string value) { title_ = std::move(value); }
    const std::string& Domain() const { return domain_; }
    void SetDomain(std::string value);
    bool DomainSet() const { return domainSet_; }

private:
    std::string title_;
    std::string domain_;
    bool domainSet_ = false;
};

using TRSSItemCategories = OwnedCollection<TRSSItemCategory>;

// Title, link, description and comments follow the SetText rule with their own flags. Author,
// enclosure, GUID, source and iTunes extras are reached by reference and edited in place.
class TRSSItem {
public:
    const std::string& Title() const { return title_; }
    void SetTitle(std::string value);
    const std::string& Link() const { return link_; }
    void SetLink(std::string value);
    const std::string& Description() const { return description_; }
    void SetDescription(std::string value);
    TRSSAuthor& Author() { return author_; }
    const TRSSAuthor& Author() const { return author_; }
    TRSSItemCategories& Categories() { return categories_; }
    const TRSSItemCategories& Categories() const { return categories_; }
    const std::string& Comments() const { return comments_; }
    void SetComments(std::string value);
    TRSSItemEnclosure& Enclosure() { return enclosure_; }
    const TRSSItemEnclosure& Enclosure() const { return enclosure_; }
    TRSSItemGUID& GUID() { return guid_; }
    const TRSSItemGUID& GUID() const { return guid_; }
    // The time the item was made until a reader sets it.
    TRFC822DateTime& PubDate() { return pubDate_; }
    const TRFC822DateTime& PubDate() const { return pubDate_; }
    TRSSItemSource& Source() { return source_; }
    const TRSSItemSource& Source() const { return source_; }
    // ctText until assigned; stored without checks.
    TContentType ContentType() const { return contentType_; }
    void SetContentType(TContentType value) { contentType_ = value; }
    TiTunesItemExtra& iTunes() { return iTunes_; }
    const TiTunesItemExtra& iTunes() const { return iTunes_; }

    // True while the last different value stored was non-empty. Assigning "" to a new item leaves
    // each of these false.
    bool TitleSet() const { return titleSet_; }
    bool LinkSet() const { return linkSet_; }
    bool DescriptionSet() const { return descriptionSet_; }
    bool CommentsSet() const { return commentsSet_; }

private:
    std::string title_;
    std::string link_;
    std::string description_;
    TRSSAuthor author_;
    TRSSItemCategories categories_;
    std::string comments_;
    TRSSItemEnclosure enclosure_;
    // Constructed with a new random identifier for each item.
    TRSSItemGUID guid_;
    TRFC822DateTime pubDate_;
    TRSSItemSource source_;
    // Each new item starts as ctText.
    TContentType contentType_ = ctText;
    TiTunesItemExtra iTunes_;
    bool titleSet_ = false;
    bool linkSet_ = false;
    bool descriptionSet_ = false;
    bool commentsSet_ = false;
};

using TRSSItems = OwnedCollection<TRSSItem>;

// A fresh random identifier in the registry text form: 38 characters, braces, upper-case hex.
std::string NewGUIDText();

}  // namespace feeds
