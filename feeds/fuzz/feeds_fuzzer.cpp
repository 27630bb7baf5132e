// Feeds any bytes through the feed component as the news reader does (a downloaded file loaded with
// TNewsFeed::LoadFromFile, which picks one of the four readers), reads the model back, and checks that
// a loaded document written out loads again and writes out the same. A model a reader accepted is then
// written by every writer; each written document must load again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "feeds/feed_parser_atom.h"
#include "feeds/feed_parser_itunes.h"
#include "feeds/feed_parser_rdf.h"
#include "feeds/feed_parser_rss.h"
#include "feeds/news_feed.h"

namespace {

// The input lives in a memory file with no name in any folder, reached by its /proc path: nothing is
// left behind however the run ends (a finding or an interrupt ends libFuzzer with _Exit, past atexit).
int InputFile()
{
    static const int fd = memfd_create("feeds-fuzz", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    return fd;
}

const std::string& Path()
{
    static const std::string path = "/proc/self/fd/" + std::to_string(InputFile());
    return path;
}

void WriteInput(const uint8_t* data, size_t size)
{
    const int fd = InputFile();
    if (ftruncate(fd, 0) != 0)
        std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t put = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (put <= 0)
            std::abort();
        done += static_cast<size_t>(put);
    }
}

// The document's text, which must load again; returns the text of the document loaded from it.
std::string Reloaded(const feeds::XmlDocument& document, const char* what)
{
    const std::string written = document.XML();
    feeds::XmlDocument again;
    try {
        again.LoadFromXML(written);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s does not load: %s\n%s\n", what, e.what(), written.c_str());
        std::abort();
    }
    return again.XML();
}

// Runs one writer; a text the XML layer cannot hold (base64 content of an Atom entry decodes to any
// bytes) is refused with EXMLDocError, and whatever a writer does write must load again.
template <typename Writer>
void WriteAndReload(feeds::TNewsFeed& feed, const char* what)
{
    try {
        Writer(feed).Generate();
    } catch (const feeds::EXMLDocError&) {
        return;
    }
    Reloaded(feed.XMLFile(), what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteInput(data, size);

    feeds::TNewsFeed feed;
    bool accepted = false;
    try {
        feed.LoadFromFile(Path());
        accepted = true;
        // Only the component's own errors are expected; any other exception ends the run as a finding.
    } catch (const feeds::EDOMParseError&) {
    } catch (const feeds::ENewsFeedException&) {
    } catch (const feeds::EXMLDocError&) {
    } catch (const feeds::EVariantTypeCastError&) {
    }
    std::size_t sink = feed.Channel().Required().Title().size() + feed.Version().size();
    for (int i = 0; i < feed.Items().Count(); ++i) {
        const feeds::TRSSItem& item = feed.Items()[i];
        sink += item.Title().size() + item.Description().size() + item.PubDate().GetText().size();
    }

    if (feed.XMLFile().DocumentElement()) {
        const std::string written = feed.XMLFile().XML();
        if (Reloaded(feed.XMLFile(), "written document") != written) {
            std::fprintf(stderr, "written document changes on a second round:\n%s\n", written.c_str());
            std::abort();
        }
    }

    if (accepted) {
        // Apart from text the XML layer refuses, whatever a writer throws on a model a reader filled ends
        // the run as a finding.
        WriteAndReload<feeds::TFeedParserRSS>(feed, "the RSS writer's document");
        WriteAndReload<feeds::TFeedParseriTunes>(feed, "the iTunes writer's document");
        WriteAndReload<feeds::TFeedParserRDF>(feed, "the RDF writer's document");
        feeds::TFeedParserAtom(feed).Generate();
        if (feed.XMLFile().DocumentElement())
            std::abort();
    }
    return sink == SIZE_MAX ? 1 : 0;
}
