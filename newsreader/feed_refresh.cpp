#include "newsreader/feed_refresh.h"

#include <algorithm>
#include <cmath>

namespace hirvo {

namespace {

constexpr double kMSecsPerDay = 86400000.0;

}  // namespace

// Dates are binary fractions of a day, so a gap of exactly one millisecond may come out a hair short
// of it.
bool IsNewItem(TDateTime itemDate, TDateTime seenTime)
{
    return (itemDate - seenTime) * kMSecsPerDay >= 1.0 - 1e-2;
}

TDateTime IncMonth(TDateTime value, int months)
{
    DateParts p = DecodeDateTime(value);
    int index = p.year * 12 + (p.month - 1) + months;
    int year = index / 12, month = index % 12 + 1;
    TDateTime date = EncodeDate(unsigned(year), unsigned(month), unsigned(std::min(p.day, DaysInMonth(year, month))));
    return ComposeDateTime(date, std::fabs(value - std::trunc(value)));
}

int RefreshResult::Total() const
{
    int total = 0;
    for (const FeedState& state : feeds)
        if (state.feed)
            total += state.feed->Items().Count();
    return total;
}

int RefreshResult::NewTotal() const
{
    int total = 0;
    for (const FeedState& state : feeds)
        total += state.newCount;
    return total;
}

bool LoadFeed(const std::string& url, std::unique_ptr<feeds::TNewsFeed>& feed, std::string& errorText,
              LocalFiles localFiles, const StopRequest& stopRequested)
{
    feed.reset();
    errorText.clear();
    std::string fileName;
    if (!DownloadToTempFile(url, fileName, errorText, localFiles, stopRequested))
        return false;
    // A feed that cannot be read ends the refresh with its error, but its file goes all the same.
    TempFile file(fileName);
    feed = std::make_unique<feeds::TNewsFeed>();
    feed->LoadFromFile(fileName);
    return true;
}

RefreshResult RefreshFeedStates(const std::vector<std::string>& urls, const win::Registry& registry, TDateTime now,
                                LocalFiles localFiles, const StopRequest& stopRequested)
{
    const auto stopped = [&] { return stopRequested && stopRequested(); };
    RefreshResult result;
    for (const std::string& url : urls) {
        FeedState state;
        state.url = url;
        state.seenTime = ReadRegFloat(registry, url, IncMonth(now, -12));
        bool loaded = false;
        try {
            loaded = !stopped() && LoadFeed(url, state.feed, state.error, localFiles, stopRequested);
        } catch (...) {
            result.readError = std::current_exception();
            return result;
        }
        // Not begun or broken off for the end, which is no failure of the feed.
        if (!loaded && stopped()) {
            result.stopped = true;
            return result;
        }
        if (!loaded) {
            result.feeds.push_back(std::move(state));
            continue;
        }
        const feeds::TRSSItems& items = state.feed->Items();
        for (int k = 0; k < items.Count(); ++k)
            if (IsNewItem(items[k].PubDate().DateTime(), state.seenTime))
                ++state.newCount;
        result.feeds.push_back(std::move(state));
    }
    return result;
}

}  // namespace hirvo
