#pragma once
// The iTunes podcast parts of a channel and of an item, and the text forms the iTunes reader and
// writer exchange with the document (keywords, explicit flag, duration).
#include <string>
#include <string_view>
#include <utility>

#include "feeds/collection.h"

namespace feeds {

class TiTunesCategory {
public:
    const std::string& Category() const { return category_; }
    void SetCategory(std::string value) { category_ = std::move(value); }
    const std::string& SubCategory() const { return subCategory_; }
    void SetSubCategory(std::string value) { subCategory_ = std::move(value); }

private:
    std::string category_;
    std::string subCategory_;
};

class TiTunesOwner {
public:
    const std::string& Name() const { return name_; }
    void SetName(std::string value) { name_ = std::move(value); }
    const std::string& EmailAddress() const { return emailAddress_; }
    void SetEmailAddress(std::string value) { emailAddress_ = std::move(value); }

private:
    std::string name_;
    std::string emailAddress_;
};

class TiTunesKeyword {
public:
    const std::string& Value() const { return value_; }
    void SetValue(std::string value) { value_ = std::move(value); }

private:
    std::string value_;
};

using TiTunesKeywords = OwnedCollection<TiTunesKeyword>;

// Appends the blank-separated words of the text (trimmed first; two blanks give an empty keyword).
void SplitKeywords(std::string_view text, TiTunesKeywords& keywords);
// "rock pop"
std::string JoinKeywords(const TiTunesKeywords& keywords);
// " rock pop": each keyword preceded by a blank.
std::string JoinItemKeywords(const TiTunesKeywords& keywords);

class TiTunesDuration {
public:
    int Hour() const { return hour_; }
    void SetHour(int value) { hour_ = value; }
    int Minute() const { return minute_; }
    void SetMinute(int value) { minute_ = value; }
    int Second() const { return second_; }
    void SetSecond(int value) { second_ = value; }
    // "1:5:07": hours and minutes as they are, seconds with a leading zero below 10.
    std::string Duration() const;
    // Hour, minute and second from "h:m:s"; a part that is no decimal number raises EConvertError,
    // the numbers assigned before it keeping their new values.
    void SetDuration(std::string_view text);

private:
    int hour_ = 0;
    int minute_ = 0;
    int second_ = 0;
};

// What the iTunes elements of a channel and of an item have in common.
class TiTunesExtra {
public:
    const std::string& Author() const { return author_; }
    void SetAuthor(std::string value) { author_ = std::move(value); }
    bool Block() const { return block_; }
    void SetBlock(bool value) { block_ = value; }
    TiTunesCategory& Category() { return category_; }
    const TiTunesCategory& Category() const { return category_; }
    bool Explict() const { return explict_; }
    void SetExplict(bool value) { explict_ = value; }
    TiTunesKeywords& KeyWords() { return keyWords_; }
    const TiTunesKeywords& KeyWords() const { return keyWords_; }
    const std::string& Subtitle() const { return subtitle_; }
    void SetSubtitle(std::string value) { subtitle_ = std::move(value); }
    // Kept to its first 4000 characters.
    const std::string& Summary() const { return summary_; }
    void SetSummary(std::string value);

    void SetKeywordsText(std::string_view text) { SplitKeywords(text, keyWords_); }
    // "yes" or "no"
    std::string ExplicitText() const;

private:
    std::string author_;
    bool block_ = false;
    TiTunesCategory category_;
    bool explict_ = false;
    TiTunesKeywords keyWords_;
    std::string subtitle_;
    std::string summary_;
};

class TiTunesChannelExtra : public TiTunesExtra {
public:
    TiTunesOwner& Owner() { return owner_; }
    const TiTunesOwner& Owner() const { return owner_; }
    const std::string& Image() const { return image_; }
    void SetImage(std::string value) { image_ = std::move(value); }

    std::string GetKeywordsText() const { return JoinKeywords(KeyWords()); }

private:
    TiTunesOwner owner_;
    std::string image_;
};

class TiTunesItemExtra : public TiTunesExtra {
public:
    TiTunesDuration& Duration() { return duration_; }
    const TiTunesDuration& Duration() const { return duration_; }

private:
    TiTunesDuration duration_;
};

// The first count characters of UTF-8 text (a character is never cut in half).
std::string FirstCharacters(const std::string& text, std::size_t count);

}  // namespace feeds
