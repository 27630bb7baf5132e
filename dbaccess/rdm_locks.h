#pragma once
// Lock requests: one list serves as the requests of one lock call and as the locks a database holds.
#include "platform/rdm/rdm.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class RDMDb;

class RDMLock {
public:
    RDMLock(std::int32_t item, char type) : item(item), type(type) {}

    std::int32_t item;         // record type 10000-19999 or set type from 20000
    char type;                 // 'r' read, 'w' write
    std::int32_t altItem = 0;  // names the item when `item` is 0; always 0 here
    char mode = 0;             // 'k': a write request that upgrades a held read lock
};

class RDMLocks {
public:
    explicit RDMLocks(RDMDb* db);
    // Adds each item with that type; the items end at the first 0 after the first one.
    RDMLocks(RDMDb* db, char type, std::initializer_list<std::int32_t> items);
    RDMLocks(const RDMLocks&) = delete;
    RDMLocks& operator=(const RDMLocks&) = delete;

    void Add(char type, std::initializer_list<std::int32_t> items);
    // Takes the requests of `requests` that are not held yet into this (held) list and leaves
    // only those in `requests`; a write request over a held read lock stays, marked 'k'.
    void Merge(RDMLocks& requests);
    // Drops every held entry of an item that `requests` names.
    void Remove(const RDMLocks& requests);
    std::int32_t IndexOf(const RDMLock& lock) const;

    std::int32_t Count() const { return count_; }
    std::int32_t Capacity() const { return capacity_; }
    const RDMLock& At(std::int32_t i) const { return *locks_[i]; }
    lock_request* Requests() { return requests_.data(); }
    RDMDb* Db() const { return db_; }

private:
    friend class RDMDb;
    void Append(std::unique_ptr<RDMLock> lock);
    void RemoveAt(std::int32_t i);
    void Truncate(std::int32_t count);  // drops the entries from `count` on
    void Reserve(std::int32_t needed);  // grows in steps of the current capacity

    std::vector<lock_request> requests_;
    std::vector<std::unique_ptr<RDMLock>> locks_;
    std::int32_t count_ = 0;
    std::int32_t capacity_ = 20;
    RDMDb* db_;
};
