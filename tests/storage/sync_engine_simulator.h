#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>

// Two folders stand for one vault folder on two devices; sync() does what a
// file sync engine does between them, by that engine's rules. Per file, it
// compares each side with the state of the last sync: a change on one side
// is copied to the other (a deletion too), the same change on both is left
// alone, a modification beats a deletion, and two different modifications
// are a conflict that the last writer wins while the other version is kept
// under the engine's name for a conflict copy.
namespace ferrolume::testing_support {

enum class Side { a, b };

struct SyncEngineRules {
    std::string label;
    // The name of the copy that keeps `file_name` as `loser` left it; `serial`
    // tells apart the copies of one run (it stands for the clock).
    std::function<std::string(const std::string& file_name, Side loser, int serial)> conflict_name;
    // The temporary under which the engine writes a file that is still
    // arriving, or "" when it keeps partial files out of the folder.
    std::function<std::string(const std::string& file_name)> temporary_name;
    // rclone bisync keeps neither version under the original name.
    bool renames_both_versions = false;
    std::size_t max_conflict_copies = std::numeric_limits<std::size_t>::max();
};

// Splits "manifest.enc" into "manifest" and ".enc" (a name without a dot has
// no extension), as the engines do before inserting their tag.
inline std::pair<std::string, std::string> stem_and_extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

// The same name with a changed file name, in the same folder.
inline std::string renamed(const std::string& path,
                           const std::function<std::string(const std::string&)>& rename) {
    const std::filesystem::path relative(path);
    return (relative.parent_path() / rename(relative.filename().string())).string();
}

class SimulatedSync {
  public:
    using Snapshot = std::map<std::string, std::string>;  // relative path → content
    using InTransit = std::function<bool(const std::string& path)>;

    // The two folders are in sync now (one is a copy of the other).
    SimulatedSync(std::filesystem::path a, std::filesystem::path b, SyncEngineRules rules)
        : a_(std::move(a)), b_(std::move(b)), rules_(std::move(rules)) {
        last_sync_ = snapshot(a_);
    }

    // One sync. Changes whose path `in_transit` names do not arrive yet: the
    // receiving side gets the engine's temporary for them instead, and they
    // arrive at a later sync.
    void sync(Side last_writer, const InTransit& in_transit = {}) {
        remove_temporaries();
        const Snapshot on_a = snapshot(a_);
        const Snapshot on_b = snapshot(b_);
        Snapshot paths = last_sync_;
        paths.insert(on_a.begin(), on_a.end());
        paths.insert(on_b.begin(), on_b.end());
        for (const auto& [path, unused] : paths) {
            const auto a = find(on_a, path);
            const auto b = find(on_b, path);
            const auto before = find(last_sync_, path);
            if (a == b)
                continue;
            const bool a_changed = a != before;
            const bool b_changed = b != before;
            // The side that takes the other's version: the one that did not
            // change, else the one that deleted (a modification wins).
            const Side receiver = !a_changed   ? Side::a
                                  : !b_changed ? Side::b
                                  : !a         ? Side::a
                                               : Side::b;
            if (in_transit && in_transit(path)) {
                leave_temporary(receiver, path);
                continue;
            }
            if (a_changed && b_changed && a && b)
                resolve_conflict(path, *a, *b, last_writer);
            else
                put(receiver, path, receiver == Side::a ? b : a);
        }
        const Snapshot previous = last_sync_;
        last_sync_ = snapshot(a_);
        // What has not arrived is still a pending change at the next sync.
        for (const auto& [path, unused] : paths) {
            if (in_transit && in_transit(path) && find(on_a, path) != find(on_b, path)) {
                if (const auto before = find(previous, path))
                    last_sync_[path] = *before;
                else
                    last_sync_.erase(path);
            }
        }
    }

    const std::filesystem::path& folder(Side side) const { return side == Side::a ? a_ : b_; }

  private:
    static std::optional<std::string> find(const Snapshot& files, const std::string& path) {
        const auto it = files.find(path);
        return it == files.end() ? std::nullopt : std::optional(it->second);
    }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    bool is_temporary(const std::string& path) const { return temporaries_.count(path) != 0; }

    Snapshot snapshot(const std::filesystem::path& folder) const {
        Snapshot files;
        for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string path = std::filesystem::relative(item.path(), folder).string();
            if (item.is_regular_file() && !is_temporary(path))
                files[path] = read(item.path());
        }
        return files;
    }

    void put(Side side, const std::string& path, const std::optional<std::string>& content) {
        const std::filesystem::path target = folder(side) / path;
        if (!content) {
            std::filesystem::remove(target);
            return;
        }
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary | std::ios::trunc) << *content;
    }

    void put_both(const std::string& path, const std::optional<std::string>& content) {
        put(Side::a, path, content);
        put(Side::b, path, content);
    }

    void resolve_conflict(const std::string& path, const std::string& a, const std::string& b,
                          Side last_writer) {
        ++serial_;
        if (rules_.renames_both_versions) {
            put_both(path, std::nullopt);
            put_both(renamed(path,
                             [&](const std::string& n) {
                                 return rules_.conflict_name(n, Side::a, serial_);
                             }),
                     a);
            put_both(renamed(path,
                             [&](const std::string& n) {
                                 return rules_.conflict_name(n, Side::b, serial_);
                             }),
                     b);
            return;
        }
        const Side loser = last_writer == Side::a ? Side::b : Side::a;
        const std::string copy = renamed(
            path, [&](const std::string& n) { return rules_.conflict_name(n, loser, serial_); });
        put_both(path, last_writer == Side::a ? a : b);
        put_both(copy, loser == Side::a ? a : b);
        std::deque<std::string>& copies = copies_[path];
        copies.push_back(copy);
        while (copies.size() > rules_.max_conflict_copies) {
            put_both(copies.front(), std::nullopt);
            copies.pop_front();
        }
    }

    void leave_temporary(Side receiver, const std::string& path) {
        if (!rules_.temporary_name)
            return;
        const std::string temporary = renamed(path, rules_.temporary_name);
        temporaries_[temporary] = receiver;
        put(receiver, temporary, std::string("los primeros bloques"));
    }

    void remove_temporaries() {
        for (const auto& [temporary, side] : temporaries_)
            std::filesystem::remove(folder(side) / temporary);
        temporaries_.clear();
    }

    std::filesystem::path a_;
    std::filesystem::path b_;
    SyncEngineRules rules_;
    Snapshot last_sync_;
    std::map<std::string, Side> temporaries_;
    std::map<std::string, std::deque<std::string>> copies_;
    int serial_ = 0;
};

}  // namespace ferrolume::testing_support
