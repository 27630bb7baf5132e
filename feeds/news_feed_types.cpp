/*
 * Implements the storing rules of the model's setters, the placeholder texts of required fields,
 * and the random identifiers given to new item GUIDs. Text setters with a present flag go through
 * SetText, so the flag changes only when a different value arrives. Width, height, TTL and port
 * are clamped as they are stored. Each TRSSItemGUID takes a new NewGUIDText value, drawn from a
 * generator that each thread seeds once.
 */
#include "feeds/news_feed_types.h"

#include <sys/random.h>

#include <cstdint>
#include <random>

namespace feeds {

namespace {

// Text rule: only a different value is stored, and the flag then says whether it is non-empty.
void SetText(std::string& field, bool& flag, std::string value)
{
    if (value != field) {
        field = std::move(value);
        flag = !field.empty();
    }
}

bool BlankOnly(const std::string& s)
{
    // Every byte 0..32 (control characters and space) counts as blank; bytes of UTF-8 multi-byte
    // characters are above 127, so they never do.
    for (char c : s)
        if (static_cast<unsigned char>(c) > 32)
            return false;
    return true;
}

std::string OrPlaceholder(const std::string& value, const char* placeholder)
{
    return BlankOnly(value) ? std::string(placeholder) : value;
}

std::mt19937_64& Generator()
{
    // Seeded once per thread from the kernel; an identifier needs uniqueness, not secrecy.
    thread_local std::mt19937_64 engine = [] {
        std::uint64_t seed[2] = {0, 0};
        // A failed or short read falls back to std::random_device, building each 64-bit word from
        // two draws.
        if (getrandom(seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
            std::random_device device;
            seed[0] = (static_cast<std::uint64_t>(device()) << 32) ^ device();
            seed[1] = (static_cast<std::uint64_t>(device()) << 32) ^ device();
        }
        // seed_seq keeps only the low 32 bits of each entry, so each word is passed as its low
        // half and then its high half.
        std::seed_seq sequence{seed[0], seed[0] >> 32, seed[1], seed[1] >> 32};
        return std::mt19937_64(sequence);
    }();
    return engine;
}

}  // namespace

std::string NewGUIDText()
{
    std::uint64_t hi = Generator()(), lo = Generator()();
    // Random identifier (version 4, RFC 4122 variant).
    hi = (hi & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
    // The top two bits of lo become 10, so the fourth group starts with 8, 9, A or B. The mask on
    // hi above puts 4 in bits 12..15, which is the first digit of the third group.
    lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "{";
    auto hex = [&](std::uint64_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i)
            text += kHex[(v >> (i * 4)) & 0xF];
    };
    // Groups of 8-4-4-4-12 digits: the top 32 bits of hi, its next 16, its low 16, the top 16 of
    // lo, then its low 48. hex prints only the lowest digits*4 bits of what it is given.
    hex(hi >> 32, 8);
    text += '-';
    hex(hi >> 16, 4);
    text += '-';
    hex(hi, 4);
    text += '-';
    hex(lo >> 48, 4);
    text += '-';
    hex(lo, 12);
    text += '}';
    return text;
}

std::string TRSSChannelReq::TitleText() const
{
    return OrPlaceholder(title_, sTitleRequired);
}
std::string TRSSChannelReq::LinkText() const
{
    return OrPlaceholder(link_, sLinkRequired);
}
std::string TRSSChannelReq::DescText() const
{
    return OrPlaceholder(desc_, sDescriptionRequired);
}

std::string TRSSImageReq::URL() const
{
    return OrPlaceholder(url_, sURLRequired);
}
std::string TRSSImageReq::Title() const
{
    return OrPlaceholder(title_, sTitleRequired);
}
std::string TRSSImageReq::Link() const
{
    return OrPlaceholder(link_, sLinkRequired);
}

void TRSSImageOpt::SetWidth(int value)
{
    if (value != width_) {
        // The comparison uses the value as passed: with 144 stored, SetWidth(200) stores 144 again
        // and still sets widthSet_.
        width_ = value < 0 ? 0 : value > 144 ? 144 : value;
        widthSet_ = true;
    }
}

void TRSSImageOpt::SetHeight(int value)
{
    if (value != height_) {
        height_ = value < 0 ? 0 : value > 400 ? 400 : value;
        heightSet_ = true;
    }
}

void TRSSImageOpt::SetDescription(std::string value)
{
    SetText(description_, descriptionSet_, std::move(value));
}

void TRSSChannelCategory::SetDomain(std::string value)
{
    SetText(domain_, domainSet_, std::move(value));
}

// Generator is the name and the version joined by a blank; setting it here does not touch
// generatorSet_.
TRSSChannelOpt::TRSSChannelOpt() : generator_(std::string(sNewsFeedName) + " " + sNewsFeedVersion), docs_(sRSSDocsURL)
{
}

void TRSSChannelOpt::SetCopyright(std::string value)
{
    SetText(copyright_, copyrightSet_, std::move(value));
}
void TRSSChannelOpt::SetManagingEditor(std::string value)
{
    SetText(managingEditor_, managingEditorSet_, std::move(value));
}
void TRSSChannelOpt::SetWebMaster(std::string value)
{
    SetText(webMaster_, webMasterSet_, std::move(value));
}
void TRSSChannelOpt::SetGenerator(std::string value)
{
    SetText(generator_, generatorSet_, std::move(value));
}
void TRSSChannelOpt::SetRating(std::string value)
{
    SetText(rating_, ratingSet_, std::move(value));
}

void TRSSChannelOpt::SetTTL(int value)
{
    if (value != ttl_) {
        // For example, SetTTL(-5) from 60 stores 0 and sets the flag, while SetTTL(60) on a new
        // channel changes nothing and leaves TTLSet false.
        ttl_ = value >= 1 ? value : 0;
        ttlSet_ = true;
    }
}

// Each constructed GUID, and so each new item, draws its own identifier.
TRSSItemGUID::TRSSItemGUID() : guid_(NewGUIDText()) {}

void TRSSItemCategory::SetDomain(std::string value)
{
    SetText(domain_, domainSet_, std::move(value));
}

void TRSSItem::SetTitle(std::string value)
{
    SetText(title_, titleSet_, std::move(value));
}
void TRSSItem::SetLink(std::string value)
{
    SetText(link_, linkSet_, std::move(value));
}
void TRSSItem::SetDescription(std::string value)
{
    SetText(description_, descriptionSet_, std::move(value));
}
void TRSSItem::SetComments(std::string value)
{
    SetText(comments_, commentsSet_, std::move(value));
}

}  // namespace feeds
