/*
 * Implements a field's typed access to the value its dataset holds for it in the active row. Every
 * read goes through Raw and every write through Store, and both hand off to the dataset, so the
 * field keeps no value of its own. Setters first pass the value through Coerce, which converts it
 * to the field's type or raises. Readers turn the raw variant back into the requested type, and
 * PlainText and FormatDisplay produce text.
 */
#include "platform/dataset/field.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/format_float.h"
#include "platform/dataset/storage.h"
#include "platform/win/convert_error.h"

namespace {

// Cuts a UTF-8 text after `size` code points.
std::string CutToSize(const std::string& text, int size)
{
    // A size of 0 or less means no limit, so the text is returned whole.
    if (size <= 0)
        return text;
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only lead bytes are counted, since continuation bytes match 10xxxxxx. The cut falls
        // before the lead byte of code point size + 1. Example: size 2 on "aéb" finds the third
        // lead byte ('b') at index 3 and returns "aé", keeping both bytes of é.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == size)
            return text.substr(0, i);
    }
    return text;
}

std::int64_t TextToLargeInt(const std::string& text, std::int64_t low, std::int64_t high)
{
    // Blanks may stand before the number, and spaces after it.
    std::string_view number = text;
    // Any whitespace is skipped in front, but only plain spaces are trimmed at the end, so a
    // trailing tab makes the text fail to parse.
    while (!number.empty() && std::isspace(static_cast<unsigned char>(number.front())))
        number.remove_prefix(1);
    while (!number.empty() && number.back() == ' ')
        number.remove_suffix(1);
    const std::optional<std::int64_t> value = win::ParseInteger<std::int64_t>(number);
    // A text that does not parse and a value outside [low, high] both raise the same
    // EConvertError.
    if (!value || *value < low || *value > high)
        throw EConvertError("'" + text + "' is not a valid integer value");
    return *value;
}

std::int64_t TextToLargeInt(const std::string& text)
{
    return TextToLargeInt(text, INT64_MIN, INT64_MAX);
}

int TextToInteger(const std::string& text)
{
    // The narrowing cast cannot lose data because the parse is already limited to the int range.
    return static_cast<int>(TextToLargeInt(text, INT_MIN, INT_MAX));
}

// Date-times as text: "YYYY-MM-DD", with " HH:MM:SS" when the time is not midnight.
std::string DateTimeToText(TDateTime value)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    char buffer[40];
    // Milliseconds are not written, and a time that has only milliseconds prints as the bare date.
    if (h == 0 && mi == 0 && s == 0)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, mo, d);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buffer;
}

TDateTime TextToDateTime(const std::string& text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    // Each %n stores the characters consumed so far. The second %n overwrites the first only when
    // all three time parts were read. n counts conversions, not %n, so it is 3 for a date alone
    // and 6 for a date with a time.
    const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%n %2d:%2d:%2d%n", &y, &mo, &d, &used, &h, &mi, &s, &used);
    // A partial time such as "2020-01-02 12" gives n = 4 and is refused. Any trailing character
    // leaves used short of the text's length and is also refused.
    if ((n != 3 && n != 6) || static_cast<std::size_t>(used) != text.size())
        throw EConvertError("'" + text + "' is not a valid date and time");
    // Parts that scan but do not exist, such as a month of 13, make EncodeDate or EncodeTime throw
    // EConvertError.
    const TDateTime date = EncodeDate(y, mo, d);
    return date + EncodeTime(h, mi, s, 0);
}

}  // namespace

// String fields start with a size of 20 characters, and the other types have no size.
TField::TField(TFieldType type, TFieldKind kind) : dataType_(type), fieldKind_(kind), size_(type == ftString ? 20 : 0)
{
}

const TVariant& TField::Raw() const
{
    // A field that has not joined a dataset cannot read or write.
    if (!dataSet_)
        throw EDatabaseError("Field '" + fieldName_ + "' has no dataset");
    // The dataset decides which row's value this is; see the active-row rules on the class.
    return dataSet_->FieldValue(*this);
}

void TField::Store(TVariant value)
{
    if (!dataSet_)
        throw EDatabaseError("Field '" + fieldName_ + "' has no dataset");
    dataSet_->SetFieldValue(*this, std::move(value));
}

void TField::AccessError(const char* typeName) const
{
    throw EDatabaseError("Cannot access field '" + fieldName_ + "' as type " + typeName);
}

std::string TField::BoolText(bool value) const
{
    if (displayValues_.empty())
        return value ? "True" : "False";
    const std::size_t semicolon = displayValues_.find(';');
    // Without a semicolon the whole text stands for true and false reads as empty. Example:
    // "Yes;No" gives "Yes" and "No", and "Yes" alone gives "Yes" and "".
    if (semicolon == std::string::npos)
        return value ? displayValues_ : "";
    return value ? displayValues_.substr(0, semicolon) : displayValues_.substr(semicolon + 1);
}

TVariant TField::Coerce(const TVariant& value) const
{
    const auto& v = value.Data();
    // A null value stays null for every field type, and so does an empty string.
    if (value.IsNull())
        return {};
    if (const auto* text = std::get_if<std::string>(&v)) {
        if (text->empty())
            return {};
        switch (dataType_) {
            case ftString:
                return CutToSize(*text, size_);
            case ftInteger:
                return TextToInteger(*text);
            case ftLargeint:
                return TextToLargeInt(*text);
            case ftDateTime:
                return TextToDateTime(*text);
            case ftBoolean:
                // Text for a Boolean field must match this field's own true or false text under
                // win::SameTextAscii.
                if (win::SameTextAscii(*text, BoolText(true)))
                    return true;
                if (win::SameTextAscii(*text, BoolText(false)))
                    return false;
                throw EDatabaseError("'" + *text + "' is not a valid boolean value for field '" + fieldName_ + "'");
        }
    }
    if (dataType_ == ftString) {
        // Integers become decimal text and are not cut to Size here.
        if (const int* i = std::get_if<int>(&v))
            return std::to_string(*i);
        if (const std::int64_t* i = std::get_if<std::int64_t>(&v))
            return std::to_string(*i);
        // A double is taken as a date-time and written as its date text.
        if (const double* d = std::get_if<double>(&v))
            return CutToSize(DateTimeToText(*d), size_);
        // By this point the only alternative left is bool, because null and string were handled
        // above.
        return CutToSize(BoolText(std::get<bool>(v)), size_);
    }
    // Apart from widening int to int64 for Largeint fields, a value is accepted only when it
    // already holds the field's own type. So an int64 into an Integer field or an int into a
    // DateTime field ends in AccessError.
    if (dataType_ == ftInteger && std::holds_alternative<int>(v))
        return value;
    if (dataType_ == ftLargeint && std::holds_alternative<std::int64_t>(v))
        return value;
    if (dataType_ == ftLargeint && std::holds_alternative<int>(v))
        return static_cast<std::int64_t>(std::get<int>(v));
    if (dataType_ == ftDateTime && std::holds_alternative<double>(v))
        return value;
    if (dataType_ == ftBoolean && std::holds_alternative<bool>(v))
        return value;
    // The error names the type of the incoming value, not the field's type.
    AccessError(std::holds_alternative<int>(v)            ? "Integer"
                : std::holds_alternative<std::int64_t>(v) ? "Largeint"
                : std::holds_alternative<double>(v)       ? "DateTime"
                                                          : "Boolean");
}

std::string TField::PlainText(const TVariant& value) const
{
    const auto& v = value.Data();
    if (value.IsNull())
        return "";
    // Gives the value as text with no DisplayFormat. AsString uses it directly, and FormatDisplay
    // falls back to it.
    if (const auto* text = std::get_if<std::string>(&v))
        return *text;
    if (const int* i = std::get_if<int>(&v))
        return std::to_string(*i);
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    if (const double* d = std::get_if<double>(&v))
        return DateTimeToText(*d);
    return BoolText(std::get<bool>(v));
}

std::string TField::FormatDisplay(const TVariant& value) const
{
    // DisplayFormat only applies to integer values, and a null value never holds an integer, so
    // null still displays as "".
    if (const int* i = std::get_if<int>(&value.Data()); i && !displayFormat_.empty())
        return FormatFloat(displayFormat_, *i);
    if (const std::int64_t* i = std::get_if<std::int64_t>(&value.Data()); i && !displayFormat_.empty())
        return FormatFloat(displayFormat_, static_cast<double>(*i));
    return PlainText(value);
}

bool TField::IsNull() const
{
    return Raw().IsNull();
}
void TField::Clear()
{
    Store({});
}

std::string TField::AsString() const
{
    return PlainText(Raw());
}
void TField::SetAsString(const std::string& value)
{
    Store(Coerce(value));
}

int TField::AsInteger() const
{
    const TVariant& raw = Raw();
    // A string field's text is parsed on each read, and text that does not parse raises
    // EConvertError.
    if (dataType_ == ftString)
        return raw.IsNull() ? 0 : TextToInteger(std::get<std::string>(raw.Data()));
    if (dataType_ != ftInteger)
        AccessError("Integer");
    return raw.IsNull() ? 0 : std::get<int>(raw.Data());
}
void TField::SetAsInteger(int value)
{
    Store(Coerce(value));
}

std::int64_t TField::AsLargeInt() const
{
    const TVariant& raw = Raw();
    if (dataType_ == ftString)
        return raw.IsNull() ? 0 : TextToLargeInt(std::get<std::string>(raw.Data()));
    if (dataType_ != ftLargeint)
        AccessError("Largeint");
    return raw.IsNull() ? 0 : std::get<std::int64_t>(raw.Data());
}
void TField::SetAsLargeInt(std::int64_t value)
{
    Store(Coerce(value));
}

TDateTime TField::AsDateTime() const
{
    const TVariant& raw = Raw();
    if (dataType_ == ftString)
        return raw.IsNull() ? 0.0 : TextToDateTime(std::get<std::string>(raw.Data()));
    if (dataType_ != ftDateTime)
        AccessError("DateTime");
    return raw.IsNull() ? 0.0 : std::get<double>(raw.Data());
}
void TField::SetAsDateTime(TDateTime value)
{
    Store(Coerce(value));
}

bool TField::AsBoolean() const
{
    const TVariant& raw = Raw();
    if (dataType_ == ftString) {
        if (raw.IsNull())
            return false;
        const std::string& text = std::get<std::string>(raw.Data());
        // String fields accept only "True" or "False" here, compared with win::SameTextAscii;
        // DisplayValues plays no part in this.
        if (win::SameTextAscii(text, "True"))
            return true;
        if (win::SameTextAscii(text, "False"))
            return false;
        throw EConvertError("'" + text + "' is not a valid boolean value");
    }
    if (dataType_ != ftBoolean)
        AccessError("Boolean");
    // A null Boolean reads as false.
    return !raw.IsNull() && std::get<bool>(raw.Data());
}
void TField::SetAsBoolean(bool value)
{
    Store(Coerce(value));
}

TVariant TField::Value() const
{
    return Raw();
}
void TField::SetValue(const TVariant& value)
{
    // Like every setter, SetValue converts through Coerce, so an int set on a string field is
    // stored as its decimal text.
    Store(Coerce(value));
}

std::string TField::DisplayText() const
{
    return FormatDisplay(Raw());
}
