/*
 * Redraws a label and percentage on one terminal line, skipping updates that would not change the
 * number, and wipes the line on clear or destruction.
 */
#include "cli/terminal_progress.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "cli/display_text.h"

namespace ferrolume::cli {
namespace {

// Carriage return to the line start, then the ANSI sequence that erases to its end.
constexpr const char* CLEAR_LINE = "\r\x1b[K";

}  // namespace

TerminalProgress::TerminalProgress(std::string label) : label_(std::move(label)) {}

TerminalProgress::~TerminalProgress() {
    clear();
}

bool TerminalProgress::is_shown() noexcept {
    // Asked once per process; later calls reuse the answer.
    static const bool shown = ::isatty(STDERR_FILENO) == 1;
    return shown;
}

void TerminalProgress::set_label(std::string label) {
    label_ = std::move(label);
    // -1 is no real percentage, so the next update draws the new label even if the number is the
    // same.
    last_percent_ = -1;
}

void TerminalProgress::update(std::uint64_t done, std::uint64_t total) {
    if (!is_shown())
        return;
    // A total of zero counts as complete, which also avoids dividing by zero. Division truncates:
    // 199 of 200 shows 99%.
    const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    if (percent == last_percent_)
        return;
    last_percent_ = percent;
    std::fprintf(stderr, "%s%s %3d%%", CLEAR_LINE, printable(label_).c_str(), percent);
    std::fflush(stderr);
    line_written_ = true;
}

void TerminalProgress::clear() {
    if (!line_written_)
        return;
    std::fputs(CLEAR_LINE, stderr);
    std::fflush(stderr);
    line_written_ = false;
    last_percent_ = -1;
}

}  // namespace ferrolume::cli
