/*
 * Exercises XmlDocument and XmlNode through gtest cases grouped into loading, reading and writing.
 * Loading cases feed strings or temporary files to LoadFromXML and LoadFromFile. They check
 * decoding to UTF-8, that parse failures raise EDOMParseError while the earlier tree stays, and
 * that entity and DTD constructs neither expand nor reach the network, which a loopback Listener
 * detects. Reading cases check name, namespace, attribute and text lookups and the VarTo*
 * conversions. Writing cases build trees, serialise them with XML(), save through SaveToFile and
 * load the result back to compare.
 */
#include "feeds/xml_document.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "feeds/tests/feed_test_util.h"

namespace feeds {
namespace {

// Loads xml into the caller's document and returns its document element, so the caller controls
// the document's lifetime while using the node; an EDOMParseError from LoadFromXML passes straight
// through.
XmlNode Root(XmlDocument& doc, const std::string& xml)
{
    doc.LoadFromXML(xml);
    return doc.DocumentElement();
}

// --- loading ------------------------------------------------------------------------------------

TEST(XmlLoad, DropsWhiteSpaceOnlyTextButKeepsTextAndCData)
{
    XmlDocument doc;
    // The input mixes \n, \t and \r\n between elements, yet only three children may remain:
    // white-space-only text nodes are dropped, while the two blanks in c's CDATA survive as
    // content.
    XmlNode a = Root(doc, "<a>\n  <b> x </b>\n\t<c><![CDATA[  ]]></c>\r\n  <d>\n<![CDATA[y]]>\n</d>\n</a>");
    const std::vector<XmlNode> children = a.ChildNodes();
    // ASSERT rather than EXPECT stops the test before the indexing below if the count is wrong.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0].Text(), " x ");
    EXPECT_EQ(children[1].Text(), "  ");  // white space inside CDATA is content
    // The CDATA between line breaks reads as the element's single text.
    EXPECT_EQ(children[2].Text(), "y");
}

TEST(XmlLoad, FileInAnyEncodingComesOutAsUtf8)
{
    // Starts with a byte-order mark and spells the document in UTF-16 with no XML declaration.
    // Subtracting one from sizeof drops the literal's terminating NUL, and building the string
    // with a length keeps the embedded NULs that a plain char* would cut off.
    static const char kUtf16[] = "\xFF\xFE<\0t\0>\0H\0\xED\0r\0e\0k\0 \0\x51\x01<\0/\0t\0>\0";
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case spells the same text in a different encoding, named by the XML declaration or by
    // the byte-order mark, and all must come out as the one UTF-8 string checked below.
    const Case cases[] = {
        {"cp1250", std::string("<?xml version=\"1.0\" encoding=\"windows-1250\"?><t>H\xEDrek \xF5</t>")},
        {"latin2", std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><t>H\xEDrek \xF5</t>")},
        {"utf8", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>H\xC3\xADrek \xC5\x91</t>")},
        {"utf16", std::string(kUtf16, sizeof kUtf16 - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocument doc;
        // dir.write returns the path of the file it created, which is then loaded at once.
        doc.LoadFromFile(dir.write(c.name, c.bytes));
        EXPECT_EQ(doc.DocumentElement().Text(), "H\xC3\xADrek \xC5\x91");
    }
}

TEST(XmlLoad, MalformedDocumentsRaiseTheParseErrorAndKeepThePreviousContent)
{
    // Each entry fails for its own reason: an unclosed element, no content, no root element, an
    // entity XML does not predefine, an undeclared prefix, and two root elements.
    const char* malformed[] = {
        "<rss><channel></rss>",
        "",
        "not xml at all",
        "<rss>&nbsp;</rss>",
        "<rss><content:encoded>x</content:encoded></rss>",  // undeclared prefix
        "<a></a><b></b>",
    };
    for (const char* xml : malformed) {
        SCOPED_TRACE(xml);
        XmlDocument doc;
        // Loading a good document first lets the test see that a failed load leaves the previous
        // tree in place rather than clearing it.
        doc.LoadFromXML("<kept/>");
        EXPECT_THROW(doc.LoadFromXML(xml), EDOMParseError);
        EXPECT_EQ(doc.DocumentElement().NodeName(), "kept");
    }
}

TEST(XmlLoad, ParseErrorTellsWhere)
{
    XmlDocument doc;
    try {
        doc.LoadFromXML("<rss>\n<channel>\n</rss>");
        FAIL() << "no error";
    } catch (const EDOMParseError& e) {
        EXPECT_EQ(e.Line(), 3);
        EXPECT_FALSE(e.Reason().empty());
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos);
    }
}

TEST(XmlLoad, DeepNestingFailsInsteadOfExhaustingTheStack)
{
    // 5000 nested elements are well-formed, so the only acceptable failure is a depth limit; the
    // test expects EDOMParseError rather than a stack overflow.
    std::string xml;
    for (int i = 0; i < 5000; ++i)
        xml += "<a>";
    for (int i = 0; i < 5000; ++i)
        xml += "</a>";
    XmlDocument doc;
    EXPECT_THROW(doc.LoadFromXML(xml), EDOMParseError);
}

TEST(XmlLoad, MissingFileIsAParseError)
{
    TempDir dir;
    XmlDocument doc;
    EXPECT_THROW(doc.LoadFromFile(dir.file("none.xml")), EDOMParseError);
}

TEST(XmlLoad, RefusesAFileLargerThanTheLimitWithoutReadingIt)
{
    TempDir dir;
    const std::string path = dir.file("huge.xml");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Truncating to one byte past MaxDocumentSize makes a sparse file that is over the limit
    // without writing any data. The error must therefore come from checking the size before
    // reading, and its reason must say "larger than".
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(XmlDocument::MaxDocumentSize) + 1), 0);  // sparse
    close(fd);
    XmlDocument doc;
    try {
        doc.LoadFromFile(path);
        FAIL() << "no error";
    } catch (const EDOMParseError& e) {
        EXPECT_NE(e.Reason().find("larger than"), std::string::npos);
    }
}

// A listening socket on loopback that records whether anybody connected.
class Listener {
public:
    Listener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 8);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~Listener() { close(fd_); }
    int Port() const { return port_; }
    // With SOCK_NONBLOCK, accept returns -1 at once when nobody is queued. Otherwise it takes one
    // pending connection and closes it, so a connection already reported by an earlier call is not
    // reported again.
    bool Connected() const
    {
        const int c = accept(fd_, nullptr, nullptr);
        if (c >= 0)
            close(c);
        return c >= 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(XmlLoad, NeverFetchesOrExpandsEntitiesOtherThanThePredefinedOnes)
{
    TempDir dir;
    Listener server;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port());
    const std::string secret = dir.write("secret.txt", "TOP-SECRET");
    // Ten levels of entities, each referring ten times to the one below, so &l9; would expand to
    // 10^9 copies of "lol", 3·10^9 characters. A parser that expands it runs out of time or
    // memory.
    const std::string laughs =
        "<!DOCTYPE rss [<!ENTITY l0 \"lol\">"
        "<!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">"
        "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">"
        "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">"
        "<!ENTITY l4 \"&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;\">"
        "<!ENTITY l5 \"&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;\">"
        "<!ENTITY l6 \"&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;\">"
        "<!ENTITY l7 \"&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;\">"
        "<!ENTITY l8 \"&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;\">"
        "<!ENTITY l9 \"&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;\">]>";
    struct Case {
        const char* name;
        std::string xml;
    };
    // Every case must fail to load, even the harmless internal entity. The cases with a URL point
    // at the Listener, so any fetch would show up as a connection.
    const Case refused[] = {
        {"billion laughs in text", laughs + "<rss><t>&l9;</t></rss>"},
        {"billion laughs in an attribute", laughs + "<rss a=\"&l9;\"/>"},
        {"external entity over http", "<!DOCTYPE rss [<!ENTITY e SYSTEM \"" + url + "/e\">]><rss>&e;</rss>"},
        {"external entity from a file", "<!DOCTYPE rss [<!ENTITY e SYSTEM \"file://" + secret + "\">]><rss>&e;</rss>"},
        {"external parameter entity", "<!DOCTYPE rss [<!ENTITY % p SYSTEM \"" + url + "/p.dtd\"> %p;]><rss/>"},
        {"internal entity", "<!DOCTYPE rss [<!ENTITY me \"text\">]><rss>&me;</rss>"},
        {"entity of an external DTD", "<!DOCTYPE rss SYSTEM \"" + url + "/rss.dtd\"><rss>&eacute;</rss>"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        XmlDocument doc;
        // The two-second bound catches a parser that starts expanding the laughs entities or waits
        // on a fetch, even if it fails in the end.
        const auto start = std::chrono::steady_clock::now();
        try {
            doc.LoadFromFile(dir.write("doc.xml", c.xml));
            FAIL() << "loaded";
        } catch (const EDOMParseError& e) {
            // The message must not echo the secret file's content, so a load that read the file
            // and then failed still fails the test.
            EXPECT_EQ(std::string(e.what()).find("TOP-SECRET"), std::string::npos);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        // Checked after each case; since Connected consumes what it accepts, each check covers the
        // connections made since the previous one.
        EXPECT_FALSE(server.Connected());
    }

    // An external DTD is not loaded; the document itself reads.
    XmlDocument doc;
    // A DOCTYPE naming an external DTD is accepted when the body uses only predefined entities and
    // character references; &#233; comes out as two UTF-8 bytes.
    doc.LoadFromXML("<!DOCTYPE rss SYSTEM \"" + url + "/rss.dtd\"><rss><t>a &lt; &amp; &#233;</t></rss>");
    EXPECT_EQ(doc.DocumentElement().FindChild("t").Text(), "a < & \xC3\xA9");
    EXPECT_FALSE(server.Connected());
}

// --- reading ----------------------------------------------------------------------------------

TEST(XmlRead, ChildLookupByNameFollowsTheNamespaceRule)
{
    struct Case {
        const char* what;
        const char* xml;
        const char* name;
        std::optional<std::string> found;  // text of the child found
    };
    // Together the cases give the rule for FindChild. Under a parent in no namespace, the first
    // child in document order counts whose local or qualified name matches. Under a parent in a
    // namespace, only children in that namespace count, with URIs compared case-insensitively.
    // Names are always compared case-sensitively.
    const Case cases[] = {
        {"local name before the plain one",
         "<item><itunes:author xmlns:itunes='u'>it</itunes:author><author>plain</author></item>", "author", "it"},
        {"qualified name", "<item><a:x xmlns:a='u'>q</a:x></item>", "a:x", "q"},
        {"comments are no children by name", "<a><!--title--><title>t</title></a>", "title", "t"},
        {"case counts", "<a><Title>t</Title></a>", "title", std::nullopt},
        {"parent in a namespace: other namespaces do not count",
         "<item xmlns='http://purl.org/rss/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
         "<dc:date>d</dc:date><title>t</title></item>",
         "dc:date", std::nullopt},
        {"parent in a namespace: same namespace counts",
         "<item xmlns='http://purl.org/rss/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
         "<dc:title>dc</dc:title><title>t</title></item>",
         "title", "t"},
        {"namespace URIs compared without regard to case",
         "<item xmlns='HTTP://X/'><p:title xmlns:p='http://x/'>t</p:title></item>", "title", "t"},
        {"parent without namespace: any child counts",
         "<item><dc:title xmlns:dc='http://purl.org/dc/elements/1.1/'>dc</dc:title><title>t</title></item>", "title",
         "dc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmlDocument doc;
        // An XmlNode that was not found converts to false, which the branches below rely on.
        const XmlNode found = Root(doc, c.xml).FindChild(c.name);
        if (c.found) {
            ASSERT_TRUE(found);
            EXPECT_EQ(found.Text(), *c.found);
        } else {
            EXPECT_FALSE(found);
        }
    }
}

TEST(XmlRead, NamesOfANode)
{
    XmlDocument doc;
    // The root has no white space, so its first child is the dc:date element itself.
    const XmlNode n = Root(doc, "<r xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:date>x</dc:date></r>").FirstChild();
    EXPECT_EQ(n.NodeName(), "dc:date");
    EXPECT_TRUE(n.NameIs("dc:date"));
    EXPECT_FALSE(n.NameIs("date"));
    EXPECT_EQ(n.LocalName(), "date");
    EXPECT_EQ(n.Prefix(), "dc");
    EXPECT_EQ(n.NamespaceURI(), "http://purl.org/dc/elements/1.1/");
    // A text node reports the DOM name "#text".
    EXPECT_EQ(n.FirstChild().NodeName(), "#text");
}

TEST(XmlRead, AttributeLookup)
{
    XmlDocument doc;
    const XmlNode e = Root(doc, "<e xmlns:a='u' a:href='1' href='2' empty='' xmlns:itunes='v'/>");
    // A bare name also matches on local name, so a:href, which comes first, wins over the plain
    // href.
    EXPECT_EQ(e.Attribute("href"), XmlValue("1"));  // the first whose local name matches
    EXPECT_EQ(e.Attribute("a:href"), XmlValue("1"));
    EXPECT_EQ(e.Attribute("missing"), std::nullopt);
    EXPECT_EQ(e.Attribute("empty"), XmlValue(""));
    // The empty attribute exists, but its NodeValue reads as null while Attribute gives an empty
    // string, so the two accessors differ on empty values.
    EXPECT_EQ(e.FindAttribute("empty").NodeValue(), std::nullopt);
    // A namespace declaration is no attribute.
    EXPECT_FALSE(e.FindAttribute("itunes"));
    // Counts a:href, href and empty; neither xmlns declaration is included.
    EXPECT_EQ(e.AttributeNodes().size(), 3u);
    // Without a namespace only the plain name counts.
    EXPECT_EQ(e.FindAttributeWithoutNamespace("href").NodeValue(), XmlValue("2"));
    EXPECT_FALSE(e.FindAttributeWithoutNamespace("a:href"));
    EXPECT_FALSE(e.FindAttributeWithoutNamespace("itunes"));
}

TEST(XmlRead, NamespaceDeclarationsCountAsAttributesOfAnElement)
{
    struct Case {
        const char* xml;
        bool hasAttributes;
        std::size_t attributeNodes;
    } cases[] = {
        {"<e/>", false, 0},
        {"<e a='1'/>", true, 1},
        {"<e xmlns:y='u'/>", true, 0},
        {"<e xmlns='u'/>", true, 0},
        {"<e xmlns:y='u' y:a='1'/>", true, 1},
    };
    for (const Case& c : cases) {
        XmlDocument doc;
        const XmlNode e = Root(doc, c.xml);
        EXPECT_EQ(e.HasAttributes(), c.hasAttributes) << c.xml;
        EXPECT_EQ(e.AttributeNodes().size(), c.attributeNodes) << c.xml;
    }
    // A child under a declaring parent has none of its own.
    XmlDocument doc;
    // Declarations on the parent are not inherited as attributes of the child.
    EXPECT_FALSE(Root(doc, "<e xmlns:y='u'><c/></e>").FirstChild().HasAttributes());
}

TEST(XmlRead, TextOfAnElement)
{
    struct Case {
        const char* xml;
        std::optional<std::string> text;  // none: "Element does not contain a single text node"
    };
    // Text succeeds only with no children, giving an empty string, or with exactly one text or
    // CDATA node. Text next to CDATA, a child element, a comment, or text split by an element all
    // throw.
    const Case cases[] = {
        {"<t/>", ""},
        {"<t>x</t>", "x"},
        {"<t><![CDATA[<b>]]></t>", "<b>"},
        {"<t>a &amp; b &#x151;</t>", "a & b \xC5\x91"},
        {"<t>a<![CDATA[b]]></t>", std::nullopt},
        {"<t><b>x</b></t>", std::nullopt},
        {"<t><!--c--></t>", std::nullopt},
        {"<t>a<b/>c</t>", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        XmlDocument doc;
        const XmlNode t = Root(doc, c.xml);
        if (c.text) {
            EXPECT_EQ(t.Text(), *c.text);
        } else {
            try {
                t.Text();
                FAIL() << "no error";
            } catch (const EXMLDocError& e) {
                EXPECT_STREQ(e.what(), "Element does not contain a single text node");
            }
        }
    }
}

TEST(XmlRead, ValueConversions)
{
    // VarToInteger trims surrounding white space, accepts a leading sign and covers exactly the
    // 32-bit int range: 2147483648 is one past the maximum and fails. Fractions, letters and a
    // lone sign fail too. The error names the source type as Null for nullopt and String
    // otherwise.
    struct Case {
        XmlValue value;
        std::optional<int> number;
        const char* error;  // message when number is none
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Could not convert variant of type (Null) into type (Integer)"},
        {"12", 12, nullptr},
        {" 12\n", 12, nullptr},
        {"-5", -5, nullptr},
        {"+7", 7, nullptr},
        {"-2147483648", -2147483647 - 1, nullptr},
        {"2147483648", std::nullopt, "Could not convert variant of type (String) into type (Integer)"},
        {"1.5", std::nullopt, "Could not convert variant of type (String) into type (Integer)"},
        {"abc", std::nullopt, "Could not convert variant of type (String) into type (Integer)"},
        {"-", std::nullopt, "Could not convert variant of type (String) into type (Integer)"},
    };
    for (const Case& c : cases) {
        // value_or gives the trace a readable label for the null case.
        SCOPED_TRACE(c.value.value_or("(null)"));
        if (c.number) {
            EXPECT_EQ(VarToInteger(c.value), *c.number);
        } else {
            try {
                VarToInteger(c.value);
                FAIL() << "no error";
            } catch (const EVariantTypeCastError& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        }
    }
    try {
        // Null converts to no string at all, not to an empty one.
        VarToString(std::nullopt);
        FAIL() << "no error";
    } catch (const EVariantTypeCastError& e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (String)");
    }
    EXPECT_EQ(VarToString(XmlValue("x")), "x");
}

// --- writing ----------------------------------------------------------------------------------

TEST(XmlWrite, BuildsSavesAndReadsBack)
{
    TempDir dir;
    const std::string itunes = "http://www.itunes.com/DTDs/Podcast-1.0.dtd";
    XmlDocument doc;
    // Appended first, so after writing the test can check where this declaration node stays.
    doc.AppendChild(doc.CreateProcessingInstruction("xml", "version=\"1.0\""));
    XmlNode rss = doc.AddChild("rss");
    rss.SetAttribute("version", "2.0");
    rss.DeclareNamespace("itunes", itunes);
    rss.AppendChild(doc.CreateComment("generated"));
    XmlNode channel = doc.CreateElement("channel");
    channel.ChildNode("title").SetText("A & B <x> \xC3\xA9");
    EXPECT_EQ(channel.ChildNode("title"), channel.FindChild("title"));  // found, not made twice
    // The int overload of SetText, read back through VarToInteger below.
    channel.ChildNode("ttl").SetText(60);
    rss.AppendChild(channel);
    // Created after channel is attached under rss, whose declaration binds the prefix. The written
    // tag carries no xmlns of its own, and the reloaded node reports the declared URI.
    channel.ChildNode("itunes:author").SetText("me");
    XmlNode item = doc.CreateElement("item");
    item.AddChild("title").SetText("one");
    item.SetAttribute("about", "x");
    item.SetAttribute("about", "y");  // replaces
    channel.AppendChild(item);
    // A document holds one element only, whether added by name or appended as a node.
    EXPECT_THROW(doc.AddChild("second"), EXMLDocError);
    EXPECT_THROW(doc.AppendChild(doc.CreateElement("second")), EXMLDocError);

    // XML() writes its own declaration naming UTF-8: rfind at 0 checks that it starts the text,
    // and find from offset 1 checks there is no second one.
    const std::string xml = doc.XML();
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << xml;
    EXPECT_EQ(xml.find("<?xml", 1), std::string::npos) << xml;
    EXPECT_NE(xml.find("<rss version=\"2.0\" xmlns:itunes=\"" + itunes + "\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<itunes:author>me</itunes:author>"), std::string::npos) << xml;
    // Writing leaves the declaration node where it was.
    ASSERT_EQ(doc.ChildNodes().size(), 2u);
    EXPECT_EQ(doc.ChildNodes()[0].NodeName(), "xml");

    const std::string path = dir.file("out.xml");
    // Existing content must be replaced entirely, since the saved file has to equal XML() byte for
    // byte.
    dir.write("out.xml", "old content");
    doc.SaveToFile(path);
    EXPECT_EQ(TempDir::read(path), xml);

    XmlDocument back;
    back.LoadFromFile(path);
    const XmlNode ch = back.DocumentElement().FindChild("channel");
    EXPECT_EQ(ch.FindChild("title").Text(), "A & B <x> \xC3\xA9");
    EXPECT_EQ(VarToInteger(ch.FindChild("ttl").NodeValue()), 60);
    EXPECT_EQ(ch.FindChild("itunes:author").NamespaceURI(), itunes);
    EXPECT_EQ(ch.FindChild("item").Attribute("about"), XmlValue("y"));
    // The comment survives as rss's first child, ahead of channel.
    EXPECT_EQ(back.DocumentElement().FirstChild().NodeType(), XmlNodeType::Comment);
}

TEST(XmlWrite, NamespacesOfCreatedElementsAndMovedNodes)
{
    const std::string rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
    const std::string rss10 = "http://purl.org/rss/1.0/";
    XmlDocument doc;
    XmlNode root = doc.CreateElement("rdf:RDF", rdf);
    // An empty prefix declares the default namespace. Channel is created without a URI, yet after
    // writing and reloading it reads as being in that namespace.
    root.DeclareNamespace("", rss10);
    doc.AppendChild(root);
    EXPECT_EQ(root.NamespaceURI(), rdf);
    EXPECT_EQ(root.Prefix(), "rdf");

    XmlNode channel = doc.CreateElement("channel");
    channel.SetAttribute("rdf:about", "a");
    XmlNode image = channel.AddChild("image");
    image.ChildNode("url").SetText("u");
    root.AppendChild(channel);
    // Appending a node that already has a parent detaches it from the old one.
    root.AppendChild(image);  // moves out of the channel
    EXPECT_FALSE(channel.FindChild("image"));
    EXPECT_EQ(image.ParentNode(), root);
    // Appending an ancestor, or the node itself, would make a cycle and throws.
    EXPECT_THROW(image.AppendChild(root), EXMLDocError);
    EXPECT_THROW(image.AppendChild(image), EXMLDocError);

    XmlDocument back;
    back.LoadFromXML(doc.XML());
    const XmlNode r = back.DocumentElement();
    EXPECT_EQ(r.NodeName(), "rdf:RDF");
    const std::vector<XmlNode> children = r.ChildNodes();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].NamespaceURI(), rss10);
    EXPECT_EQ(children[0].FindAttribute("rdf:about").NamespaceURI(), rdf);
    EXPECT_EQ(children[1].NodeName(), "image");
    EXPECT_EQ(children[1].FindChild("url").Text(), "u");
}

TEST(XmlWrite, RefusesWhatWouldNotBeXml)
{
    XmlDocument doc;
    XmlNode root = doc.AddChild("r");
    // Names with a blank, empty names, names starting with a digit or containing '<', and nodes
    // from another document are all refused.
    EXPECT_THROW(root.AddChild("has blank"), EXMLDocError);
    EXPECT_THROW(root.AddChild(""), EXMLDocError);
    EXPECT_THROW(root.SetAttribute("1x", "v"), EXMLDocError);
    EXPECT_THROW(doc.CreateElement("a<b"), EXMLDocError);
    XmlDocument other;
    EXPECT_THROW(root.AppendChild(other.CreateElement("x")), EXMLDocError);
    // Text that XML cannot hold would make a document that does not load again.
    for (std::string bad : {std::string("a\x01"
                                        "b"),
                            std::string("\xFF"), std::string("\xC3"), std::string("\xC0\x80"),
                            std::string("\xED\xA0\x80"), std::string("a\0b", 3), std::string("\xEF\xBF\xBE")}) {
        // Each bad value is refused both as element text and as attribute value.
        EXPECT_THROW(root.AddChild("t").SetText(bad), EXMLDocError);
        EXPECT_THROW(root.SetAttribute("a", bad), EXMLDocError);
    }
    // Tab, CR LF and multi-byte UTF-8 are accepted.
    root.AddChild("t").SetText("tab\tline\r\n\xC5\x91 \xF0\x9F\x98\x80");  // and these it can
    // Nodes made but never placed go with the document.
    doc.CreateElement("loose").AddChild("child");
    doc.CreateComment("loose");
}

TEST(XmlWrite, SaveIntoAMissingFolderFailsAndWritesNothing)
{
    TempDir dir;
    XmlDocument doc;
    doc.AddChild("r");
    EXPECT_THROW(doc.SaveToFile(dir.file("no/such/out.xml")), EXMLDocError);
    // A failed save creates none of the missing folders.
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

TEST(XmlWrite, SaveKeepsTheFilesLinkOwnerAndMode)
{
    TempDir dir;
    const std::string target = dir.write("target.xml", "old content");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // As root the file can belong to another user, who must still own it afterwards.
    const bool asRoot = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    // Without root the chown is skipped and only the mode and the link are checked.
    ASSERT_TRUE(!asRoot || ::chown(target.c_str(), kNobody, kNobody) == 0);
    const std::string link = dir.file("link.xml");
    std::filesystem::create_symlink(target, link);

    XmlDocument doc;
    doc.AddChild("r");
    // Saving through the symlink must write the target, leaving the link a link and keeping the
    // target's mode, and its owner when running as root.
    doc.SaveToFile(link);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TempDir::read(target), doc.XML());
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (asRoot) {
        EXPECT_EQ(st.st_uid, kNobody);
    }

    // A new file gets what any new file gets: 0666 less the umask.
    const mode_t mask = ::umask(027);
    doc.SaveToFile(dir.file("new.xml"));
    ::umask(mask);
    ASSERT_EQ(::stat(dir.file("new.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(XmlWrite, WrittenTextReadsBackAsItWas)
{
    XmlDocument doc;
    XmlNode r = doc.AddChild("r");
    // Holds both quote kinds, newline, tab, CR, markup characters and "]]>". XML attribute-value
    // normalisation turns a literal newline, tab or CR into a space on reading, so this only
    // round-trips if the writer escapes them.
    const std::string awkward = "a\"b'c\n\td\r<&>]]>";
    r.SetAttribute("v", awkward);
    r.AddChild("t").SetText(awkward);
    XmlDocument back;
    back.LoadFromXML(doc.XML());
    EXPECT_EQ(back.DocumentElement().Attribute("v"), XmlValue(awkward));
    EXPECT_EQ(back.DocumentElement().FindChild("t").Text(), awkward);

    // A loaded feed written out and loaded again writes out the same.
    XmlDocument feed;
    // Writing a loaded feed, reloading it and writing again must give identical text, so
    // serialisation is stable.
    feed.LoadFromFile(test::Fixture("rss2-full.xml"));
    XmlDocument again;
    again.LoadFromXML(feed.XML());
    EXPECT_EQ(again.XML(), feed.XML());
    // CDATA sections in the loaded feed are written back as CDATA rather than as escaped text.
    EXPECT_NE(feed.XML().find("<![CDATA[<p>Megjelent"), std::string::npos);
}

TEST(XmlWrite, NamespaceNamesReadAndWriteAsDeclared)
{
    // An ampersand in a namespace name, and a name that is no well-formed URI.
    XmlDocument doc;
    // The &amp; is decoded in the namespace name and must be escaped again on writing, or the
    // reload below would fail.
    doc.LoadFromXML("<r xmlns:a='http://x/?p=1&amp;q=2' xmlns:b='not a uri'><a:t/><b:t/></r>");
    const XmlNode r = doc.DocumentElement();
    EXPECT_EQ(r.FindChild("a:t").NamespaceURI(), "http://x/?p=1&q=2");
    EXPECT_EQ(r.FindChild("b:t").NamespaceURI(), "not a uri");
    XmlDocument again;
    again.LoadFromXML(doc.XML());
    EXPECT_EQ(again.XML(), doc.XML());
    EXPECT_EQ(again.DocumentElement().FindChild("a:t").NamespaceURI(), "http://x/?p=1&q=2");
}

TEST(XmlWrite, EmptyTextLeavesNoChild)
{
    XmlDocument doc;
    XmlNode r = doc.AddChild("r");
    r.SetText("x");
    // Setting empty text removes the text child, so NodeValue becomes null rather than an empty
    // string.
    r.SetText("");
    EXPECT_FALSE(r.HasChildNodes());
    EXPECT_EQ(r.NodeValue(), std::nullopt);
}

}  // namespace
}  // namespace feeds
