/*
 * Tests the podcast reader and writer. The reader tests load an RSS 2.0 document whose root
 * carries an itunes attribute and check the podcast channel and item model, including categories,
 * flags and the exact error texts. The writer tests run TFeedParseriTunes::Generate on a model
 * built in code and look for element runs in the written XML. The last test reads its own output
 * back with the podcast parser, and also shows that loading the same text the usual way treats it
 * as plain RSS and fails.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "feeds/feed_parser_itunes.h"
#include "feeds/news_feed.h"
#include "feeds/tests/feed_test_util.h"
#include "feeds/tests/writer_test_util.h"

namespace feeds {
namespace {

using test::WrittenXML;

// A podcast feed (marked by the root's itunes attribute) with the given channel children after the
// required ones.
std::string Podcast(const std::string& channelContent)
{
    // The title, link and description always come first, so the required channel fields never
    // fail. The test text follows them.
    return "<?xml version='1.0'?>\n"
           "<rss version='2.0' itunes='1' xmlns:itunes='http://www.itunes.com/dtds/podcast-1.0.dtd'>"
           "<channel><title>P</title><link>http://example.com/</link><description>D</description>" +
           channelContent + "</channel></rss>";
}

class ITunesReader : public ::testing::Test {
protected:
    void Load(const std::string& channelContent) { feed.LoadFromFile(dir.write("feed.xml", Podcast(channelContent))); }
    const TRSSItem& LoadItem(const std::string& itemContent)
    {
        Load("<item><title>t</title>" + itemContent + "</item>");
        // Checking the type on every load shows that the root's itunes attribute was seen.
        EXPECT_EQ(feed.XMLType(), xtiTunes);
        EXPECT_EQ(feed.Items().Count(), 1);
        return feed.Items()[0];
    }

    TempDir dir;
    TNewsFeed feed;
};

TEST_F(ITunesReader, ChannelElements)
{
    Load(
        "<itunes:author>Not read</itunes:author><itunes:subtitle>Sub</itunes:subtitle>"
        "<itunes:summary>Sum</itunes:summary><itunes:image>http://example.com/c.jpg</itunes:image>"
        "<itunes:owner><itunes:name>Owner</itunes:name><itunes:email>o@example.com</itunes:email></itunes:owner>"
        "<itunes:explicit>yes</itunes:explicit><itunes:block>no</itunes:block>"
        "<itunes:keywords>news daily</itunes:keywords><itunes:keywords>talk</itunes:keywords>"
        "<itunes:duration>1:00:00</itunes:duration><itunes:new-feed-url>x</itunes:new-feed-url>");
    const TiTunesChannelExtra& extra = feed.Channel().iTunes();
    EXPECT_EQ(feed.XMLType(), xtiTunes);
    // The channel's author element is present in the feed but is not read, so it stays empty.
    EXPECT_EQ(extra.Author(), "");  // the channel's author is not read
    EXPECT_EQ(extra.Subtitle(), "Sub");
    EXPECT_EQ(extra.Summary(), "Sum");
    EXPECT_EQ(extra.Image(), "http://example.com/c.jpg");
    EXPECT_EQ(extra.Owner().Name(), "Owner");
    EXPECT_EQ(extra.Owner().EmailAddress(), "o@example.com");
    EXPECT_TRUE(extra.Explict());
    EXPECT_TRUE(extra.Block());  // present is enough, whatever it says
    // Keywords from every element are joined with a space, in document order.
    EXPECT_EQ(extra.GetKeywordsText(), "news daily talk");
    EXPECT_EQ(feed.Channel().Required().Title(), "P");
}

TEST_F(ITunesReader, BlockAndExplicit)
{
    struct Case {
        const char* channel;
        bool block;
        bool explicitContent;
    };
    // Only the lowercase "yes" counts as explicit, and an empty element does not. With "yes"
    // followed by "no" the channel ends up not explicit, so the later element decides there.
    const Case cases[] = {
        {"", false, false},
        {"<itunes:block/>", true, false},
        {"<itunes:explicit>Yes</itunes:explicit>", false, false},
        {"<itunes:explicit/>", false, false},
        {"<itunes:explicit>yes</itunes:explicit><itunes:explicit>no</itunes:explicit>", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        // The same text is placed both in the channel and in one item, so one load checks both
        // readers.
        Load(std::string(c.channel) + "<item><title>t</title>" + c.channel + "</item>");
        EXPECT_EQ(feed.Channel().iTunes().Block(), c.block);
        EXPECT_EQ(feed.Channel().iTunes().Explict(), c.explicitContent);
        // In an item the first one counts.
        const bool firstExplicit = std::string(c.channel).rfind("<itunes:explicit>yes", 0) == 0;
        EXPECT_EQ(feed.Items()[0].iTunes().Block(), c.block);
        EXPECT_EQ(feed.Items()[0].iTunes().Explict(), firstExplicit);
    }
}

TEST_F(ITunesReader, ItemElements)
{
    const TRSSItem& item = LoadItem(
        "<itunes:author>Host</itunes:author><author>host@example.com</author>"
        "<itunes:subtitle>S</itunes:subtitle><itunes:summary>Long</itunes:summary>"
        "<itunes:keywords>a b</itunes:keywords><itunes:keywords>c</itunes:keywords>"
        "<itunes:duration>1:02:03</itunes:duration>");
    EXPECT_EQ(item.iTunes().Author(), "Host");
    // Found as the item's author too: it comes first and its local name matches.
    EXPECT_EQ(item.Author().Name(), "Host");
    EXPECT_EQ(item.iTunes().Subtitle(), "S");
    EXPECT_EQ(item.iTunes().Summary(), "Long");
    // Unlike the channel, the item keeps only the first keywords element.
    EXPECT_EQ(JoinKeywords(item.iTunes().KeyWords()), "a b");
    // The duration element is present but not read, so the item keeps the zero duration text.
    EXPECT_EQ(item.iTunes().Duration().Duration(), "0:0:00");  // not read

    // With the plain author first, the item's author is the e-mail text, while the podcast author
    // is still read.
    const TRSSItem& later = LoadItem("<author>host@example.com</author><itunes:author>Host</itunes:author>");
    EXPECT_EQ(later.Author().Name(), "host@example.com");
    EXPECT_EQ(later.iTunes().Author(), "Host");
}

// The podcast form names the category in the attribute text (a sub-category in one nested element);
// an element without the attribute is read by its text, which then names both.
TEST_F(ITunesReader, Categories)
{
    struct Case {
        const char* element;
        const char* category;
        const char* subCategory;
        int itemCategories;  // RSS categories of an item holding the element
    };
    const Case cases[] = {
        {"<itunes:category text='Technology'/>", "Technology", "", 0},
        {"<itunes:category text='Technology'><itunes:category text='Podcasting'/></itunes:category>", "Technology",
         "Podcasting", 0},
        {"<itunes:category text='Arts'><itunes:category text='Design'/><itunes:category text='Food'/>"
         "</itunes:category>",
         "Arts", "", 0},
        {"<itunes:category text='Arts'><itunes:category>Design</itunes:category></itunes:category>", "Arts", "", 0},
        {"<itunes:category>Comedy</itunes:category>", "Comedy", "Comedy", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        Load(std::string(c.element) + "<item><title>t</title><category>Own</category>" + c.element + "</item>");
        EXPECT_EQ(feed.Channel().iTunes().Category().Category(), c.category);
        EXPECT_EQ(feed.Channel().iTunes().Category().SubCategory(), c.subCategory);
        const TRSSItem& item = feed.Items()[0];
        EXPECT_EQ(item.iTunes().Category().Category(), c.category);
        EXPECT_EQ(item.iTunes().Category().SubCategory(), c.subCategory);
        // The plain category always comes first, so any extra category from the podcast element
        // follows it.
        ASSERT_EQ(item.Categories().Count(), 1 + c.itemCategories);
        EXPECT_EQ(item.Categories()[0].Title(), "Own");
    }
}

TEST_F(ITunesReader, Failures)
{
    const std::string nullString = "Could not convert variant of type (Null) into type (String)";
    struct Case {
        const char* channel;
        const char* message;
    };
    // Each case fails on an element whose text is empty or absent, or whose content is not a
    // single text node. An owner without e-mail, an image given only by href, and an empty text
    // attribute all fail as a null text.
    const Case cases[] = {
        {"<itunes:owner><itunes:name>N</itunes:name></itunes:owner>", nullString.c_str()},
        {"<itunes:owner><itunes:name/><itunes:email>e</itunes:email></itunes:owner>", nullString.c_str()},
        {"<itunes:image href='http://example.com/c.jpg'/>", nullString.c_str()},
        {"<itunes:keywords/>", nullString.c_str()},
        {"<itunes:category/>", nullString.c_str()},
        {"<itunes:category text=''/>", nullString.c_str()},
        {"<itunes:category><itunes:category>x</itunes:category></itunes:category>",
         "Element does not contain a single text node"},
        {"<item><title>t</title><itunes:summary/></item>", nullString.c_str()},
        {"<item><title>t</title><itunes:category/></item>", nullString.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        // Load reuses the fixture's feed, so only the exception text is compared here, not the
        // items left over.
        try {
            Load(c.channel);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), std::string(c.message));
        }
    }
}

TEST_F(ITunesReader, EmptyChannelDescriptionIsNoError)
{
    // An empty itunes attribute still marks the podcast form, and an empty channel description
    // gives the placeholder instead of an error.
    feed.LoadFromFile(dir.write("f.xml",
                                "<rss itunes='' xmlns:itunes='u'><channel><title>T</title><link>L</link><description/>"
                                "<item><title>t</title><itunes:duration>5</itunes:duration></item></channel></rss>"));
    EXPECT_EQ(feed.XMLType(), xtiTunes);
    EXPECT_EQ(feed.Channel().Required().Desc(), "Description Required");
    EXPECT_EQ(feed.Items().Count(), 1);
}

// --- writer -----------------------------------------------------------------------------------

std::string Generate(TNewsFeed& feed)
{
    // Generate fills the feed's XML document, and WrittenXML turns it into the text the tests
    // search.
    TFeedParseriTunes(feed).Generate();
    return WrittenXML(feed);
}

TEST(ITunesWriter, UntouchedModelGivesTheRssDocumentWithEmptyPodcastElements)
{
    TNewsFeed feed;
    // An untouched model writes every podcast channel element, even empty ones. Explicit is
    // written as "no" and the category with an empty text attribute. Block is left out while
    // false.
    EXPECT_EQ(Generate(feed),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/DTDs/Podcast-1.0.dtd\">"
              "<!--XML Generated by NewsFeed https://www.trazo.hu/newsfeed/ at TIME-->"
              "<!--RSS 2.0 is licenced under the Creative Commons Attribution/Share Alike license.-->"
              "<!--https://creativecommons.org/licenses/by-sa/1.0/-->"
              "<channel><title>Title Required</title><link>Link Required</link>"
              "<description>Description Required</description><language>en</language>"
              "<docs>https://cyber.harvard.edu/rss/rss.html</docs>"
              "<itunes:author/><itunes:subtitle/><itunes:summary/>"
              "<itunes:owner><itunes:name/><itunes:email/></itunes:owner><itunes:image/>"
              "<itunes:category text=\"\"/><itunes:explicit>no</itunes:explicit><itunes:keywords/>"
              "</channel></rss>\n");
}

TEST(ITunesWriter, PodcastElementsInTheirPlaces)
{
    TNewsFeed feed;
    feed.Channel().Optional().SetRating("r");
    TiTunesChannelExtra& channel = feed.Channel().iTunes();
    channel.SetAuthor("A");
    channel.SetSubtitle("S");
    channel.SetSummary("Sum");
    channel.Owner().SetName("N");
    channel.Owner().SetEmailAddress("e@x");
    channel.SetImage("http://x/c.jpg");
    channel.Category().SetCategory("Technology");
    channel.Category().SetSubCategory("Podcasting");
    channel.SetBlock(true);
    channel.SetExplict(true);
    channel.SetKeywordsText("news daily");
    TRSSItem& item = feed.Items().Add();
    item.SetTitle("t");
    item.Source().SetInclude(true);
    item.Source().SetURL("u");
    item.iTunes().SetAuthor("IA");
    item.iTunes().SetSubtitle("IS");
    item.iTunes().SetSummary("ISum");
    item.iTunes().Category().SetCategory("Arts");
    item.iTunes().Duration().SetHour(1);
    item.iTunes().Duration().SetMinute(5);
    item.iTunes().Duration().SetSecond(7);
    item.iTunes().SetKeywordsText("news daily");
    item.iTunes().SetBlock(true);
    const std::string xml = Generate(feed);
    // The channel's podcast elements follow the last RSS element (rating here) and precede the
    // first item. Block is written as an empty element before explicit.
    EXPECT_NE(xml.find("<rating>r</rating><itunes:author>A</itunes:author><itunes:subtitle>S</itunes:subtitle>"
                       "<itunes:summary>Sum</itunes:summary><itunes:owner><itunes:name>N</itunes:name>"
                       "<itunes:email>e@x</itunes:email></itunes:owner><itunes:image>http://x/c.jpg</itunes:image>"
                       "<itunes:category text=\"Technology\"><itunes:category text=\"Podcasting\"/></itunes:category>"
                       "<itunes:block/><itunes:explicit>yes</itunes:explicit>"
                       "<itunes:keywords>news daily</itunes:keywords><item>"),
              std::string::npos)
        << xml;
    // The item's podcast elements follow its source element. An item that never set explicit still
    // writes "no".
    EXPECT_NE(xml.find("<source url=\"u\"/><itunes:author>IA</itunes:author><itunes:subtitle>IS</itunes:subtitle>"
                       "<itunes:summary>ISum</itunes:summary><itunes:category text=\"Arts\"/>"
                       "<itunes:duration>1:5:07</itunes:duration><itunes:keywords> news daily</itunes:keywords>"
                       "<itunes:block/><itunes:explicit>no</itunes:explicit></item>"),
              std::string::npos)
        << xml;
}

TEST(ITunesWriter, Durations)
{
    struct Case {
        int hour, minute, second;
        const char* text;
    };
    // Only the seconds are padded to two digits; hours and minutes are written as plain numbers,
    // as 1:5:07 above shows.
    const Case cases[] = {{0, 0, 0, "0:0:00"}, {2, 30, 15, "2:30:15"}, {0, 0, 9, "0:0:09"}, {0, 0, 10, "0:0:10"}};
    for (const Case& c : cases) {
        TNewsFeed feed;
        TRSSItem& item = feed.Items().Add();
        item.SetDescription("d");
        item.iTunes().Duration().SetHour(c.hour);
        item.iTunes().Duration().SetMinute(c.minute);
        item.iTunes().Duration().SetSecond(c.second);
        EXPECT_NE(Generate(feed).find(std::string("<itunes:duration>") + c.text + "</itunes:duration>"),
                  std::string::npos)
            << c.text;
    }
}

TEST(ITunesWriter, SkippedItemTakesItsPodcastElementsAlong)
{
    TNewsFeed feed;
    // An item with only a link has neither title nor description, so the writer leaves it out.
    TRSSItem& item = feed.Items().Add();
    item.SetLink("l");
    item.iTunes().SetAuthor("IA");
    const std::string xml = Generate(feed);
    EXPECT_EQ(xml.find("<item"), std::string::npos);
    // Leaving the item out also drops its podcast author and duration.
    EXPECT_EQ(xml.find("IA"), std::string::npos);
    EXPECT_EQ(xml.find("<itunes:duration"), std::string::npos);
}

TEST(ITunesWriter, LongSummaryIsWrittenAsTheModelKeepsIt)
{
    TNewsFeed feed;
    feed.Channel().iTunes().SetSummary(std::string(5000, 'x'));
    // The search is for 4000 characters followed by the closing tag, which also matches the end of
    // a longer text.
    EXPECT_NE(Generate(feed).find("<itunes:summary>" + std::string(4000, 'x') + "</itunes:summary>"),
              std::string::npos);
}

TEST(ITunesWriter, WrittenModelReadsBack)
{
    TNewsFeed feed;
    // FillRSSModel supplies the plain RSS part, and ExpectRSSModelBack checks it after the round
    // trip; both are shared with the RSS writer tests.
    test::FillRSSModel(feed);
    TiTunesChannelExtra& channel = feed.Channel().iTunes();
    channel.SetAuthor("Not read back");
    channel.SetSubtitle("Hetente");
    channel.SetSummary("A Trazo hírei hangban");
    channel.Owner().SetName("Trazo");
    channel.Owner().SetEmailAddress("info@trazo.hu");
    channel.SetImage("https://www.trazo.hu/cover.jpg");
    channel.Category().SetCategory("Business");
    channel.Category().SetSubCategory("Accounting");
    channel.SetBlock(true);
    channel.SetExplict(true);
    channel.SetKeywordsText("adó bér");
    // Two items with different categories and opposite flags show that each item's values come
    // back on their own.
    for (int i = 0; i < 2; ++i) {
        TiTunesItemExtra& extra = feed.Items()[i].iTunes();
        extra.SetAuthor("Szerkesztő");
        extra.SetSubtitle("Rész " + std::to_string(i));
        extra.SetSummary("Összefoglaló");
        extra.Category().SetCategory(i == 0 ? "Business" : "News");
        extra.SetKeywordsText("adó");
        extra.SetExplict(i == 1);
        extra.SetBlock(i == 0);
    }
    TFeedParseriTunes(feed).Generate();
    const std::string xml = feed.XMLFile().XML();

    // Our document only declares the prefix, so the component itself takes it for plain RSS (and the
    // RSS reader stops at the items' podcast categories, which have no text); the podcast reader is
    // run on it here.
    TNewsFeed back;
    // Parse is called directly on the loaded XML, without the type detection that LoadFromFile
    // would run.
    back.XMLFile().LoadFromXML(xml);
    TFeedParseriTunes(back).Parse();
    test::ExpectRSSModelBack(back);
    const TiTunesChannelExtra& readChannel = back.Channel().iTunes();
    // The channel author was written but is not read back, matching the reader tests.
    EXPECT_EQ(readChannel.Author(), "");
    EXPECT_EQ(readChannel.Subtitle(), "Hetente");
    EXPECT_EQ(readChannel.Summary(), "A Trazo hírei hangban");
    EXPECT_EQ(readChannel.Owner().Name(), "Trazo");
    EXPECT_EQ(readChannel.Owner().EmailAddress(), "info@trazo.hu");
    EXPECT_EQ(readChannel.Image(), "https://www.trazo.hu/cover.jpg");
    EXPECT_EQ(readChannel.Category().Category(), "Business");
    EXPECT_EQ(readChannel.Category().SubCategory(), "Accounting");
    EXPECT_TRUE(readChannel.Block());
    EXPECT_TRUE(readChannel.Explict());
    EXPECT_EQ(readChannel.GetKeywordsText(), "adó bér");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TiTunesItemExtra& extra = back.Items()[i].iTunes();
        EXPECT_EQ(extra.Author(), "Szerkesztő");
        EXPECT_EQ(extra.Subtitle(), "Rész " + std::to_string(i));
        EXPECT_EQ(extra.Summary(), "Összefoglaló");
        EXPECT_EQ(extra.Category().Category(), i == 0 ? "Business" : "News");
        // Only the category is set on items, so no sub-category comes back.
        EXPECT_EQ(extra.Category().SubCategory(), "");
        EXPECT_EQ(JoinKeywords(extra.KeyWords()), "adó");
        EXPECT_EQ(extra.Explict(), i == 1);
        EXPECT_EQ(extra.Block(), i == 0);
    }

    TNewsFeed asComponent;
    // Loaded the usual way, the same text is taken as plain RSS, and the RSS reader stops with a
    // type-cast error at the items' categories.
    EXPECT_THROW(test::LoadWritten(asComponent, xml), EVariantTypeCastError);
    EXPECT_EQ(asComponent.XMLType(), xtRSS);
}

}  // namespace
}  // namespace feeds
