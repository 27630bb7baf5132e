// Feeds any bytes through the feed component as the news reader does (a downloaded file loaded with
// TNewsFeed::LoadFromFile), reads the model back, and checks that a loaded document written out
// loads again and writes out the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "feeds/newsfeed.h"

namespace {

std::string TempPath() {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  return std::string(dir) + "/feeds-fuzz-" + std::to_string(getpid()) + ".xml";
}

const std::string& Path() {
  static const std::string path = [] {
    std::string p = TempPath();
    std::atexit([] { unlink(Path().c_str()); });
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(Path().c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  feeds::TNewsFeed feed;
  try {
    feed.LoadFromFile(Path());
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
    feeds::XmlDocument again;
    try {
      again.LoadFromXML(written);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "written document does not load: %s\n%s\n", e.what(), written.c_str());
      std::abort();
    }
    if (again.XML() != written) {
      std::fprintf(stderr, "written document changes on a second round:\n%s\n", written.c_str());
      std::abort();
    }
  }
  return sink == SIZE_MAX ? 1 : 0;
}
