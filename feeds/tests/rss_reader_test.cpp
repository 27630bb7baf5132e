/*
 * Tests of the RSS 2.0 reader behind TNewsFeed::LoadFromFile. They cover choosing the format from
 * the root element, how a failed or successful load treats the model, and how each channel and
 * item element becomes a model value. Documents come from fixtures, or from Rss, which writes a
 * complete channel into a temporary file. Together the tests fix the load order: the file is
 * parsed first, then the model is emptied, then the root is judged, and finally the children are
 * read one by one with no rollback. The parse callback runs only after a load succeeds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "feeds/news_feed.h"
#include "feeds/tests/feed_test_util.h"

namespace feeds {
namespace {

using test::Fixture;

// An RSS 2.0 document whose channel holds the required elements and then the given text.
std::string Rss(const std::string& channelContent, const std::string& rootAttributes = " version=\"2.0\"")
{
    // The channel always opens with a title, a link and a description, so only the given content
    // can make a load fail. Passing "" as rootAttributes gives a root with no version attribute.
    return "<?xml version=\"1.0\"?>\n<rss" + rootAttributes +
           ">\n<channel>\n<title>T</title>\n<link>http://example.com/</link>\n<description>D</description>\n" +
           channelContent + "\n</channel>\n</rss>\n";
}

// Each test gets a fresh temporary directory and feed. Load always writes to the same file, so
// each call replaces the previous document.
class RssReader : public ::testing::Test {
protected:
    void Load(const std::string& xml) { feed.LoadFromFile(dir.write("feed.xml", xml)); }
    // Loads an item alone and returns it.
    const TRSSItem& LoadItem(const std::string& itemContent)
    {
        Load(Rss("<item>" + itemContent + "</item>"));
        EXPECT_EQ(feed.Items().Count(), 1);
        return feed.Items()[0];
    }
    // For formats whose reader is checked elsewhere: only the format choice matters here.
    void LoadForFormatOnly(const std::string& path)
    {
        try {
            feed.LoadFromFile(path);
        } catch (const ENewsFeedException&) {
        }
    }

    TempDir dir;
    TNewsFeed feed;
};

// --- format detection -------------------------------------------------------------------------

TEST_F(RssReader, RootInCapitalsIsRssAndKeepsItsVersion)
{
    // A root named in capitals is still RSS, and its version attribute is taken as it stands.
    feed.LoadFromFile(Fixture("rss091-caps.xml"));
    EXPECT_EQ(feed.XMLType(), xtRSS);
    EXPECT_EQ(feed.Version(), "0.91");
    EXPECT_EQ(feed.Channel().Required().Title(), "Old feed");
    EXPECT_EQ(feed.Channel().Required().Desc(), "Caf\xC3\xA9 news");
    EXPECT_EQ(feed.Channel().Optional().Language(), langEN_US);
    EXPECT_EQ(feed.Channel().Optional().XLang(), "");
    ASSERT_EQ(feed.Items().Count(), 1);
    EXPECT_EQ(feed.Items()[0].Title(), "First");
}

TEST_F(RssReader, ItunesAttributeMakesAPodcastButTheNamespaceDeclarationDoesNot)
{
    // An itunes attribute on the root selects the iTunes format.
    LoadForFormatOnly(Fixture("podcast-attribute.xml"));
    EXPECT_EQ(feed.XMLType(), xtiTunes);

    // Declaring the itunes namespace alone leaves the feed plain RSS.
    feed.LoadFromFile(Fixture("podcast-xmlns.xml"));
    EXPECT_EQ(feed.XMLType(), xtRSS);
    ASSERT_EQ(feed.Items().Count(), 1);
    const TRSSItem& item = feed.Items()[0];
    // The RSS reader takes itunes:author for author, since it comes first and its local name matches.
    EXPECT_EQ(item.Author().Name(), "Host");
    ASSERT_EQ(item.Categories().Count(), 1);
    EXPECT_EQ(item.Categories()[0].Title(), "Technology");
    EXPECT_EQ(item.iTunes().Author(), "");
    // itunes:category is also taken as an ordinary category, and the item's iTunes part stays
    // empty.
    EXPECT_EQ(item.Enclosure().Length(), 1000);
}

// Each case reloads into a fresh feed and checks the type, the version and that the channel was
// still read.
TEST_F(RssReader, RootAttributesCountOnlyWithoutANamespace)
{
    // The root's itunes and version attributes are looked up by their plain names, in no namespace.
    struct Case {
        const char* what;
        std::string rootAttributes;
        TXMLType type;
        const char* version;
    } cases[] = {
        {"plain itunes and version", " itunes='' version='0.92'", xtiTunes, "0.92"},
        {"itunes of another namespace", " xmlns:x='u' x:itunes='1' version='0.92'", xtRSS, "0.92"},
        {"only the itunes prefix declared", " xmlns:itunes='u'", xtRSS, "2.0"},
        {"version of another namespace", " xmlns:x='u' x:version='9'", xtRSS, "2.0"},
        {"the plain version after another namespace's", " xmlns:x='u' x:version='9' version='0.91'", xtRSS, "0.91"},
        {"an attribute in the itunes namespace", " xmlns:itunes='u' itunes:itunes='1'", xtRSS, "2.0"},
    };
    // Only attributes with no namespace count. A prefixed itunes or version attribute is ignored,
    // and the plain version is found even when a prefixed one comes first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TNewsFeed fresh;
        fresh.LoadFromFile(dir.write("root.xml", Rss("", c.rootAttributes)));
        EXPECT_EQ(fresh.XMLType(), c.type);
        EXPECT_EQ(fresh.Version(), c.version);
        EXPECT_EQ(fresh.Channel().Required().Title(), "T");
    }
}

// A root without a version attribute leaves Version as it was, and RDF roots never set it. A
// version therefore carries over from one load to the next, as with "0.91" here.
TEST_F(RssReader, VersionStaysWhenTheRootHasNone)
{
    Load(Rss("", ""));
    EXPECT_EQ(feed.Version(), "2.0");
    LoadForFormatOnly(Fixture("rss1.xml"));
    EXPECT_EQ(feed.XMLType(), xtRDF);
    EXPECT_EQ(feed.Version(), "2.0");

    feed.LoadFromFile(Fixture("rss091-caps.xml"));
    LoadForFormatOnly(Fixture("rss1.xml"));
    EXPECT_EQ(feed.XMLType(), xtRDF);
    EXPECT_EQ(feed.Version(), "0.91");
    Load(Rss("", ""));
    EXPECT_EQ(feed.Version(), "0.91");
}

// A feed root, in any letter case, selects Atom, whose reader takes the version.
TEST_F(RssReader, FeedRootInAnyCaseIsAtom)
{
    LoadForFormatOnly(Fixture("atom03.xml"));
    EXPECT_EQ(feed.XMLType(), xtAtom);
    EXPECT_EQ(feed.Version(), "0.3");
}

// An unknown root throws ENewsFeedException whose message ends with the root's qualified name. The
// message text is spelled as it stands.
TEST_F(RssReader, UnknownRootNamesItself)
{
    Load(Rss("<item><title>kept?</title></item>"));
    // The type is set to RDF beforehand to show that a rejected root leaves XMLType unchanged.
    feed.SetXMLType(xtRDF);
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {{Fixture("page.html"), "unkown format: html"},
                          {dir.write("x.xml", "<Atom:Feed xmlns:Atom='u'/>"), "unkown format: Atom:Feed"},
                          {dir.write("y.xml", "<RDF/>"), "unkown format: RDF"}};
    for (const Case& c : cases) {
        try {
            feed.LoadFromFile(c.path);
            FAIL() << "no error";
        } catch (const ENewsFeedException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(feed.XMLType(), xtRDF);
        // The items are gone even so, because the model is emptied before the root is judged.
        EXPECT_EQ(feed.Items().Count(), 0);  // the model was emptied before the root was judged
    }
}

// A document that fails to parse throws EDOMParseError before the model is touched, so the
// previous content stays.
TEST_F(RssReader, MalformedFileLeavesTheModelAsItWas)
{
    Load(Rss("<item><title>kept</title></item>"));
    EXPECT_THROW(Load("<rss><channel>"), EDOMParseError);
    EXPECT_EQ(feed.Channel().Required().Title(), "T");
    ASSERT_EQ(feed.Items().Count(), 1);
    EXPECT_EQ(feed.Items()[0].Title(), "kept");
}

// ResetDocument drops only the loaded XML document; the model read from it stays.
TEST_F(RssReader, ResetDocumentReplacesOnlyTheDocument)
{
    Load(Rss("<item><title>a</title></item>"));
    ASSERT_TRUE(feed.XMLFile().DocumentElement());
    feed.ResetDocument();
    EXPECT_FALSE(feed.XMLFile().DocumentElement());
    EXPECT_EQ(feed.Items().Count(), 1);
    EXPECT_EQ(feed.Channel().Required().Title(), "T");
}

// The OnParseXML callback runs once for each successful load and does not run when reading fails.
// Here an empty <item/> fails for lack of a title.
TEST_F(RssReader, OnParseXMLFiresAfterASuccessfulParseOnly)
{
    int fired = 0;
    feed.OnParseXML = [&fired](TNewsFeed&) { ++fired; };
    Load(Rss(""));
    EXPECT_EQ(fired, 1);
    EXPECT_THROW(Load(Rss("<item/>")), ENewsFeedException);
    EXPECT_EQ(fired, 1);
}

// --- the whole of a feed ----------------------------------------------------------------------

TEST_F(RssReader, ReadsEveryElementOfAFullFeed)
{
    // Reads a fixture that uses every channel and item element and checks each value in turn.
    feed.LoadFromFile(Fixture("rss2-full.xml"));
    const TRSSChannel& ch = feed.Channel();
    const TRSSChannelOpt& opt = ch.Optional();
    EXPECT_EQ(ch.Required().Title(), "Trazo hírek");
    EXPECT_EQ(ch.Required().Link(), "https://www.trazo.hu/");
    EXPECT_EQ(ch.Required().Desc(), "A Trazo újdonságai");
    EXPECT_EQ(opt.Language(), langHU);
    EXPECT_EQ(opt.XLang(), "");
    EXPECT_EQ(opt.Copyright(), "© Trazo");
    EXPECT_EQ(opt.ManagingEditor(), "szerk@trazo.hu");
    EXPECT_EQ(opt.WebMaster(), "web@trazo.hu");
    // The date text is printed back with the zone it was written with; the zone is neither
    // converted nor applied to the time.
    EXPECT_EQ(opt.PubDate().GetText(), "Mon, 02 Jan 2006 15:04:05 GMT");  // zone not applied nor taken
    EXPECT_EQ(opt.LastBuildDate().GetText(), "Tue, 03 Jan 2006 08:00:00 GMT");
    ASSERT_EQ(opt.Categories().Count(), 2);
    EXPECT_EQ(opt.Categories()[0].Category(), "Könyvelés");
    EXPECT_EQ(opt.Categories()[0].Domain(), "https://www.trazo.hu/kat");
    // A category without a domain attribute leaves DomainSet false.
    EXPECT_FALSE(opt.Categories()[1].DomainSet());
    EXPECT_EQ(opt.Generator(), "Kézzel");
    // A generator read from the file sets its flag, unlike the default.
    EXPECT_TRUE(opt.GeneratorSet());
    EXPECT_TRUE(opt.Cloud().Include());
    EXPECT_EQ(opt.Cloud().Domain(), "rpc.trazo.hu");
    EXPECT_EQ(opt.Cloud().Port(), 80);
    EXPECT_EQ(opt.Cloud().Path(), "/RPC2");
    EXPECT_EQ(opt.Cloud().RegisterProcedure(), "ping");
    EXPECT_EQ(opt.Cloud().Protocol(), "xml-rpc");
    EXPECT_EQ(opt.TTL(), 30);
    EXPECT_TRUE(opt.Image().Include());
    EXPECT_EQ(opt.Image().Required().URL(), "https://www.trazo.hu/logo.png");
    EXPECT_EQ(opt.Image().Optional().Description(), "Logó");
    EXPECT_EQ(opt.Image().Optional().Width(), 144);
    EXPECT_EQ(opt.Image().Optional().Height(), 40);
    EXPECT_EQ(opt.Rating(), "(PICS-1.1)");
    EXPECT_TRUE(opt.TextInput().Include());
    EXPECT_EQ(opt.TextInput().TextInputName(), "q");
    EXPECT_EQ(opt.TextInput().Link(), "https://www.trazo.hu/kereses");
    EXPECT_TRUE(opt.SkipHours().Hour(0) && opt.SkipHours().Hour(7) && opt.SkipHours().Hour(23));
    EXPECT_FALSE(opt.SkipHours().Hour(8));
    EXPECT_TRUE(opt.SkipDays().Saturday() && opt.SkipDays().Sunday() && !opt.SkipDays().Monday());

    ASSERT_EQ(feed.Items().Count(), 2);
    const TRSSItem& first = feed.Items()[0];
    EXPECT_EQ(first.Title(), "Új verzió");
    EXPECT_EQ(first.Description(), "<p>Megjelent a <b>2006</b>-os verzió.</p>");
    EXPECT_EQ(first.Author().Name(), "szerk@trazo.hu (Szerkesztő)");
    ASSERT_EQ(first.Categories().Count(), 2);
    EXPECT_EQ(first.Categories()[0].Domain(), "tema");
    EXPECT_EQ(first.Comments(), "https://www.trazo.hu/hirek/1#hozzaszolasok");
    EXPECT_TRUE(first.Enclosure().Include());
    EXPECT_EQ(first.Enclosure().URL(), "https://www.trazo.hu/trazo2006.zip");
    EXPECT_EQ(first.Enclosure().Length(), 123456);
    EXPECT_EQ(first.Enclosure().EnclosureType(), "application/zip");
    EXPECT_TRUE(first.GUID().Include());
    EXPECT_EQ(first.GUID().GUID(), "trazo-2006-1");
    EXPECT_FALSE(first.GUID().IsPermaLink());
    EXPECT_EQ(first.PubDate().GetText(), "Wed, 04 Jan 2006 10:30:00 GMT");
    EXPECT_TRUE(first.Source().Include());
    EXPECT_EQ(first.Source().Title(), "Trazo hírek");
    EXPECT_EQ(first.Source().URL(), "https://www.trazo.hu/rss");
    EXPECT_EQ(first.ContentType(), ctText);

    const TRSSItem& second = feed.Items()[1];
    EXPECT_EQ(second.Description(), "Új <i>járulékok</i>");
    // A date given only as dc:date keeps "Z" as its zone text.
    EXPECT_EQ(second.PubDate().GetText(), "Thu, 05 Jan 2006 09:15:00 Z");
    // An item without a guid element keeps its generated GUID, not included.
    EXPECT_FALSE(second.GUID().Include());
}

// --- failures ---------------------------------------------------------------------------------

TEST_F(RssReader, FailuresAndTheirMessages)
{
    const std::string feedMissing = "Required Field Missing. Field: ";
    const std::string nullString = "Could not convert variant of type (Null) into type (String)";
    const std::string nullInteger = "Could not convert variant of type (Null) into type (Integer)";
    const std::string noNumber = "Could not convert variant of type (String) into type (Integer)";
    const std::string notText = "Element does not contain a single text node";
    enum Kind { Feed, Value, Doc };
    struct Case {
        std::string what;
        std::string xml;
        Kind kind;
        std::string message;
        int items;  // items in the model afterwards
    };
    // A root without a channel reports the missing title, because the title is checked first. An
    // item fails only when it has neither a title nor a description, and the items read before it
    // stay in the model.
    const Case cases[] = {
        {"channel without link", "<rss><channel><title>T</title><description>D</description></channel></rss>", Feed,
         feedMissing + "link", 0},
        {"channel without description", "<rss><channel><title>T</title><link>L</link></channel></rss>", Feed,
         feedMissing + "description", 0},
        {"root without channel", "<rss><title>T</title></rss>", Feed, feedMissing + "title", 0},
        {"item without title and description",
         Rss("<item><title>one</title></item><item><link>x</link></item><item><title>never</title></item>"), Feed,
         feedMissing + "item -> title", 2},
        {"enclosure without url", Rss("<item><title>t</title><enclosure length='1' type='a'/></item>"), Feed,
         feedMissing + "enclosure -> url", 1},
        {"enclosure without length", Rss("<item><title>t</title><enclosure url='u' type='a'/></item>"), Feed,
         feedMissing + "enclosure -> length", 1},
        {"enclosure without type", Rss("<item><title>t</title><enclosure url='u' length='1'/></item>"), Feed,
         feedMissing + "enclosure -> type", 1},
        {"enclosure length no number", Rss("<item><title>t</title><enclosure url='u' length='big' type='a'/></item>"),
         Value, noNumber, 1},
        {"enclosure empty url", Rss("<item><title>t</title><enclosure url='' length='1' type='a'/></item>"), Value,
         nullString, 1},
        {"source without url", Rss("<item><title>t</title><source>S</source></item>"), Feed,
         feedMissing + "source -> url", 1},
        {"image without link", Rss("<image><url>u</url><title>t</title></image>"), Feed, feedMissing + "image -> link",
         0},
        {"image without url", Rss("<image><title>t</title><link>l</link></image>"), Feed, feedMissing + "image -> url",
         0},
        {"text input without name",
         Rss("<textInput><title>t</title><description>d</description><link>l</link></textInput>"), Feed,
         feedMissing + "textInput -> name", 0},
        {"cloud with only a domain", Rss("<cloud domain='d'/>"), Value, nullInteger, 0},
        // A namespace declaration is an attribute to the question whether the cloud has any.
        {"cloud with only a namespace declaration", Rss("<cloud xmlns:y='u'/>"), Value, nullString, 0},
        {"cloud with an empty protocol",
         Rss("<cloud domain='d' port='80' path='/' registerProcedure='p' protocol=''/>"), Value, nullString, 0},
        {"empty item description", Rss("<item><title>t</title><description></description></item>"), Value, nullString,
         1},
        {"empty item CDATA description", Rss("<item><title>t</title><description><![CDATA[]]></description></item>"),
         Value, nullString, 1},
        {"itunes:category in its usual form",
         Rss("<item><title>t</title><itunes:category text='Tech'/></item>", " xmlns:itunes='u'"), Value, nullString, 1},
        {"empty channel title", "<rss><channel><title/><link>l</link><description>d</description></channel></rss>",
         Value, nullString, 0},
        {"channel title with markup",
         "<rss><channel><title>a<b>b</b></title><link>l</link><description>d</description></channel></rss>", Doc,
         notText, 0},
        {"channel description with markup",
         "<rss><channel><title>t</title><link>l</link><description><p>d</p></description></channel></rss>", Doc,
         notText, 0},
        {"ttl no number", Rss("<ttl>sixty</ttl>"), Value, noNumber, 0},
        {"item title with markup", Rss("<item><title><b>x</b></title></item>"), Doc, notText, 1},
        {"category with an empty domain", Rss("<category domain=''>c</category>"), Value, nullString, 0},
    };
    // Each case uses a fresh feed and checks both the message and how many items were left in the
    // model.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TNewsFeed fresh;
        try {
            fresh.LoadFromFile(dir.write("bad.xml", c.xml));
            ADD_FAILURE() << "no error";
        } catch (const ENewsFeedException& e) {
            EXPECT_EQ(c.kind, Feed);
            EXPECT_EQ(e.what(), c.message);
        } catch (const EVariantTypeCastError& e) {
            EXPECT_EQ(c.kind, Value);
            EXPECT_EQ(e.what(), c.message);
        } catch (const EXMLDocError& e) {
            EXPECT_EQ(c.kind, Doc);
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(fresh.Items().Count(), c.items);
    }
}

TEST_F(RssReader, WhatWasReadBeforeAFailureStays)
{
    EXPECT_THROW(Load(Rss("<ttl>5</ttl><item><title>a</title></item><item/><copyright>never</copyright>")),
                 ENewsFeedException);
    EXPECT_EQ(feed.Channel().Required().Title(), "T");
    EXPECT_EQ(feed.Channel().Optional().TTL(), 5);
    EXPECT_FALSE(feed.Channel().Optional().CopyrightSet());
    ASSERT_EQ(feed.Items().Count(), 2);
    EXPECT_EQ(feed.Items()[0].Title(), "a");
    EXPECT_FALSE(feed.Items()[1].TitleSet());
}

// --- values -----------------------------------------------------------------------------------

TEST_F(RssReader, ItemDescriptionPrecedence)
{
    struct Case {
        const char* item;
        const char* description;
    };
    const Case cases[] = {
        {"<content>c</content><content:encoded>e</content:encoded><description>d</description>", "d"},
        {"<description>d</description><content:encoded>e</content:encoded><content>c</content>", "d"},
        {"<content>c</content><content:encoded>e</content:encoded>", "e"},
        {"<content>c</content>", "c"},
        {"<content:encoded>\n  <![CDATA[<p>html</p>]]>\n</content:encoded>", "<p>html</p>"},
        {"<description><!--a comment--></description>", "a comment"},
        // The first child's value only: an inline element gives its own text.
        {"<description><b>bold</b> and more</description>", "bold"},
        {"<description>a &amp; b</description>", "a & b"},
    };
    // The value is that of the first child: a CDATA section after whitespace gives its text, a
    // comment gives its own text, and an inline element gives only its own text. Entities are
    // decoded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TNewsFeed fresh;
        fresh.LoadFromFile(dir.write("f.xml", Rss(std::string("<item><title>t</title>") + c.item + "</item>",
                                                  " xmlns:content='http://purl.org/rss/1.0/modules/content/'")));
        EXPECT_EQ(fresh.Items()[0].Description(), c.description);
    }
}

// An empty channel description is not an error; the placeholder stays, unlike an empty item
// description.
TEST_F(RssReader, EmptyChannelDescriptionIsNoError)
{
    Load("<rss><channel><title>T</title><link>L</link><description/></channel></rss>");
    EXPECT_EQ(feed.Channel().Required().Desc(), "Description Required");
}

// An item with only a description keeps an empty title with its flag clear.
TEST_F(RssReader, ItemWithDescriptionOnly)
{
    const TRSSItem& item = LoadItem("<description>only</description>");
    EXPECT_EQ(item.Title(), "");
    EXPECT_FALSE(item.TitleSet());
    EXPECT_EQ(item.Description(), "only");
}

// isPermaLink is true when the attribute is absent or exactly "true"; any other text, including
// "True" and "", gives false.
TEST_F(RssReader, GuidPermaLink)
{
    struct Case {
        const char* guid;
        bool permaLink;
    };
    const Case cases[] = {{"<guid>g</guid>", true},
                          {"<guid isPermaLink='true'>g</guid>", true},
                          {"<guid isPermaLink='True'>g</guid>", false},
                          {"<guid isPermaLink='false'>g</guid>", false},
                          {"<guid isPermaLink=''>g</guid>", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guid);
        const TRSSItem& item = LoadItem(std::string("<title>t</title>") + c.guid);
        EXPECT_TRUE(item.GUID().Include());
        EXPECT_EQ(item.GUID().GUID(), "g");
        EXPECT_EQ(item.GUID().IsPermaLink(), c.permaLink);
    }
    const TRSSItem& without = LoadItem("<title>t</title>");
    EXPECT_FALSE(without.GUID().Include());
    // Without a guid element the generated GUID stays: 38 characters, the 36 of the 8-4-4-4-12
    // form plus two braces.
    EXPECT_EQ(without.GUID().GUID().size(), 38u);
}

// The code must match the table exactly, case included. Otherwise the language becomes langX and
// XLang keeps the text: "en-us" matches, while "en-US" and "EN" do not.
TEST_F(RssReader, Language)
{
    struct Case {
        const char* code;
        TLanguages language;
        const char* xlang;
    };
    const Case cases[] = {{"hu", langHU, ""}, {"en-US", langX, "en-US"}, {"en-us", langEN_US, ""}, {"EN", langX, "EN"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Load(Rss(std::string("<language>") + c.code + "</language>"));
        EXPECT_EQ(feed.Channel().Optional().Language(), c.language);
        EXPECT_EQ(feed.Channel().Optional().XLang(), c.xlang);
    }
}

// Duplicates resolve differently by level: in the channel the later element wins, in an item the
// first wins, and categories add up.
TEST_F(RssReader, DuplicateChildren)
{
    Load(
        Rss("<title>second</title><category>a</category><category>b</category>"
            "<item><title>first</title><title>later</title><link>l1</link><link>l2</link></item>"));
    EXPECT_EQ(feed.Channel().Required().Title(), "second");  // channel: the later one wins
    EXPECT_EQ(feed.Channel().Optional().Categories().Count(), 2);
    EXPECT_EQ(feed.Items()[0].Title(), "first");  // item: the first one wins
    EXPECT_EQ(feed.Items()[0].Link(), "l1");
}

// Each case loads into a fresh feed, and a case with no text checks that the date was left at the
// time of reading.
TEST_F(RssReader, ItemDates)
{
    struct Case {
        const char* item;
        std::optional<std::string> text;  // none: the time the item was read
    };
    // pubDate wins over dc:date wherever it stands, even when it cannot be read, in which case it
    // stores the zero date. The zone text from dc:date still stays.
    const Case cases[] = {
        {"", std::nullopt},
        {"<dc:date>2006-01-02T15:04:05+01:00</dc:date>", "Mon, 02 Jan 2006 15:04:05 +01:00"},
        {"<pubDate>Tue, 03 Jan 2006 10:00:00 GMT</pubDate><dc:date>2006-01-02T15:04:05Z</dc:date>",
         "Tue, 03 Jan 2006 10:00:00 Z"},
        // An unreadable pubDate wins too, with the zero date.
        {"<dc:date>2006-01-02T15:04:05Z</dc:date><pubDate>soon</pubDate>", "Sat, 30 Dec 1899 00:00:00 Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const TDateTime before = Now();
        TNewsFeed fresh;
        fresh.LoadFromFile(dir.write("f.xml", Rss(std::string("<item><title>t</title>") + c.item + "</item>",
                                                  " xmlns:dc='http://purl.org/dc/elements/1.1/'")));
        const TRFC822DateTime& date = fresh.Items()[0].PubDate();
        if (c.text) {
            EXPECT_EQ(date.GetText(), *c.text);
        } else {
            EXPECT_GE(date.DateTime(), before);
            EXPECT_LE(date.DateTime(), Now());
            EXPECT_EQ(date.TimeZone(), "GMT");
            EXPECT_FALSE(date.IsSet());
        }
    }
}

// A cloud without attributes only leaves Include false, and the port stays at 0. With attributes,
// a port of 0 goes through SetPort and becomes 1.
TEST_F(RssReader, CloudWithoutAttributesOnlyClearsInclude)
{
    Load(Rss("<cloud/>"));
    EXPECT_FALSE(feed.Channel().Optional().Cloud().Include());
    EXPECT_EQ(feed.Channel().Optional().Cloud().Port(), 0);
    Load(Rss("<cloud domain='d' port='0' path='/' registerProcedure='p' protocol='soap'/>"));
    EXPECT_TRUE(feed.Channel().Optional().Cloud().Include());
    EXPECT_EQ(feed.Channel().Optional().Cloud().Port(), 1);
}

// Children that do not match by name, in the same case and with no other prefix, change nothing:
// an unknown element, <Title>, a prefixed title and a processing instruction are all skipped.
TEST_F(RssReader, UnknownChildrenChangeNothing)
{
    Load(
        Rss("<foo>x</foo><Title>upper</Title><x:title xmlns:x='u'>prefixed</x:title><?title pi?>"
            "<item><title>t</title><bar><baz/></bar></item>"));
    EXPECT_EQ(feed.Channel().Required().Title(), "T");
    EXPECT_EQ(feed.Items().Count(), 1);
}

// The check for a required child matches dc:title by local name, but the value is looked up by
// qualified name, so the title stays at its placeholder.
TEST_F(RssReader, PrefixedRequiredChildCountsAsPresent)
{
    // Presence is checked by local name as well; the value is then read by qualified name only.
    Load("<rss><channel><dc:title xmlns:dc='u'>t</dc:title><link>l</link><description>d</description></channel></rss>");
    EXPECT_EQ(feed.Channel().Required().Title(), "Title Required");
}

// Channel elements after the required ones are read even when no item follows them.
TEST_F(RssReader, ChannelWithoutItemsReadsItsOwnElements)
{
    Load(Rss("<copyright>c</copyright><ttl>15</ttl>"));
    EXPECT_EQ(feed.Channel().Required().Title(), "T");
    EXPECT_EQ(feed.Channel().Optional().Copyright(), "c");
    EXPECT_EQ(feed.Channel().Optional().TTL(), 15);
}

TEST_F(RssReader, EachLoadStartsFromAnEmptyModel)
{
    Load(Rss("<copyright>c</copyright><item><title>a</title></item><item><title>b</title></item>"));
    Load(Rss("<item><title>c</title></item>"));
    EXPECT_FALSE(feed.Channel().Optional().CopyrightSet());
    ASSERT_EQ(feed.Items().Count(), 1);
    EXPECT_EQ(feed.Items()[0].Title(), "c");
}

}  // namespace
}  // namespace feeds
