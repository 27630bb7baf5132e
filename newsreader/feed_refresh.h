#pragma once
// A refresh's work without a window: each feed of the list page downloaded, loaded and counted
// against the time up to which its items count as seen.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "feeds/news_feed.h"
#include "newsreader/hirvo_utils.h"
#include "platform/win/date_time.h"
#include "platform/win/registry.h"

namespace hirvo {

// One feed of a refresh.
struct FeedState {
    std::string url;                         // as the list page gives it
    std::unique_ptr<feeds::TNewsFeed> feed;  // none when the download failed
    std::string error;                       // the failed download's error text, else empty
    int newCount = 0;                        // items dated after the seen time
    TDateTime seenTime = 0;                  // as the registry held it at this refresh
};

struct RefreshResult {
    // In page order, up to the feed whose file could not be read.
    std::vector<FeedState> feeds;
    // That feed's error, which ends the refresh; null when every feed was read.
    std::exception_ptr readError;
    // The refresh was broken off because the program is to end: the feeds from the one under way on
    // are left out, none of them taken for a failed one.
    bool stopped = false;

    int Total() const;     // items over the loaded feeds
    int NewTotal() const;  // new items over all feeds
};

// An item is new when it is dated at least one millisecond after the seen time.
bool IsNewItem(TDateTime itemDate, TDateTime seenTime);
// The same time of day, the given number of calendar months away; the day is kept within the month.
TDateTime IncMonth(TDateTime value, int months);

// Frees the component the slot holds, downloads the feed and loads it into a new component there.
// False with the download's error text and an empty slot; an error in reading the file passes to
// the caller, the downloaded file removed all the same.
bool LoadFeed(const std::string& url, std::unique_ptr<feeds::TNewsFeed>& feed, std::string& errorText,
              LocalFiles localFiles, const StopRequest& stopRequested = nullptr);

// Loads the feeds one after the other, until stopRequested. A feed never seen before counts as seen
// up to 12 months before `now`.
RefreshResult RefreshFeedStates(const std::vector<std::string>& urls, const win::Registry& registry, TDateTime now,
                                LocalFiles localFiles, const StopRequest& stopRequested = nullptr);

}  // namespace hirvo
