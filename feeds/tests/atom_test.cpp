/*
 * Tests the Atom reader by writing small feeds to a temporary file and loading them into a
 * TNewsFeed. The tests check how head, entry and content elements map onto the channel and item
 * model. They cover the placeholders left for missing head fields and the exact error texts, along
 * with how many items survive, when reading stops partway. The last test checks that the Atom
 * writer empties the XML document and leaves the model as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "feeds/feed_parser_atom.h"
#include "feeds/news_feed.h"
#include "feeds/tests/feed_test_util.h"

namespace feeds {
namespace {

using test::Fixture;

// An Atom 0.3 feed with the given children of its root.
std::string Atom(const std::string& content)
{
    // Only the root's children vary; the 0.3 version attribute and the namespace make the loader
    // treat the file as Atom.
    return "<?xml version='1.0' encoding='utf-8'?>\n<feed version='0.3' xmlns='http://purl.org/atom/ns#'>" + content +
           "</feed>";
}

class AtomReader : public ::testing::Test {
protected:
    // Each call overwrites the same file and loads it into the same feed, so a test may load
    // several documents in turn.
    void Load(const std::string& content) { feed.LoadFromFile(dir.write("feed.xml", Atom(content))); }
    const TRSSItem& LoadEntry(const std::string& entryContent)
    {
        Load("<entry>" + entryContent + "</entry>");
        // EXPECT rather than ASSERT, because a helper returning a reference cannot stop the test.
        // Callers get item 0 even when the count check has already failed.
        EXPECT_EQ(feed.Items().Count(), 1);
        return feed.Items()[0];
    }

    TempDir dir;
    TNewsFeed feed;
};

TEST_F(AtomReader, HeadAndEntriesUnderTheRoot)
{
    // The rel='next' link has no address, so the channel link comes from the service.post link
    // before it.
    Load(
        "<title>Atom feed</title>"
        "<link rel='alternate' type='text/html' href='http://example.com/'/>"
        "<link rel='service.post' type='application/x.atom+xml' href='http://example.com/post'/>"
        "<link rel='next'/>"
        "<tagline>Tagline</tagline><generator>Gen</generator><modified>2006-01-02T15:04:05Z</modified>"
        "<copyright>not read</copyright>"
        "<entry><title>One</title></entry><entry><title>Two</title></entry>");
    EXPECT_EQ(feed.XMLType(), xtAtom);
    EXPECT_EQ(feed.Version(), "0.3");
    const TRSSChannel& ch = feed.Channel();
    EXPECT_EQ(ch.Required().Title(), "Atom feed");
    EXPECT_EQ(ch.Required().Link(), "http://example.com/post");  // the last link with an address
    EXPECT_EQ(ch.Required().Desc(), "Tagline");
    EXPECT_EQ(ch.Optional().Generator(), "Gen");
    // The date text ends in "Z" because the zone is the text after the seconds of the modified
    // element, kept as written.
    EXPECT_EQ(ch.Optional().PubDate().GetText(), "Mon, 02 Jan 2006 15:04:05 Z");
    EXPECT_FALSE(ch.Optional().CopyrightSet());
    ASSERT_EQ(feed.Items().Count(), 2);
    EXPECT_EQ(feed.Items()[0].Title(), "One");
    EXPECT_EQ(feed.Items()[1].Title(), "Two");
}

TEST_F(AtomReader, EmptyHeadReadsAsPlaceholders)
{
    feed.LoadFromFile(Fixture("atom03.xml"));  // root FEED in capitals, no tagline
    EXPECT_EQ(feed.XMLType(), xtAtom);
    // The fixture has no tagline, and the description falls back to the placeholder text.
    EXPECT_EQ(feed.Channel().Required().Desc(), "Description Required");
    // Loading again into the same feed replaces the channel. An empty href counts as no link, so
    // both title and link read as placeholders.
    Load("<link href=''/>");
    EXPECT_EQ(feed.Channel().Required().Title(), "Title Required");
    EXPECT_EQ(feed.Channel().Required().Link(), "Link Required");
}

// The head is read from the head element; the entries and the RSS 2.0 elements beside it are read
// from the root, as in a feed without a head.
TEST_F(AtomReader, FeedWithAHeadElement)
{
    Load(
        "<head><title>Head title</title><link href='http://example.com/'/><tagline>T</tagline>"
        "<language>hu</language></head>"
        "<title>Root title</title><ttl>20</ttl><entry><title>Beside the head</title></entry>");
    EXPECT_EQ(feed.Channel().Required().Title(), "Head title");
    EXPECT_EQ(feed.Channel().Required().Link(), "http://example.com/");
    // A language inside the head is not read, so the default language stays; the ttl beside the
    // head is read from the root.
    EXPECT_EQ(feed.Channel().Optional().Language(), langEN);
    EXPECT_EQ(feed.Channel().Optional().TTL(), 20);
    ASSERT_EQ(feed.Items().Count(), 1);
    EXPECT_EQ(feed.Items()[0].Title(), "Beside the head");
}

TEST_F(AtomReader, EntryElements)
{
    const TDateTime before = Now();
    const TRSSItem& item = LoadEntry(
        "<title>T</title><link rel='alternate' href='http://example.com/1'/><link href='http://example.com/other'/>"
        "<author><name>Név</name><email>n@example.com</email><url>http://example.com/n</url></author>"
        "<comments>C</comments><id>tag:example.com,2006:1</id><issued>2006-01-01T00:00:00Z</issued>"
        "<enclosure url='u' length='10' type='audio/mpeg'/><source url='s'>S</source>"
        "<category domain='d'>one</category><dc:category xmlns:dc='u'>two</dc:category>");
    EXPECT_EQ(item.Title(), "T");
    // The first link has an address, so the second link is never looked at.
    EXPECT_EQ(item.Link(), "http://example.com/1");
    EXPECT_EQ(item.Author().Name(), "Név");
    EXPECT_EQ(item.Author().EMail(), "n@example.com");
    EXPECT_EQ(item.Author().URL(), "http://example.com/n");
    EXPECT_EQ(item.Comments(), "C");
    EXPECT_TRUE(item.GUID().Include());
    EXPECT_EQ(item.GUID().GUID(), "tag:example.com,2006:1");
    // An id becomes the GUID but is not treated as a permalink.
    EXPECT_FALSE(item.GUID().IsPermaLink());
    // Only issued: the entry keeps the time it was read.
    EXPECT_FALSE(item.PubDate().IsSet());
    // The item's date starts as the time it was created, so it is no earlier than the moment taken
    // before the load.
    EXPECT_GE(item.PubDate().DateTime(), before);
    EXPECT_TRUE(item.Enclosure().Include());
    EXPECT_EQ(item.Enclosure().Length(), 10);
    EXPECT_EQ(item.Source().URL(), "s");
    ASSERT_EQ(item.Categories().Count(), 2);
    EXPECT_EQ(item.Categories()[0].Domain(), "d");
    // Both the plain and the prefixed category are read, in document order.
    EXPECT_EQ(item.Categories()[1].Title(), "two");
    EXPECT_EQ(item.ContentType(), ctText);
    EXPECT_EQ(item.Description(), "");
}

TEST_F(AtomReader, Content)
{
    struct Case {
        const char* content;
        const char* description;
    };
    // Only the lowercase mode 'base64' is decoded, so 'Base64' keeps its text. Escaped markup
    // arrives already unescaped by the XML parser. Inline XML gives its text, and CDATA is read
    // like text, decoded too when the mode asks for it.
    const Case cases[] = {
        {"<content mode='base64'>YWJj</content>", "abc"},
        {"<content type='text/html' mode='escaped'>&lt;p&gt;YWJj&lt;/p&gt;</content>", "<p>YWJj</p>"},
        {"<content mode='Base64'>YWJj</content>", "YWJj"},
        {"<content type='application/xhtml+xml' mode='xml'><div>Inline text</div></content>", "Inline text"},
        {"<content mode='base64'><![CDATA[w6lr]]></content>", "\xC3\xA9k"},
        {"<content><![CDATA[<b>cdata</b>]]></content>", "<b>cdata</b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const TRSSItem& item = LoadEntry(std::string("<title>t</title>") + c.content);
        EXPECT_EQ(item.Description(), c.description);
        EXPECT_EQ(item.ContentType(), ctText);
    }
}

TEST_F(AtomReader, TitleOrContentIsEnough)
{
    // An entry without a title is accepted when it has content; the title stays empty.
    const TRSSItem& item = LoadEntry("<content>only</content>");
    EXPECT_EQ(item.Title(), "");
    EXPECT_EQ(item.Description(), "only");
}

TEST_F(AtomReader, FirstLinkOnly)
{
    // The first link decides even without an href: the link stays empty and unset rather than
    // taking the second link.
    const TRSSItem& item = LoadEntry("<title>t</title><link rel='alternate'/><link href='http://example.com/1'/>");
    EXPECT_EQ(item.Link(), "");
    EXPECT_FALSE(item.LinkSet());
}

TEST_F(AtomReader, PubDateWinsOverModified)
{
    const TRSSItem& item = LoadEntry(
        "<title>t</title><pubDate>Tue, 03 Jan 2006 10:00:00 GMT</pubDate>"
        "<modified>2006-01-02T15:04:05+01:00</modified>");
    // The date comes from pubDate, but the zone is the one from modified. RFC 822 parsing never
    // stores a zone.
    EXPECT_EQ(item.PubDate().GetText(), "Tue, 03 Jan 2006 10:00:00 +01:00");
    const TRSSItem& modified = LoadEntry("<title>t</title><modified>2006-01-02T15:04:05Z</modified>");
    EXPECT_EQ(modified.PubDate().GetText(), "Mon, 02 Jan 2006 15:04:05 Z");
}

TEST_F(AtomReader, RssElementsBesideTheEntries)
{
    Load(
        "<language>en-US</language><ttl>5</ttl><rating>r</rating>"
        "<image><url>u</url><title>t</title><link>l</link><width>10</width></image>"
        "<textInput><title>t</title><description>d</description><name>n</name><link>l</link></textInput>"
        "<skipHours><hour>0</hour></skipHours><skipDays><day>Friday</day></skipDays><cloud domain='d'/>");
    const TRSSChannelOpt& opt = feed.Channel().Optional();
    // A language code outside the known ones reads as langX, and the raw text is kept in XLang.
    EXPECT_EQ(opt.Language(), langX);
    EXPECT_EQ(opt.XLang(), "en-US");
    EXPECT_EQ(opt.TTL(), 5);
    EXPECT_EQ(opt.Rating(), "r");
    EXPECT_TRUE(opt.Image().Include());
    EXPECT_EQ(opt.Image().Optional().Width(), 10);
    EXPECT_TRUE(opt.TextInput().Include());
    EXPECT_TRUE(opt.SkipHours().Hour(0));
    EXPECT_TRUE(opt.SkipDays().Friday());
    EXPECT_FALSE(opt.Cloud().Include());  // not an element of this reader
}

TEST_F(AtomReader, Failures)
{
    const std::string nullString = "Could not convert variant of type (Null) into type (String)";
    const std::string notText = "Element does not contain a single text node";
    struct Case {
        std::string content;
        std::string message;
        int items;
    };
    // The first case stops at the second entry, which has an id but no title. That entry is
    // already counted, so two items remain and the third entry is never read. The other cases give
    // the number of items read before the error.
    const Case cases[] = {
        {"<entry><title>a</title></entry><entry><id>x</id></entry><entry><title>never</title></entry>",
         "Required Field Missing. Field: entry -> title", 2},
        {"<entry><title>t</title><content type='application/xhtml+xml'><div><p>x</p></div></content></entry>", notText,
         1},
        {"<entry><title>t</title><content/></entry>", nullString, 1},
        {"<entry><title/></entry>", nullString, 1},
        {"<entry><title>t</title><enclosure url='u' type='t'/></entry>",
         "Required Field Missing. Field: enclosure -> length", 1},
        {"<image><url>u</url><title>t</title></image>", "Required Field Missing. Field: image -> link", 0},
        {"<tagline/>", nullString, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // A new feed for each case, so items left by an earlier failure do not add to the count.
        TNewsFeed fresh;
        try {
            fresh.LoadFromFile(dir.write("bad.xml", Atom(c.content)));
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(fresh.Items().Count(), c.items);
    }
}

TEST_F(AtomReader, GenerateOnlyEmptiesTheDocument)
{
    Load("<title>A</title><entry><title>One</title></entry>");
    // The Atom writer clears the XML document and writes nothing into it. The model's title and
    // items stay as they were read.
    TFeedParserAtom(feed).Generate();
    EXPECT_FALSE(feed.XMLFile().DocumentElement());
    EXPECT_TRUE(feed.XMLFile().ChildNodes().empty());
    EXPECT_EQ(feed.Channel().Required().Title(), "A");
    ASSERT_EQ(feed.Items().Count(), 1);
    EXPECT_EQ(feed.Items()[0].Title(), "One");
}

}  // namespace
}  // namespace feeds
