/*
 * Keeps the rows that a dataset and its clones share: rows by id, an insertion order, and for each
 * unique key a map from key values to row id. Put and Erase update those maps together with the
 * rows, and DuplicateOf asks them before a row is stored. CompareValues orders values for the maps
 * through TKeyLess, with nulls first and texts optionally case-folded.
 */
#include "platform/dataset/storage.h"

#include <cctype>

int TDataStore::FindColumn(const std::string& name) const
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (win::SameTextAscii(columns[i].name, name))
            return static_cast<int>(i);
    return -1;
}

std::string FoldCase(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += win::AsciiLower(static_cast<char>(c));
            continue;
        }
        // Two-byte sequences reach up to U+07FF; only U+00C0..U+017E have case pairs worth folding here.
        if ((c & 0xE0) == 0xC0 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            // Decodes the two bytes: "Á" (C3 81) gives U+00C1, plus 0x20 is U+00E1, written back
            // as C3 A1, "á".
            unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            // U+00D7 is the multiplication sign, which has no lower case.
            if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
                cp += 0x20;
            else if (((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) && cp % 2 == 0)
                cp += 1;
            else if (((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) && cp % 2 == 1)
                cp += 1;
            // Every folded code point stays below U+0800, so it still fits two bytes.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
            ++i;
            continue;
        }
        // Bytes of longer sequences and stray bytes are copied unchanged.
        out += static_cast<char>(c);
    }
    return out;
}

namespace {

template <class T>
int Order(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

double AsNumber(const TVariant::Storage& v)
{
    if (const int* i = std::get_if<int>(&v))
        return *i;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    return std::get<double>(v);
}

}  // namespace

int CompareValues(const TVariant& a, const TVariant& b, bool caseInsensitive)
{
    if (a.IsNull() || b.IsNull())
        return Order(!a.IsNull(), !b.IsNull());
    const auto& x = a.Data();
    const auto& y = b.Data();
    if (const auto* s = std::get_if<std::string>(&x)) {
        // Both values must hold text here; std::get throws otherwise.
        const std::string& t = std::get<std::string>(y);
        return caseInsensitive ? FoldCase(*s).compare(FoldCase(t)) : s->compare(t);
    }
    if (const bool* p = std::get_if<bool>(&x))
        return Order(*p, std::get<bool>(y));
    if (std::holds_alternative<int>(x) && std::holds_alternative<int>(y))
        return Order(std::get<int>(x), std::get<int>(y));
    if (std::holds_alternative<std::int64_t>(x) && std::holds_alternative<std::int64_t>(y))
        return Order(std::get<std::int64_t>(x), std::get<std::int64_t>(y));
    // Mixed int, int64 and double values compare as doubles.
    return Order(AsNumber(x), AsNumber(y));
}

bool TKeyLess::operator()(const std::vector<TVariant>& a, const std::vector<TVariant>& b) const
{
    // Compares the common prefix; when it is equal, the shorter key orders first.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (int c = CompareValues(a[i], b[i], caseInsensitive))
            return c < 0;
    return a.size() < b.size();
}

std::vector<TVariant> TUniqueKey::KeyOf(const std::vector<TVariant>& row) const
{
    std::vector<TVariant> key;
    key.reserve(columns.size());
    for (int column : columns)
        key.push_back(row[column]);
    return key;
}

std::uint64_t TDataStore::DuplicateOf(const std::vector<TVariant>& row, std::uint64_t self) const
{
    for (const TUniqueKey& key : uniqueKeys) {
        const auto found = key.rows.find(key.KeyOf(row));
        // Skipping `self` lets an edited row keep its own key; 0 stands for none, and nextId
        // starts at 1.
        if (found != key.rows.end() && found->second != self)
            return found->second;
    }
    return 0;
}

void TDataStore::Put(std::uint64_t id, std::vector<TVariant> row)
{
    // Erasing first drops the entries of the row's old keys, so a changed key leaves no entry
    // pointing at this id.
    Erase(id);
    for (TUniqueKey& key : uniqueKeys)
        key.rows[key.KeyOf(row)] = id;
    rows[id] = std::move(row);
}

void TDataStore::Erase(std::uint64_t id)
{
    const auto found = rows.find(id);
    if (found == rows.end())
        return;
    for (TUniqueKey& key : uniqueKeys) {
        const auto entry = key.rows.find(key.KeyOf(found->second));
        // An entry that another id holds is left alone.
        if (entry != key.rows.end() && entry->second == id)
            key.rows.erase(entry);
    }
    rows.erase(found);
}

void TDataStore::Clear()
{
    // Column and key definitions, nextId and version stay as they are.
    rows.clear();
    order.clear();
    for (TUniqueKey& key : uniqueKeys)
        key.rows.clear();
}
