/*
 * Keeps observer lists free of duplicates and notifies over a copy, so an observer may add or
 * remove observers during its call; one removed meanwhile is skipped, and one added waits for the
 * next notification.
 */
#pragma once
#include <algorithm>
#include <vector>

#include "platform/dataset/dataset_observer.h"

// Calls `what` on every observer; one that an earlier call removed is skipped.
inline void NotifyObservers(const std::vector<TDataSetObserver*>& observers, void (TDataSetObserver::*what)())
{
    const std::vector<TDataSetObserver*> copy = observers;
    for (TDataSetObserver* observer : copy)
        if (std::find(observers.begin(), observers.end(), observer) != observers.end())
            (observer->*what)();
}

inline void AddUnique(std::vector<TDataSetObserver*>& observers, TDataSetObserver* observer)
{
    if (std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
}

inline void RemoveFrom(std::vector<TDataSetObserver*>& observers, TDataSetObserver* observer)
{
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}
