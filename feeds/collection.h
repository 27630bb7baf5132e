#pragma once
// An ordered collection that owns its entries (categories, keywords, items). Entries keep their
// address while the collection lives, so a reference from Add stays valid after later Adds.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace feeds {

// An index outside the collection: "List index out of bounds (5)".
class EListError : public std::out_of_range {
public:
    explicit EListError(int index) : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}
};

template <class T>
class OwnedCollection {
public:
    OwnedCollection() = default;
    OwnedCollection(const OwnedCollection&) = delete;
    OwnedCollection& operator=(const OwnedCollection&) = delete;

    // Appends a new, empty entry and returns it.
    T& Add()
    {
        entries_.push_back(std::make_unique<T>());
        return *entries_.back();
    }
    // The entry at a 0-based index; EListError outside 0 .. Count() - 1.
    T& GetItem(int index) const
    {
        if (index < 0 || index >= Count())
            throw EListError(index);
        return *entries_[static_cast<std::size_t>(index)];
    }
    T& operator[](int index) const { return GetItem(index); }
    int Count() const { return static_cast<int>(entries_.size()); }

private:
    std::vector<std::unique_ptr<T>> entries_;
};

}  // namespace feeds
