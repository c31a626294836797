#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ferrolume {

// A map from text keys that keeps insertion order: the order in which the
// manifest's files and the configuration's registry are written and listed.
// Replacing a value keeps its place; erasing keeps the order of the rest.
template <typename V>
class OrderedMap {
  public:
    using value_type = std::pair<std::string, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = typename std::vector<value_type>::iterator;

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    bool contains(const std::string& key) const { return index_.count(key) != 0; }

    const V* find(const std::string& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    V* find(const std::string& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }

    // Inserts at the end, or replaces in place when the key exists.
    void insert_or_assign(const std::string& key, V value) {
        auto it = index_.find(key);
        if (it != index_.end()) {
            items_[it->second].second = std::move(value);
            return;
        }
        index_.emplace(key, items_.size());
        items_.emplace_back(key, std::move(value));
    }

    // Inserts at the end when the key is new; false, changing nothing, when
    // it is taken. One look-up and one copy of the key, for readers that
    // fill a large map.
    bool insert_new(std::string key, V value) {
        if (!index_.try_emplace(key, items_.size()).second)
            return false;
        items_.emplace_back(std::move(key), std::move(value));
        return true;
    }

    bool erase(const std::string& key) {
        auto it = index_.find(key);
        if (it == index_.end())
            return false;
        const std::size_t pos = it->second;
        index_.erase(it);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
        for (auto& [k, idx] : index_) {
            if (idx > pos)
                --idx;
        }
        return true;
    }

    // Removes every listed key in one pass over the map (erasing them one
    // by one would pass over it once per key). Returns how many went.
    std::size_t erase_all(const std::vector<std::string>& keys) {
        std::unordered_set<std::string> doomed;
        for (const std::string& key : keys) {
            if (contains(key))
                doomed.insert(key);
        }
        if (doomed.empty())
            return 0;
        std::erase_if(items_,
                      [&](const value_type& item) { return doomed.count(item.first) != 0; });
        rebuild_index();
        return doomed.size();
    }

    // Items taken out by take_all, each with the place it had.
    using Taken = std::vector<std::pair<std::size_t, value_type>>;

    // Removes every listed key as erase_all does, handing the removed items
    // back with their places so that put_back can undo it without a copy of
    // the whole map.
    Taken take_all(const std::vector<std::string>& keys) {
        std::unordered_set<std::string> doomed;
        for (const std::string& key : keys) {
            if (contains(key))
                doomed.insert(key);
        }
        Taken taken;
        if (doomed.empty())
            return taken;
        std::vector<value_type> kept;
        kept.reserve(items_.size() - doomed.size());
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (doomed.count(items_[i].first) != 0)
                taken.emplace_back(i, std::move(items_[i]));
            else
                kept.push_back(std::move(items_[i]));
        }
        items_ = std::move(kept);
        rebuild_index();
        return taken;
    }

    // Puts items taken by take_all back in their places; the map must hold
    // what it held right after take_all.
    void put_back(Taken taken) {
        if (taken.empty())
            return;
        std::vector<value_type> merged;
        merged.reserve(items_.size() + taken.size());
        auto next = taken.begin();
        for (auto& item : items_) {
            while (next != taken.end() && next->first == merged.size())
                merged.push_back(std::move((next++)->second));
            merged.push_back(std::move(item));
        }
        for (; next != taken.end(); ++next)
            merged.push_back(std::move(next->second));
        items_ = std::move(merged);
        rebuild_index();
    }

    void clear() {
        items_.clear();
        index_.clear();
    }

    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }

  private:
    void rebuild_index() {
        index_.clear();
        for (std::size_t i = 0; i < items_.size(); ++i)
            index_.emplace(items_[i].first, i);
    }

    std::vector<value_type> items_;
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace ferrolume
