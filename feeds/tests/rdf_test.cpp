/*
 * Tests of the RSS 1.0 (RDF) format, both reading through TNewsFeed::LoadFromFile and writing
 * through TFeedParserRDF::Generate. The reader tests load fixtures, or documents built by Rdf and
 * written to a temporary directory, and check which elements reach the model: children are matched
 * by local name and namespace, and root-level elements also count as channel fields. The writer
 * tests compare the generated text with expected strings, then read it back to check what survives
 * a round trip. Each writer test builds its own TNewsFeed.
 */
#include <gtest/gtest.h>

#include <string>

#include "feeds/feed_parser_rdf.h"
#include "feeds/news_feed.h"
#include "feeds/tests/feed_test_util.h"
#include "feeds/tests/writer_test_util.h"

namespace feeds {
namespace {

using test::Fixture;
using test::WrittenXML;

// An RSS 1.0 document with the given children of the root; the elements lie in no namespace unless
// the namespaces are declared.
std::string Rdf(const std::string& content, bool namespaces = false)
{
    // The rdf and dc prefixes are always declared. The default RSS 1.0 namespace is added only
    // when namespaces is true, so by default unprefixed elements lie in no namespace.
    return std::string("<?xml version='1.0'?>\n<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'") +
           " xmlns:dc='http://purl.org/dc/elements/1.1/'" + (namespaces ? " xmlns='http://purl.org/rss/1.0/'" : "") +
           ">" + content + "</rdf:RDF>";
}

// Load writes the text to a file and loads that file, so every read goes through the file path,
// the same as for a fixture.
class RdfReader : public ::testing::Test {
protected:
    // Each call reuses the same file name and the same feed, so a later Load replaces both.
    void Load(const std::string& xml) { feed.LoadFromFile(dir.write("feed.xml", xml)); }

    TempDir dir;
    TNewsFeed feed;
};

TEST_F(RdfReader, StandardDocument)
{
    const TDateTime before = Now();
    // The root marks the feed as RDF, but the version stays at the model's "2.0" because the
    // reader does not take a version from an RDF root.
    feed.LoadFromFile(Fixture("rss1-standard.xml"));
    EXPECT_EQ(feed.XMLType(), xtRDF);
    EXPECT_EQ(feed.Version(), "2.0");
    const TRSSChannel& ch = feed.Channel();
    EXPECT_EQ(ch.Required().Title(), "Trazo hírek");
    EXPECT_EQ(ch.Required().Link(), "http://www.trazo.hu/");
    EXPECT_EQ(ch.Required().Desc(), "A Trazo újdonságai");
    // rdf:about is not read into the model, so AboutURL stays empty.
    EXPECT_EQ(ch.AboutURL(), "");
    const TRSSImage& image = ch.Optional().Image();
    EXPECT_TRUE(image.Include());
    EXPECT_EQ(image.Required().URL(), "http://www.trazo.hu/logo.gif");
    EXPECT_EQ(image.Required().Title(), "Trazo");
    EXPECT_EQ(image.Required().Link(), "http://www.trazo.hu/");
    // Written in lower case, the text input is not the element the reader knows.
    EXPECT_FALSE(ch.Optional().TextInput().Include());

    // Document order, not the order of the items sequence.
    ASSERT_EQ(feed.Items().Count(), 2);
    const TRSSItem& first = feed.Items()[0];
    EXPECT_EQ(first.Title(), "Első");
    EXPECT_EQ(first.Description(), "Az első hír");
    // dc:date lies in another namespace than the item, so it is not the item's child by name.
    EXPECT_FALSE(first.PubDate().IsSet());
    // With no date read, the item keeps the time it was created.
    EXPECT_GE(first.PubDate().DateTime(), before);
    const TRSSItem& second = feed.Items()[1];
    EXPECT_EQ(second.Title(), "Második");  // the Dublin Core title is of another namespace too
    EXPECT_EQ(second.Link(), "http://www.trazo.hu/hirek/2");
    // The GUID is included but reads as no permalink.
    EXPECT_TRUE(second.GUID().Include());
    EXPECT_FALSE(second.GUID().IsPermaLink());
    EXPECT_EQ(second.ContentType(), ctText);
}

// With no default namespace, both dc:title and title are matched by local name, and within an item
// the first match wins. Here dc:title comes first, so it supplies the title, and the first of two
// link elements supplies the link.
TEST_F(RdfReader, WithoutNamespacesPrefixedChildrenAreFoundByLocalName)
{
    Load(
        Rdf("<item><dc:title>DC</dc:title><title>Own</title><dc:date>2006-01-02T15:04:05Z</dc:date>"
            "<guid>g</guid><link>a</link><link>b</link></item><item><title>Own</title></item>"));
    ASSERT_EQ(feed.Items().Count(), 2);
    const TRSSItem& item = feed.Items()[0];
    EXPECT_EQ(item.Title(), "DC");
    // dc:date is taken as the publication date, and its trailing "Z" becomes the zone text.
    EXPECT_EQ(item.PubDate().GetText(), "Mon, 02 Jan 2006 15:04:05 Z");
    EXPECT_FALSE(item.GUID().IsPermaLink());  // kept as made
    EXPECT_EQ(item.Link(), "a");
    EXPECT_EQ(feed.Items()[1].Title(), "Own");
}

// Elements placed directly under the root, outside <channel>, are read as channel fields in
// document order, so a later element overrides an earlier one.
TEST_F(RdfReader, RootLevelChannelElements)
{
    Load(
        Rdf("<title>Before</title><channel><title>C</title><link>L</link><description>D</description></channel>"
            "<description>After</description><language>xx-yy</language><copyright>c</copyright>"
            "<managingEditor>m</managingEditor><webMaster>w</webMaster>"
            "<pubDate>Mon, 02 Jan 2006 15:04:05 GMT</pubDate><lastBuildDate>02 Jan 06 16:00</lastBuildDate>"
            "<generator>g</generator><docs>d</docs><cloud/><ttl>15</ttl><rating>r</rating>"
            "<category domain='dom'>k</category><skipHours><hour>5</hour></skipHours><skipDays><day>Monday</day>"
            "</skipDays><textInput><title>t</title><description>d</description><name>n</name><link>l</link>"
            "</textInput>"));
    const TRSSChannel& ch = feed.Channel();
    // The channel's own title replaces the root-level "Before", and the description that follows
    // the channel replaces the channel's own.
    EXPECT_EQ(ch.Required().Title(), "C");
    EXPECT_EQ(ch.Required().Desc(), "After");
    const TRSSChannelOpt& opt = ch.Optional();
    // An unknown language code selects langX and keeps the code's text in XLang.
    EXPECT_EQ(opt.Language(), langX);
    EXPECT_EQ(opt.XLang(), "xx-yy");
    EXPECT_EQ(opt.Copyright(), "c");
    EXPECT_EQ(opt.ManagingEditor(), "m");
    EXPECT_EQ(opt.WebMaster(), "w");
    EXPECT_EQ(opt.PubDate().GetText(), "Mon, 02 Jan 2006 15:04:05 GMT");
    // A last-build date with a two-digit year and no seconds is read and printed in the full form.
    EXPECT_EQ(opt.LastBuildDate().GetText(), "Mon, 02 Jan 2006 16:00:00 GMT");
    EXPECT_EQ(opt.Generator(), "g");
    EXPECT_EQ(opt.Docs(), "d");
    // An empty <cloud/> leaves the cloud not included.
    EXPECT_FALSE(opt.Cloud().Include());
    EXPECT_EQ(opt.TTL(), 15);
    EXPECT_EQ(opt.Rating(), "r");
    ASSERT_EQ(opt.Categories().Count(), 1);
    EXPECT_EQ(opt.Categories()[0].Domain(), "dom");
    EXPECT_TRUE(opt.SkipHours().Hour(5));
    EXPECT_TRUE(opt.SkipDays().Monday());
    EXPECT_TRUE(opt.TextInput().Include());
    EXPECT_EQ(opt.TextInput().TextInputName(), "n");

    // In the second load, a known code gives its language and leaves XLang empty, and the title
    // after the channel wins again.
    Load(Rdf("<language>hu</language><channel><title>C</title></channel><title>After</title>"));
    EXPECT_EQ(feed.Channel().Optional().Language(), langHU);
    EXPECT_EQ(feed.Channel().Optional().XLang(), "");
    EXPECT_EQ(feed.Channel().Required().Title(), "After");
}

// An item with a description but no title is accepted, and prefixed elements are matched by local
// name here as well.
TEST_F(RdfReader, ItemElements)
{
    Load(
        Rdf("<item><description>only</description><author>a</author><comments>c</comments>"
            "<enclosure url='u' length='5' type='t'/><guid isPermaLink='true'>g</guid>"
            "<pubDate>Tue, 03 Jan 2006 10:00:00 GMT</pubDate><dc:date>2006-01-02T15:04:05Z</dc:date>"
            "<source url='s'>S</source><category domain='d'>one</category><x:category xmlns:x='u'>two</x:category>"
            "</item>"));
    const TRSSItem& item = feed.Items()[0];
    EXPECT_EQ(item.Title(), "");
    EXPECT_EQ(item.Description(), "only");
    EXPECT_EQ(item.Author().Name(), "a");
    EXPECT_EQ(item.Comments(), "c");
    EXPECT_EQ(item.Enclosure().Length(), 5);
    EXPECT_TRUE(item.GUID().IsPermaLink());
    // pubDate supplies the time, yet the zone from dc:date stays on the value.
    EXPECT_EQ(item.PubDate().GetText(), "Tue, 03 Jan 2006 10:00:00 Z");  // pubDate wins, dc:date's zone stays
    EXPECT_TRUE(item.Source().Include());
    EXPECT_EQ(item.Source().URL(), "s");
    ASSERT_EQ(item.Categories().Count(), 2);
    // x:category, in its own namespace, still counts as a second category.
    EXPECT_EQ(item.Categories()[1].Title(), "two");
}

// Each case loads into a fresh feed and expects the exact message, then counts the items left
// behind.
TEST_F(RdfReader, Failures)
{
    const std::string missing = "Required Field Missing. Field: ";
    const std::string nullString = "Could not convert variant of type (Null) into type (String)";
    struct Case {
        std::string content;
        std::string message;
        int items;
    };
    // The first case keeps two items: the first was read in full, the second was added before its
    // check failed, and the third was never reached. An empty element gives a Null-to-String cast
    // error instead of a missing-field error.
    const Case cases[] = {
        {"<item><title>a</title></item><item><link>l</link></item><item><title>never</title></item>",
         missing + "item -> title", 2},
        {"<item><title>a</title><description/></item>", nullString, 1},
        {"<channel><title>t</title><description></description></channel>", nullString, 0},
        {"<cloud domain='d'/>", "Could not convert variant of type (Null) into type (Integer)", 0},
        {"<image><url>u</url><link>l</link></image>", missing + "image -> title", 0},
        {"<textInput><title>t</title><name>n</name><link>l</link></textInput>", missing + "textInput -> description",
         0},
        {"<item><title>a</title><enclosure url='u' length='1'/></item>", missing + "enclosure -> type", 1},
        {"<item><title>a</title><source>s</source></item>", missing + "source -> url", 1},
        {"<item><title>a<b/></title></item>", "Element does not contain a single text node", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        TNewsFeed fresh;
        try {
            fresh.LoadFromFile(dir.write("bad.xml", Rdf(c.content)));
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(fresh.Items().Count(), c.items);
    }
}

// --- writer -----------------------------------------------------------------------------------

const std::string kRoot =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\">"
    "<!--XML Generated by NewsFeed https://www.trazo.hu/newsfeed/ at TIME-->";

// Runs the RDF generator on the feed and returns the text WrittenXML reports for it.
std::string Generate(TNewsFeed& feed)
{
    TFeedParserRDF(feed).Generate();
    return WrittenXML(feed);
}

// With nothing assigned, the placeholders are written, rdf:about is empty and the items sequence
// is an empty rdf:Seq.
TEST(RdfWriter, UntouchedModel)
{
    TNewsFeed feed;
    EXPECT_EQ(Generate(feed), kRoot +
                                  "<channel rdf:about=\"\"><title>Title Required</title><link>Link Required</link>"
                                  "<description>Description Required</description><items><rdf:Seq/></items>"
                                  "</channel></rdf:RDF>\n");
}

// Expected output for a channel that includes its image and text input, and four items.
TEST(RdfWriter, ItemsImageAndTextInput)
{
    TNewsFeed feed;
    feed.Channel().SetAboutURL("http://x/rss");
    feed.Channel().Required().SetTitle("T");
    feed.Channel().Optional().Image().SetInclude(true);
    TRSSTextInput& input = feed.Channel().Optional().TextInput();
    input.SetInclude(true);
    input.SetTitle("Search");
    input.SetDescription("Find");
    input.SetTextInputName("q");
    input.SetLink("http://x/s");
    struct Entry {
        const char* title;
        const char* link;
        const char* description;
    };
    // The second entry, whose title and description are both empty, is left out of both the
    // sequence and the item list. An item with only one of them empty writes that one as an empty
    // element.
    const Entry entries[] = {
        {"a", "http://x/1", "one"}, {"", "http://x/skipped", ""}, {"", "http://x/2", "two"}, {"c", "http://x/3", ""}};
    for (const Entry& e : entries) {
        TRSSItem& item = feed.Items().Add();
        item.SetTitle(e.title);
        item.SetLink(e.link);
        item.SetDescription(e.description);
    }
    // Item comments are not part of the RDF output, so this text never appears.
    feed.Items()[0].SetComments("not written");
    // The channel points to the image by its URL and to the text input by its link, and each
    // item's rdf:about is its link.
    EXPECT_EQ(Generate(feed),
              kRoot +
                  "<channel rdf:about=\"http://x/rss\"><title>T</title><link>Link Required</link>"
                  "<description>Description Required</description><image rdf:resource=\"URL Required\"/>"
                  "<items><rdf:Seq><rdf:li rdf:resource=\"http://x/1\"/><rdf:li rdf:resource=\"http://x/2\"/>"
                  "<rdf:li rdf:resource=\"http://x/3\"/></rdf:Seq></items><textInput rdf:resource=\"http://x/s\"/>"
                  "</channel>"
                  "<image rdf:about=\"URL Required\"><url>URL Required</url><title>Title Required</title>"
                  "<link>Link Required</link></image>"
                  "<item rdf:about=\"http://x/1\"><title>a</title><link>http://x/1</link><description>one</description>"
                  "</item>"
                  "<item rdf:about=\"http://x/2\"><title/><link>http://x/2</link><description>two</description></item>"
                  "<item rdf:about=\"http://x/3\"><title>c</title><link>http://x/3</link><description/></item>"
                  "<textInput rdf:about=\"http://x/s\"><title>Search</title><description>Find</description>"
                  "<name>q</name><link>http://x/s</link></textInput></rdf:RDF>\n");
    // Everything below the root lies in the RSS 1.0 namespace once the text is read.
    XmlDocument again;
    // The written text is parsed again to check that every element child of the root lies in the
    // RSS 1.0 namespace, which comes from the default xmlns on the root.
    again.LoadFromXML(feed.XMLFile().XML());
    for (const XmlNode& child : again.DocumentElement().ChildNodes()) {
        if (child.NodeType() != XmlNodeType::Element)
            continue;
        EXPECT_EQ(child.NamespaceURI(), sRSS10Namespace) << child.NodeName();
    }
}

TEST(RdfWriter, WrittenModelReadsBack)
{
    TNewsFeed feed;
    // The model filled by FillRSSModel is written as RDF and read back into a second feed.
    test::FillRSSModel(feed);
    feed.Channel().SetAboutURL("https://www.trazo.hu/rss");
    feed.Items()[1].SetDescription("Új bérek");
    TFeedParserRDF(feed).Generate();
    TNewsFeed back;
    test::LoadWritten(back, feed.XMLFile().XML());
    EXPECT_EQ(back.XMLType(), xtRDF);
    const TRSSChannel& ch = back.Channel();
    EXPECT_EQ(ch.Required().Title(), "Trazo hírek");
    EXPECT_EQ(ch.Required().Link(), "https://www.trazo.hu/");
    EXPECT_EQ(ch.Required().Desc(), "A Trazo újdonságai & más");
    // rdf:about is written but not read, so it does not survive the round trip.
    EXPECT_EQ(ch.AboutURL(), "");  // rdf:about is not read
    EXPECT_TRUE(ch.Optional().Image().Include());
    EXPECT_EQ(ch.Optional().Image().Required().URL(), "https://www.trazo.hu/logo.png");
    EXPECT_EQ(ch.Optional().Image().Required().Title(), "Trazo");
    EXPECT_EQ(ch.Optional().Image().Required().Link(), "https://www.trazo.hu/");
    EXPECT_FALSE(ch.Optional().Image().Optional().DescriptionSet());  // the RDF writer leaves it out
    const TRSSTextInput& input = ch.Optional().TextInput();
    EXPECT_TRUE(input.Include());
    EXPECT_EQ(input.Title(), "Keresés");
    EXPECT_EQ(input.Description(), "Keressen a hírekben");
    EXPECT_EQ(input.TextInputName(), "q");
    EXPECT_EQ(input.Link(), "https://www.trazo.hu/kereses");
    EXPECT_FALSE(ch.Optional().CopyrightSet());
    ASSERT_EQ(back.Items().Count(), 2);
    EXPECT_EQ(back.Items()[0].Title(), "Új verzió");
    EXPECT_EQ(back.Items()[0].Link(), "https://www.trazo.hu/hirek/1");
    EXPECT_EQ(back.Items()[0].Description(), "<p>Megjelent</p>");
    EXPECT_EQ(back.Items()[0].Author().Name(), "");
    EXPECT_EQ(back.Items()[1].Title(), "Bérszámfejtés");
    EXPECT_EQ(back.Items()[1].Description(), "Új bérek");

    // A model holding only placeholders round-trips as placeholders with no items.
    TNewsFeed placeholders;
    TFeedParserRDF(placeholders).Generate();
    TNewsFeed placeholdersBack;
    test::LoadWritten(placeholdersBack, placeholders.XMLFile().XML());
    EXPECT_EQ(placeholdersBack.Channel().Required().Title(), "Title Required");
    EXPECT_EQ(placeholdersBack.Items().Count(), 0);

    // An item written with an empty element cannot be read back, as any empty element.
    TNewsFeed empty;
    empty.Items().Add().SetTitle("no link");
    TFeedParserRDF(empty).Generate();
    TNewsFeed emptyBack;
    // An item with only a title is written with empty link and description elements, and reading
    // an empty element fails with a Null cast error.
    EXPECT_THROW(test::LoadWritten(emptyBack, empty.XMLFile().XML()), EVariantTypeCastError);
}

}  // namespace
}  // namespace feeds
