/*
 * Puts a yes-or-no question on standard error, reads one unbuffered line from standard input and
 * compares it, trimmed and in lower case, with the accepted answers.
 */
#include "cli/confirmation.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iostream>

namespace ferrolume::cli {
namespace {

// One byte at a time, so that nothing beyond the line is consumed.
std::string read_answer_line() {
    std::string line;
    for (;;) {
        char c = 0;
        const ssize_t count = ::read(STDIN_FILENO, &c, 1);
        if (count < 0 && errno == EINTR)
            continue;
        // End of input and read errors stop here as well; what was read so far is judged, and
        // nothing read means no.
        if (count <= 0 || c == '\n')
            break;
        line.push_back(c);
    }
    return line;
}

std::string normalised(std::string answer) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    answer.erase(answer.begin(), std::find_if_not(answer.begin(), answer.end(), blank));
    // base() of the reverse iterator points just past the last non-blank character, so the erase
    // removes the trailing blanks.
    answer.erase(std::find_if_not(answer.rbegin(), answer.rend(), blank).base(), answer.end());
    for (char& c : answer)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return answer;
}

}  // namespace

bool confirm(const std::string& question) {
    std::cerr << question << " [s/N]: " << std::flush;
    const std::string answer = normalised(read_answer_line());
    return answer == "s" || answer == "si" || answer == "sí" || answer == "y" || answer == "yes";
}

}  // namespace ferrolume::cli
