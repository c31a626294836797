/*
 * Starts the command-line program for tests and collects its exit status and output. run_cli
 * connects the child to plain files and reads them once it has ended. TerminalSession connects it
 * to a pseudo-terminal and gathers what appears there in a transcript, so a test waits for a
 * prompt, types, and then calls finish. Both build the argument list before forking and report a
 * death by signal as 128 plus its number.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Runs the built ferrolume-cli as a child process, the way a script would.
namespace ferrolume::cli_test {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// A fresh folder under the system's temporary folder.
inline std::filesystem::path make_temp_dir() {
    // mkdtemp replaces the X's inside this string, so it must be writable and holds the real path
    // afterwards.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ferrolume-cli-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

inline std::string read_file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A program's output, a line at a time.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The pointers lead into `arguments` and a static string, so the caller must keep `arguments`
// alive and unchanged until the child has called execv.
inline std::vector<char*> argv_for(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    static std::string program = FERROLUME_CLI_PATH;
    argv.push_back(program.data());
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    return argv;
}

inline int wait_for_exit(pid_t child) {
    int raw = 0;
    while (::waitpid(child, &raw, 0) < 0) {
        // A signal that interrupts the wait is no failure; the wait starts again.
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    }
    // A child killed by SIGKILL (9) yields 137, the way a shell reports it.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Standard input, output and error are plain files (never a terminal), so the
// child reads passwords as lines and must print no progress.
inline CliResult run_cli(std::vector<std::string> arguments, const std::string& input,
                         const std::filesystem::path& scratch_dir) {
    const auto in_path = scratch_dir / "stdin.txt";
    const auto out_path = scratch_dir / "stdout.txt";
    const auto err_path = scratch_dir / "stderr.txt";
    write_file_text(in_path, input);
    std::vector<char*> argv = argv_for(arguments);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    // The child leaves through execv or _exit, never by returning or throwing, so it cannot go on
    // running the test program's own code. Status 126 means its files could not be opened, 127
    // that the program could not be started.
    if (child == 0) {
        const int in = ::open(in_path.c_str(), O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            ::_exit(126);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    CliResult result;
    // The output files are complete only once the child has ended, so they are read after this.
    result.status = wait_for_exit(child);
    result.out = read_file_text(out_path);
    result.err = read_file_text(err_path);
    return result;
}

// A pseudo-terminal session: the child's standard input, output and error
// are the terminal, as for a person typing.
class TerminalSession {
  public:
    explicit TerminalSession(std::vector<std::string> arguments) {
        // O_NOCTTY keeps the new terminal from becoming the test program's own controlling
        // terminal.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        // Copied at once, because ptsname returns a pointer to storage that a later call may
        // overwrite.
        const std::string slave_name = ::ptsname(master_);
        std::vector<char*> argv = argv_for(arguments);
        child_ = ::fork();
        if (child_ < 0)
            throw std::runtime_error("fork failed");
        if (child_ == 0) {
            ::setsid();
            // Start from the most permissive core limit, so that only the
            // program itself can have lowered it.
            rlimit core{};
            if (::getrlimit(RLIMIT_CORE, &core) == 0) {
                core.rlim_cur = core.rlim_max;
                ::setrlimit(RLIMIT_CORE, &core);
            }
            // The child has just started a session without a terminal; on Linux this open makes
            // the pseudo-terminal its controlling one.
            const int slave = ::open(slave_name.c_str(), O_RDWR);
            if (slave < 0)
                ::_exit(126);
            ::dup2(slave, STDIN_FILENO);
            ::dup2(slave, STDOUT_FILENO);
            ::dup2(slave, STDERR_FILENO);
            ::close(master_);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }

    // Ends a child that a failed assertion left running, and reaps it so that no zombie stays
    // behind.
    ~TerminalSession() {
        if (master_ >= 0)
            ::close(master_);
        if (child_ > 0 && !finished_) {
            ::kill(child_, SIGKILL);
            wait_for_exit(child_);
        }
    }

    // Reads what the terminal shows until `text` appears (or times out).
    bool wait_for(const std::string& text,
                  std::chrono::seconds timeout = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Searches the whole transcript, so a text that was already shown before the call succeeds
        // at once.
        while (transcript_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            if (!read_some(100))
                continue;
        }
        return true;
    }

    void type(const std::string& text) {
        // A partial write counts as a failure too, since the child would otherwise wait for the
        // rest of a line.
        if (::write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            throw std::runtime_error("write to terminal failed");
        }
    }

    // Waits for the child to end, collecting everything it still shows.
    int finish() {
        int raw = 0;
        for (;;) {
            // Output is read between the checks, because a child that fills the terminal's buffer
            // would block and never end.
            read_some(50);
            const pid_t done = ::waitpid(child_, &raw, WNOHANG);
            if (done == child_)
                break;
            if (done < 0 && errno != EINTR)
                throw std::runtime_error("waitpid failed");
        }
        // From here the pid is reaped and may be reused, so the destructor must not signal it.
        finished_ = true;
        // Collects what the child wrote just before it ended.
        while (read_some(50)) {
        }
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }

    const std::string& transcript() const { return transcript_; }
    pid_t pid() const { return child_; }

  private:
    bool read_some(int timeout_ms) {
        pollfd fd{master_, POLLIN, 0};
        // False covers a timeout, an error and a hang-up with nothing left to read.
        if (::poll(&fd, 1, timeout_ms) <= 0 || (fd.revents & POLLIN) == 0)
            return false;
        char buffer[4096];
        const ssize_t count = ::read(master_, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        transcript_.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    int master_ = -1;
    pid_t child_ = -1;
    bool finished_ = false;
    std::string transcript_;
};

}  // namespace ferrolume::cli_test
