/*
 * Unit tests pin down the feed model's own rules without reading any feed file. They cover
 * language code lookup, content decoding, channel placeholders and defaults, the clamping setters
 * and the "set" flags they maintain, new items and their GUIDs, bounds-checked collections, the
 * iTunes keyword, summary and duration helpers, the skip-hour and skip-day readers, and the
 * abstract parser base. Each test builds its own fresh objects, so no state is shared between
 * tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>

#include "feeds/feed_parser_base.h"
#include "feeds/news_feed.h"
#include "feeds/news_feed_const.h"
#include "feeds/news_feed_types.h"

namespace feeds {
namespace {

// Each language's code reads back as that language and no other, so a written channel keeps its
// language.
TEST(LanguageFromCode, EveryLanguagesCodeNamesItAlone)
{
    // Index i must come back as enum value i, so the order of LanguageCodes has to match the order
    // of TLanguages exactly; inserting a code in one place only would break this loop.
    for (std::size_t i = 0; i < LanguageCount; ++i)
        EXPECT_EQ(LanguageFromCode(LanguageCodes[i]), static_cast<TLanguages>(i)) << LanguageCodes[i];
}

// Lookup compares the whole string and is case-sensitive: "en-US", "EN", a leading space or an
// unknown code all fall back to langX rather than to a near match.
TEST(LanguageFromCode, ExactWholeTextOnly)
{
    struct Case {
        const char* code;
        TLanguages language;
    };
    // Only the first three entries are real codes; the rest show that anything not spelled exactly
    // as in the table yields langX.
    const Case cases[] = {{"hu", langHU}, {"zh-cn", langZH_CN}, {"uk", langUK}, {"en-US", langX},
                          {"EN", langX},  {"", langX},          {" hu", langX}, {"xx-yy", langX}};
    for (const Case& c : cases)
        EXPECT_EQ(LanguageFromCode(c.code), c.language) << c.code;
}

// The first argument chooses the mode: true returns the text untouched, false decodes it as
// base64.
TEST(DecodeContent, PlainOrBase64)
{
    EXPECT_EQ(DecodeContent(true, "YWJj"), "YWJj");
    EXPECT_EQ(DecodeContent(false, "YWJj"), "abc");
    // The same encoded text with a CR/LF pair inside decodes to the same result, so line breaks in
    // the encoded text are skipped.
    EXPECT_EQ(DecodeContent(false, "YW\r\nJj"), "abc");
    // A padded input decodes to two bytes, so '=' padding is honoured rather than treated as data.
    EXPECT_EQ(DecodeContent(false, "YWI="), "ab");
    // The decoded bytes are returned raw: a multi-byte UTF-8 sequence comes out byte for byte,
    // with no conversion.
    EXPECT_EQ(DecodeContent(false, "w6lr"), "\xC3\xA9k");
    // Empty input gives empty output, with no error.
    EXPECT_EQ(DecodeContent(false, ""), "");
}

// A required text that is empty, or holds only whitespace, reads back as its placeholder.
TEST(ChannelModel, PlaceholdersForEmptyRequiredTexts)
{
    TRSSChannel channel;
    EXPECT_EQ(channel.Required().Title(), "Title Required");
    EXPECT_EQ(channel.Required().Link(), "Link Required");
    EXPECT_EQ(channel.Required().Desc(), "Description Required");
    channel.Required().SetTitle("   ");
    // TitleText also treats a whitespace-only title ("   ", or tab/CR/LF) as empty and returns the
    // placeholder.
    EXPECT_EQ(channel.Required().TitleText(), "Title Required");
    channel.Required().SetTitle("\t\r\n");
    EXPECT_EQ(channel.Required().TitleText(), "Title Required");
    channel.Required().SetTitle(" Hírek");
    // Once any other character is present the text is kept whole, including its leading space.
    EXPECT_EQ(channel.Required().TitleText(), " Hírek");
    // The image's required fields follow the same placeholder rule.
    TRSSImageReq image;
    EXPECT_EQ(image.URL(), "URL Required");
    EXPECT_EQ(image.Title(), "Title Required");
    EXPECT_EQ(image.Link(), "Link Required");
}

// A new channel starts with English, the default generator and docs texts, a TTL of 60 and no
// optional part marked as set or included.
TEST(ChannelModel, Defaults)
{
    TRSSChannel channel;
    const TRSSChannelOpt& opt = channel.Optional();
    EXPECT_EQ(opt.Language(), langEN);
    EXPECT_EQ(opt.Generator(), "NewsFeed ver 0.4 Release 1");
    // The generator holds a default text, yet its flag stays clear, so a writer can tell a default
    // apart from an assigned value.
    EXPECT_FALSE(opt.GeneratorSet());
    EXPECT_EQ(opt.Docs(), sRSSDocsURL);
    EXPECT_EQ(opt.TTL(), 60);
    EXPECT_FALSE(opt.TTLSet());
    EXPECT_FALSE(opt.CopyrightSet() || opt.ManagingEditorSet() || opt.WebMasterSet() || opt.RatingSet());
    // The cloud port starts at 0; only SetPort clamps values up to 1 (see
    // CloudPortIsNeverBelowOneOnceAssigned).
    EXPECT_EQ(opt.Cloud().Port(), 0);
    EXPECT_FALSE(opt.Cloud().Include() || opt.Image().Include() || opt.TextInput().Include());
    EXPECT_EQ(opt.PubDate().TimeZone(), "GMT");
    EXPECT_FALSE(opt.PubDate().IsSet() || opt.LastBuildDate().IsSet());
    // All 24 skip hours start cleared.
    for (int h = 0; h < 24; ++h)
        EXPECT_FALSE(opt.SkipHours().Hour(h));
    EXPECT_EQ(channel.AboutURL(), "");
}

// The TTL flag is set only when an assignment changes the stored value, and negative values are
// stored as 0.
TEST(ChannelModel, TimeToLive)
{
    struct Case {
        int assigned;
        int stored;
        bool set;
    };
    // Assigning 60 over the default 60 changes nothing, so the flag stays clear. Assigning -5
    // stores 0, which differs from 60, so the flag is set.
    const Case cases[] = {{60, 60, false}, {0, 0, true}, {-5, 0, true}, {1, 1, true}, {120, 120, true}};
    for (const Case& c : cases) {
        TRSSChannelOpt opt;
        opt.SetTTL(c.assigned);
        EXPECT_EQ(opt.TTL(), c.stored) << c.assigned;
        EXPECT_EQ(opt.TTLSet(), c.set) << c.assigned;
    }
}

// Width is capped at 144 and height at 400; negatives become 0. For example, 200 is stored as 144
// and 401 as 400.
TEST(ChannelModel, ImageLimits)
{
    struct Case {
        int width, storedWidth, height, storedHeight;
    };
    const Case cases[] = {{200, 144, 401, 400}, {-3, 0, -1, 0}, {144, 144, 400, 400}, {88, 88, 31, 31}};
    for (const Case& c : cases) {
        TRSSImageOpt image;
        image.SetWidth(c.width);
        image.SetHeight(c.height);
        EXPECT_EQ(image.Width(), c.storedWidth) << c.width;
        EXPECT_EQ(image.Height(), c.storedHeight) << c.height;
        EXPECT_TRUE(image.WidthSet() && image.HeightSet());
    }
    // On a fresh image, assigning 0 equals the stored default, so the flag stays clear.
    TRSSImageOpt fresh;
    fresh.SetWidth(0);  // the stored value: nothing changes
    EXPECT_FALSE(fresh.WidthSet());
    // 200 is clamped to 144, which differs from 0, so the flag is set. The following 144 equals
    // the stored value, yet the flag stays set: an unchanged assignment never clears it.
    fresh.SetWidth(200);
    fresh.SetWidth(144);
    EXPECT_EQ(fresh.Width(), 144);
    EXPECT_TRUE(fresh.WidthSet());
}

// After any SetPort call the stored port is at least 1: 0 and -7 both become 1, while the
// unassigned default stays 0.
TEST(ChannelModel, CloudPortIsNeverBelowOneOnceAssigned)
{
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {-7, 1}, {2, 2}, {80, 80}};
    for (const auto& [assigned, stored] : cases) {
        TRSSCloud cloud;
        cloud.SetPort(assigned);
        EXPECT_EQ(cloud.Port(), stored) << assigned;
    }
}

// The text rule: a non-empty value sets the flag, repeating it keeps the flag, and an empty value
// clears it.
TEST(ChannelModel, TextRuleKeepsThePresentFlag)
{
    TRSSChannelOpt opt;
    opt.SetCopyright("(c) Trazo");
    EXPECT_TRUE(opt.CopyrightSet());
    opt.SetCopyright("(c) Trazo");
    EXPECT_TRUE(opt.CopyrightSet());
    opt.SetCopyright("");
    EXPECT_FALSE(opt.CopyrightSet());
    opt.SetGenerator(opt.Generator());  // the default again: not set
    EXPECT_FALSE(opt.GeneratorSet());
    opt.SetGenerator("Kézzel");
    EXPECT_TRUE(opt.GeneratorSet());
    // Category domains follow the same rule, so assigning "" after "d" leaves the domain unset.
    TRSSChannelCategory category;
    category.SetDomain("d");
    category.SetDomain("");
    EXPECT_FALSE(category.DomainSet());
}

// Add creates an item with no text flags set, plain-text content, and a GUID that is generated but
// neither included nor a permalink.
TEST(ItemModel, NewItem)
{
    const TDateTime before = Now();
    TRSSItems items;
    const TRSSItem& item = items.Add();
    EXPECT_FALSE(item.TitleSet() || item.LinkSet() || item.DescriptionSet() || item.CommentsSet());
    EXPECT_EQ(item.ContentType(), ctText);
    // The GUID has the braced form 8-4-4-4-12 in uppercase hexadecimal.
    EXPECT_TRUE(std::regex_match(item.GUID().GUID(),
                                 std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
        << item.GUID().GUID();
    EXPECT_FALSE(item.GUID().IsPermaLink() || item.GUID().Include() || item.Enclosure().Include() ||
                 item.Source().Include());
    EXPECT_EQ(item.Categories().Count(), 0);
    // The publication date is filled with the creation time, bounded here by two Now() calls, and
    // has the GMT zone. It still reports IsSet false, so a writer can skip it.
    EXPECT_GE(item.PubDate().DateTime(), before);
    EXPECT_LE(item.PubDate().DateTime(), Now());
    EXPECT_EQ(item.PubDate().TimeZone(), "GMT");
    EXPECT_FALSE(item.PubDate().IsSet());
}

// A thousand items must yield a thousand distinct GUIDs, so every Add generates a new one.
TEST(ItemModel, EveryItemGetsItsOwnGUID)
{
    TRSSItems items;
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(items.Add().GUID().GUID());
    EXPECT_EQ(seen.size(), 1000u);
}

// Item titles obey the same text rule as the channel's optional texts.
TEST(ItemModel, TitleFollowsTheTextRule)
{
    TRSSItem item;
    item.SetTitle("Hír");
    EXPECT_TRUE(item.TitleSet());
    item.SetTitle("Hír");
    EXPECT_TRUE(item.TitleSet());
    item.SetTitle("");
    EXPECT_FALSE(item.TitleSet());
}

// Both GetItem and operator[] check the index and throw EListError; the message carries the
// rejected index.
TEST(ItemModel, CollectionsKeepOrderAndCheckTheIndex)
{
    TRSSItems items;
    try {
        items.GetItem(0);
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (0)");
    }
    TRSSItem& first = items.Add();
    first.SetTitle("one");
    items.Add().SetTitle("two");
    EXPECT_EQ(items.Count(), 2);
    // The address of the first item is unchanged after a second Add, so references from Add stay
    // valid as the collection grows.
    EXPECT_EQ(&items[0], &first);  // references stay valid as the collection grows
    EXPECT_EQ(items[1].Title(), "two");
    // A negative index and an index equal to Count() both throw.
    EXPECT_THROW(items[-1], EListError);
    EXPECT_THROW(items[2], EListError);
}

// SplitKeywords trims the outer whitespace and then splits on each single space. For example, "
// rock  pop " yields rock, an empty entry from the double space, and pop.
TEST(ITunesTypes, KeywordsSplitAndJoin)
{
    TiTunesKeywords keywords;
    SplitKeywords("  rock  pop ", keywords);
    ASSERT_EQ(keywords.Count(), 3);
    EXPECT_EQ(keywords[0].Value(), "rock");
    EXPECT_EQ(keywords[1].Value(), "");
    EXPECT_EQ(keywords[2].Value(), "pop");
    // Whitespace-only input adds nothing to the list.
    SplitKeywords(" \t ", keywords);
    EXPECT_EQ(keywords.Count(), 3);
    // Splitting appends to the list: the count goes from 3 to 4 rather than being reset.
    SplitKeywords("jazz", keywords);  // added after those already there
    EXPECT_EQ(keywords.Count(), 4);

    TiTunesKeywords two;
    SplitKeywords("rock pop", two);
    // JoinKeywords separates entries with one space, while JoinItemKeywords puts a space before
    // every entry. Both give "" for an empty list.
    EXPECT_EQ(JoinKeywords(two), "rock pop");
    EXPECT_EQ(JoinItemKeywords(two), " rock pop");
    TiTunesKeywords none;
    EXPECT_EQ(JoinKeywords(none), "");
    EXPECT_EQ(JoinItemKeywords(none), "");

    // The channel's keywords text goes through split and join, so a single-spaced text reads back
    // unchanged.
    TiTunesChannelExtra channel;
    channel.SetKeywordsText("news daily");
    EXPECT_EQ(channel.GetKeywordsText(), "news daily");
}

// Summaries are cut to 4000 characters, counted as UTF-8 characters rather than bytes.
TEST(ITunesTypes, SummaryKeepsItsFirst4000Characters)
{
    const std::string ascii(5000, 'a');
    std::string accented;
    for (int i = 0; i < 4001; ++i)
        accented += "\xC5\x91";  // ő, two bytes each
    TiTunesChannelExtra channel;
    TiTunesItemExtra item;
    channel.SetSummary(ascii);
    item.SetSummary(ascii);
    EXPECT_EQ(channel.Summary(), std::string(4000, 'a'));
    EXPECT_EQ(item.Summary(), std::string(4000, 'a'));
    // 4001 two-byte characters are cut to 4000 characters, which is 8000 bytes.
    item.SetSummary(accented);
    EXPECT_EQ(item.Summary(), accented.substr(0, 8000));
}

// Duration text prints the hour and minute without padding and the second padded to two digits. No
// unit is normalised, so 75 seconds prints as "0:0:75".
TEST(ITunesTypes, DurationText)
{
    struct Case {
        int h, m, s;
        const char* text;
    };
    const Case cases[] = {{1, 5, 7, "1:5:07"},    {0, 0, 45, "0:0:45"}, {0, 0, 5, "0:0:05"}, {0, 0, 75, "0:0:75"},
                          {2, 30, 15, "2:30:15"}, {0, 0, 9, "0:0:09"},  {0, 0, 10, "0:0:10"}};
    for (const Case& c : cases) {
        TiTunesDuration d;
        d.SetHour(c.h);
        d.SetMinute(c.m);
        d.SetSecond(c.s);
        EXPECT_EQ(d.Duration(), c.text);
    }
    TiTunesDuration d;
    // SetDuration parses the h:m:s form back into its three parts.
    d.SetDuration("2:30:15");
    EXPECT_EQ(d.Hour(), 2);
    EXPECT_EQ(d.Minute(), 30);
    EXPECT_EQ(d.Second(), 15);
    // The parts are assigned from left to right and are not rolled back: "45:30" has already
    // stored 45 and 30 when the missing third part throws EConvertError.
    EXPECT_THROW(d.SetDuration("45:30"), EConvertError);
    EXPECT_EQ(d.Hour(), 45);  // assigned before the failing part
    EXPECT_EQ(d.Minute(), 30);
    // A part that is not a number throws as well.
    EXPECT_THROW(d.SetDuration("x:1:2"), EConvertError);
}

// The explicit flag reads "no" by default and "yes" once set. The setter is named SetExplict, as
// it stands.
TEST(ITunesTypes, ExplicitText)
{
    TiTunesChannelExtra channel;
    EXPECT_EQ(channel.ExplicitText(), "no");
    channel.SetExplict(true);
    EXPECT_EQ(channel.ExplicitText(), "yes");
    TiTunesItemExtra item;
    item.SetExplict(true);
    EXPECT_EQ(item.ExplicitText(), "yes");
}

// Both readers ignore the child element's name and go by its text alone. For example, <h>23</h>
// marks hour 23 and <other>Friday</other> marks Friday.
TEST(SkipHoursAndDays, ExactValuesOfAnyChild)
{
    TNewsFeed feed;
    XmlDocument doc;
    doc.LoadFromXML(
        "<r><skipHours><hour>0</hour><hour>7</hour><h>23</h><hour>07</hour><hour> 5</hour><hour/>"
        "<hour>24</hour></skipHours>"
        "<skipDays><day>Sunday</day><day>monday</day><other>Friday</other><day>Friday </day></skipDays></r>");
    ReadSkipHours(doc.DocumentElement().FindChild("skipHours"), feed);
    ReadSkipDays(doc.DocumentElement().FindChild("skipDays"), feed);
    const TRSSChannelOpt& opt = feed.Channel().Optional();
    for (int h = 0; h < 24; ++h)
        EXPECT_EQ(opt.SkipHours().Hour(h), h == 0 || h == 7 || h == 23) << h;
    EXPECT_TRUE(opt.SkipDays().Sunday());
    EXPECT_TRUE(opt.SkipDays().Friday());
    // Day names are case-sensitive, so "monday" marks nothing.
    EXPECT_FALSE(opt.SkipDays().Monday());
    EXPECT_FALSE(opt.SkipDays().Saturday());

    // An hour that holds an element as well as text throws EXMLDocError instead of being skipped.
    doc.LoadFromXML("<skipHours><hour>1<b/></hour></skipHours>");
    EXPECT_THROW(ReadSkipHours(doc.DocumentElement(), feed), EXMLDocError);
}

// A new feed is RSS 2.0 with placeholder channel texts, no items and no loaded document.
TEST(NewsFeed, NewComponent)
{
    TNewsFeed feed;
    EXPECT_EQ(feed.XMLType(), xtRSS);
    EXPECT_EQ(feed.Version(), "2.0");
    EXPECT_EQ(feed.Channel().Required().Title(), "Title Required");
    EXPECT_EQ(feed.Items().Count(), 0);
    EXPECT_EQ(TNewsFeed::NewsFeedVersion(), "ver 0.4 Release 1");
    EXPECT_FALSE(feed.XMLFile().DocumentElement());
}

// The base parser's Parse and Generate both throw EAbstractError, so only derived parsers can be
// used.
TEST(ParserBase, OperationsAreAbstract)
{
    TNewsFeed feed;
    TFeedParserBase base(feed);
    try {
        base.Parse();
        FAIL() << "no error";
    } catch (const EAbstractError& e) {
        EXPECT_STREQ(e.what(), "Abstract Error");
    }
    EXPECT_THROW(base.Generate(), EAbstractError);
}

}  // namespace
}  // namespace feeds
