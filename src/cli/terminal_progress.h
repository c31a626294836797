#pragma once

#include <cstdint>
#include <string>

namespace ferrolume::cli {

// A one-line percentage on standard error for long operations. It shows
// only when standard error is a terminal, so scripts and logs see nothing.
class TerminalProgress {
  public:
    explicit TerminalProgress(std::string label);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void update(std::uint64_t done, std::uint64_t total);
    void set_label(std::string label);

    // Clears the line, so that messages that follow start clean.
    void clear();

    static bool is_shown() noexcept;

  private:
    std::string label_;
    int last_percent_ = -1;
    bool line_written_ = false;
};

}  // namespace ferrolume::cli
