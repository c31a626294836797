#include "cli/password_input.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace ferrolume::cli {
namespace {

constexpr int INPUT_FD = STDIN_FILENO;
constexpr const char* NO_PASSWORD_MESSAGE =
    "No se recibió ninguna contraseña en la entrada estándar.";
constexpr const char* MISMATCH_MESSAGE = "Las contraseñas no coinciden.";

void write_to_stderr(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Terminal settings saved while echo is off, so that a signal arriving in
// the middle of typing still gives the user a terminal that echoes.
termios saved_terminal{};
volatile std::sig_atomic_t terminal_needs_restore = 0;

constexpr int RESTORING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restore_terminal_and_reraise(int signal_number) {
    if (terminal_needs_restore)
        ::tcsetattr(INPUT_FD, TCSAFLUSH, &saved_terminal);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Turns echo off for its lifetime; restores the terminal on every path.
class EchoOff {
  public:
    EchoOff() {
        if (::tcgetattr(INPUT_FD, &saved_terminal) != 0)
            return;
        for (std::size_t i = 0; i < std::size(RESTORING_SIGNALS); ++i) {
            previous_handlers_[i] = std::signal(RESTORING_SIGNALS[i], restore_terminal_and_reraise);
        }
        termios quiet = saved_terminal;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        terminal_needs_restore = 1;
        ::tcsetattr(INPUT_FD, TCSAFLUSH, &quiet);
    }

    ~EchoOff() {
        if (terminal_needs_restore)
            ::tcsetattr(INPUT_FD, TCSAFLUSH, &saved_terminal);
        terminal_needs_restore = 0;
        for (std::size_t i = 0; i < std::size(RESTORING_SIGNALS); ++i) {
            if (previous_handlers_[i] != SIG_ERR) {
                std::signal(RESTORING_SIGNALS[i], previous_handlers_[i]);
            }
        }
    }

    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    void (*previous_handlers_[std::size(RESTORING_SIGNALS)])(int) = {SIG_ERR, SIG_ERR, SIG_ERR,
                                                                     SIG_ERR};
};

// Reads up to the end of one line, one byte at a time, so that nothing
// beyond the line is consumed: the next password is still there to read.
SecretText read_line() {
    SecretText line;
    bool got_anything = false;
    for (;;) {
        char c = 0;
        const ssize_t count = ::read(INPUT_FD, &c, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw std::runtime_error(NO_PASSWORD_MESSAGE);
        if (count == 0)
            break;
        got_anything = true;
        if (c == '\n') {
            if (!line.empty() && line.view().back() == '\r')
                line.pop_back();
            return line;
        }
        line.push_back(c);
    }
    if (!got_anything)
        throw std::runtime_error(NO_PASSWORD_MESSAGE);
    return line;
}

}  // namespace

PasswordInput::PasswordInput() : from_terminal_(::isatty(INPUT_FD) == 1) {}

SecretText PasswordInput::read(const char* prompt) {
    if (!from_terminal_)
        return read_line();
    // Echo goes off before the prompt shows: whatever is typed after the
    // prompt is neither echoed nor discarded by the change of settings.
    // ECHONL still echoes the Enter key, so the next output starts on a new line.
    const EchoOff echo_off;
    write_to_stderr(prompt);
    return read_line();
}

SecretText PasswordInput::read_new(const char* prompt, const char* confirm_prompt) {
    SecretText password = read(prompt);
    if (!from_terminal_)
        return password;
    const SecretText confirmation = read(confirm_prompt);
    if (!(password == confirmation))
        throw std::runtime_error(MISMATCH_MESSAGE);
    return password;
}

}  // namespace ferrolume::cli
