#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "storage/atomic_write.h"
#include "storage/failing_write_steps.h"
#include "utils/bytes.h"
#include "utils/uuid.h"

namespace ferrolume::testing_support {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
  public:
    explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path())
        : path_(parent / ("ferrolume-test-" + uuid4())) {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// The message of the error `action` raises, or "(no error)".
inline std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write test file " + path.string());
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read test file " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Bytes bytes_of(const std::string& text) {
    const ByteView view = as_bytes(text);
    return {view.begin(), view.end()};
}

// Names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The payloads ("<id>.dat") in a vault's data folder, sorted: what a test
// counts when entry records and tombstones sit beside them.
inline std::vector<std::string> payload_names_in(const std::filesystem::path& data_dir) {
    std::vector<std::string> names = names_in(data_dir);
    std::erase_if(names, [](const std::string& name) { return !name.ends_with(".dat"); });
    return names;
}

// Makes the given write step fail (with EIO) while in scope; the n-th time
// the step is reached when `occurrence` is given (1-based).
class ScopedWriteFault {
  public:
    explicit ScopedWriteFault(std::string step, int occurrence = 1)
        : step_(std::move(step)), occurrence_(occurrence) {
        set_write_step_hook([this](const char* step) {
            if (step_ == step && ++seen_ == occurrence_) {
                throw std::system_error(EIO, std::generic_category(), "fallo inyectado");
            }
        });
    }
    ~ScopedWriteFault() { set_write_step_hook({}); }
    ScopedWriteFault(const ScopedWriteFault&) = delete;
    ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;

  private:
    std::string step_;
    int occurrence_;
    int seen_ = 0;
};

inline const std::vector<std::string>& write_steps() {
    static const std::vector<std::string> steps{"create", "write", "fsync", "rename"};
    return steps;
}

}  // namespace ferrolume::testing_support
