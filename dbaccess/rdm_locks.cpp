/*
 * Keeps lock entries in two parallel arrays of equal capacity: requests_, the contiguous
 * lock_request block handed to the runtime, and locks_, the RDMLock objects. Index i of both
 * describes one entry, and slots from count_ on are zeroed. Append, RemoveAt and Truncate keep the
 * pair in step, while Merge and Remove compare entries with SameItem.
 */
#include "dbaccess/rdm_locks.h"

RDMLocks::RDMLocks(RDMDb* db) : requests_(20, lock_request{0, 0}), locks_(20), db_(db) {}

RDMLocks::RDMLocks(RDMDb* db, char type, std::initializer_list<std::int32_t> items) : RDMLocks(db)
{
    Add(type, items);
}

void RDMLocks::Add(char type, std::initializer_list<std::int32_t> items)
{
    // A first item of 0 is still added; only a later 0 ends the list. So {10005, 10012, 0, 10015}
    // gives two entries, and {0, 20001, 0} gives 0 and 20001.
    bool first = true;
    for (std::int32_t item : items) {
        if (!first && item == 0)
            break;
        first = false;
        Append(std::make_unique<RDMLock>(item, type));
    }
}

void RDMLocks::Reserve(std::int32_t needed)
{
    // Adds whole capacity steps: with capacity 40 and 71 needed, the result is 80; a need within
    // capacity changes nothing.
    std::int32_t capacity = capacity_;
    while (needed > capacity)
        capacity += capacity_;
    if (capacity == capacity_)
        return;
    requests_.resize(capacity, lock_request{0, 0});
    locks_.resize(capacity);
    capacity_ = capacity;
}

void RDMLocks::Append(std::unique_ptr<RDMLock> lock)
{
    if (count_ == capacity_)
        Reserve(capacity_ * 2);
    requests_[count_] = lock_request{lock->item, lock->type};
    locks_[count_] = std::move(lock);
    ++count_;
}

void RDMLocks::RemoveAt(std::int32_t i)
{
    for (std::int32_t j = i; j + 1 < count_; ++j) {
        locks_[j] = std::move(locks_[j + 1]);
        requests_[j] = requests_[j + 1];
    }
    --count_;
    locks_[count_].reset();
    requests_[count_] = lock_request{0, 0};
}

void RDMLocks::Truncate(std::int32_t count)
{
    while (count_ > count) {
        --count_;
        locks_[count_].reset();
        requests_[count_] = lock_request{0, 0};
    }
}

namespace {

// The same item: by `item` when the lock names one, else by `altItem`.
bool SameItem(const RDMLock& held, const RDMLock& lock)
{
    if (lock.item != 0 && lock.altItem == 0)
        return held.item == lock.item;
    if (lock.altItem != 0 && lock.item == 0)
        return held.altItem == lock.altItem;
    return false;
}

}  // namespace

std::int32_t RDMLocks::IndexOf(const RDMLock& lock) const
{
    for (std::int32_t i = 0; i < count_; ++i)
        if (SameItem(*locks_[i], lock))
            return i;
    return -1;
}

void RDMLocks::Merge(RDMLocks& requests)
{
    // Walks backwards, so that RemoveAt shifts only entries already visited.
    for (std::int32_t i = requests.count_ - 1; i >= 0; --i) {
        RDMLock& request = *requests.locks_[i];
        std::int32_t held = IndexOf(request);
        if (held < 0)
            continue;
        // A read over a held write, or a repeat of the held type, is dropped; a write over a held
        // read stays as an upgrade.
        if (request.type == 'w' && locks_[held]->type == 'r')
            request.mode = 'k';
        else
            requests.RemoveAt(i);
    }
    Reserve(count_ + requests.count_);
    for (std::int32_t i = 0; i < requests.count_; ++i)
        Append(std::make_unique<RDMLock>(*requests.locks_[i]));
}

void RDMLocks::Remove(const RDMLocks& requests)
{
    std::vector<bool> drop(static_cast<std::size_t>(count_), false);
    bool any = false;
    // Every held entry of a named item is marked, so a read and its later upgrade both go.
    for (std::int32_t i = requests.count_ - 1; i >= 0; --i)
        for (std::int32_t j = 0; j < count_; ++j)
            if (!drop[j] && SameItem(*locks_[j], *requests.locks_[i]))
                drop[j] = any = true;
    if (!any)
        return;
    // The remaining entries move to the front in their order.
    std::int32_t kept = 0;
    for (std::int32_t j = 0; j < count_; ++j) {
        if (drop[j])
            continue;
        if (kept != j) {
            locks_[kept] = std::move(locks_[j]);
            requests_[kept] = requests_[j];
        }
        ++kept;
    }
    Truncate(kept);
}
