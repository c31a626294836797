/*
 * Runs a real Syncthing process as a child of the test and drives it over HTTP on the loopback
 * interface. Construction generates an identity, then picks an API key and two ports. write_config
 * replaces the generated configuration using values from both instances, so both must be
 * constructed before either is configured, and start comes after that. Requests pass through call,
 * which turns an answer other than 200 into an exception. pid_ ties the process functions
 * together: it is positive only while there is a child still to be reaped. Output of both generate
 * and serve goes to log.txt in the home folder, whose end is quoted in errors.
 */
#include "cli/syncthing_instance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "cli/loopback_http.h"
#include "utils/uuid.h"

extern char** environ;

namespace ferrolume::cli_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto GENERATE_BOUND = 60s;
// Applies to each wait separately, so stop can take about 30 seconds: 15 after SIGTERM and 15
// after SIGKILL.
constexpr auto STOP_BOUND = 15s;
// A scan of the shared folder answers only when it is done; a large file
// on a loaded machine takes a while to hash.
constexpr auto REQUEST_BOUND = 120s;

// A file that cannot be opened reads as an empty string, not as an error.
std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The environment of the parent, with Syncthing's home and the switches
// that keep it from creating a default folder, upgrading or restarting.
std::vector<std::string> syncthing_environment(const fs::path& home) {
    std::vector<std::string> variables;
    for (char** item = environ; *item != nullptr; ++item) {
        const std::string variable = *item;
        // HOME must go because a second entry would leave it open which one the child sees. The
        // other test drops each variable that begins with ST, whatever its owner, so settings of
        // the parent's shell cannot reach the child.
        if (variable.rfind("HOME=", 0) != 0 && variable.rfind("ST", 0) != 0)
            variables.push_back(variable);
    }
    variables.push_back("HOME=" + home.string());
    variables.push_back("STNODEFAULTFOLDER=1");
    variables.push_back("STNOUPGRADE=1");
    variables.push_back("STNORESTART=1");
    return variables;
}

// The pointers refer to the strings in `texts`, which must stay alive and unchanged until exec has
// used them. The null at the end is how exec finds the end of the list.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts syncthing with `arguments`, its output appended to `log`.
pid_t spawn_syncthing(std::vector<std::string> arguments, const fs::path& home,
                      const fs::path& log) {
    // By convention the first argument is the program's own name; execvpe below also looks it up
    // on PATH.
    arguments.insert(arguments.begin(), "syncthing");
    // All lists are built before the fork. Another thread may hold the heap lock at that moment,
    // and in the child it would never be released, so the child's branch should not allocate.
    std::vector<std::string> environment = syncthing_environment(home);
    std::vector<char*> argv = pointers_to(arguments);
    std::vector<char*> envp = pointers_to(environment);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // The child must leave through exec or _exit. A return or a throw here would run the rest
        // of the test a second time, and a plain exit would flush the parent's copied buffers. The
        // codes 126 and 127 reach the parent as an ordinary exit status.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0)
            ::_exit(126);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

// The exit status of `child` once it ends within `bound`, or nothing.
std::optional<int> wait_for_exit_within(pid_t child, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    for (;;) {
        int raw = 0;
        // WNOHANG makes this return 0 while the child runs. When it returns the child's id the
        // child has been reaped, so its number must not be waited for or signalled again. A child
        // killed by SIGKILL (9) yields 128 + 9 = 137.
        const pid_t done = ::waitpid(child, &raw, WNOHANG);
        if (done == child)
            return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        // A child that cannot be waited for counts as ended, with status -1, so callers do not
        // wait out the bound.
        if (done < 0 && errno != EINTR)
            return -1;
        // Checked after waitpid, so even a bound of zero looks at the child once.
        if (Clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(50ms);
    }
}

// The id of the first device in a configuration `syncthing generate` wrote:
// the new identity itself.
std::string first_device_id(const std::string& config) {
    const std::string marker = "<device id=\"";
    const std::size_t start = config.find(marker);
    if (start == std::string::npos)
        throw std::runtime_error("no device id in the generated configuration");
    // For `<device id="ABC-DEF" name=...` this skips the 12 characters of the marker and takes the
    // text up to the next quote, ABC-DEF.
    const std::size_t begin = start + marker.size();
    return config.substr(begin, config.find('"', begin) - begin);
}

// Values are inserted as they are, here and in the other XML builders, so they must hold no
// characters that XML reserves.
std::string device_xml(const std::string& id, const std::string& name, const std::string& address) {
    return "  <device id=\"" + id + "\" name=\"" + name +
           "\" compression=\"metadata\" introducer=\"false\">\n"
           "    <address>" +
           address + "</address>\n  </device>\n";
}

// The folder: watched with a short delay, so that one side's changes reach
// the other while it is still writing (as on a real desktop); the smallest
// files are pulled first, so that small records overtake a large payload.
// Conflict copies keep Syncthing's default limit of 10.
std::string folder_xml(const fs::path& path, const std::string& self, const std::string& peer) {
    // Both devices are listed, self included, and both sides must use the same folder id for
    // Syncthing to treat the two paths as one folder. Full rescans come only once an hour, so
    // changes are found by the watcher or by an explicit scan request.
    return std::string("  <folder id=\"") + SHARED_FOLDER_ID + "\" label=\"vault\" path=\"" +
           path.string() +
           "\" type=\"sendreceive\" rescanIntervalS=\"3600\" fsWatcherEnabled=\"true\""
           " fsWatcherDelayS=\"1\" ignorePerms=\"false\" autoNormalize=\"true\">\n"
           "    <filesystemType>basic</filesystemType>\n"
           "    <device id=\"" +
           self + "\"></device>\n    <device id=\"" + peer +
           "\"></device>\n"
           "    <minDiskFree unit=\"%\">0</minDiskFree>\n"
           "    <order>smallestFirst</order>\n"
           "    <maxConflicts>10</maxConflicts>\n"
           "  </folder>\n";
}

// Nothing leaves 127.0.0.1: no discovery, relays, NAT traversal, usage
// reports, crash reports or upgrades.
std::string options_xml(int listen_port) {
    return "  <options>\n"
           "    <listenAddress>tcp://127.0.0.1:" +
           std::to_string(listen_port) +
           "</listenAddress>\n"
           "    <globalAnnounceEnabled>false</globalAnnounceEnabled>\n"
           "    <localAnnounceEnabled>false</localAnnounceEnabled>\n"
           "    <relaysEnabled>false</relaysEnabled>\n"
           "    <natEnabled>false</natEnabled>\n"
           "    <announceLANAddresses>false</announceLANAddresses>\n"
           "    <urAccepted>-1</urAccepted>\n"
           "    <urSeen>3</urSeen>\n"
           "    <crashReportingEnabled>false</crashReportingEnabled>\n"
           "    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>\n"
           "    <startBrowser>false</startBrowser>\n"
           "    <restartOnWakeup>false</restartOnWakeup>\n"
           "    <reconnectionIntervalS>1</reconnectionIntervalS>\n"
           "    <setLowPriority>false</setLowPriority>\n"
           "    <minHomeDiskFree unit=\"%\">0</minHomeDiskFree>\n"
           "  </options>\n";
}

// The key written here must be the one that call sends, or the requests are refused.
std::string gui_xml(int port, const std::string& api_key) {
    return "  <gui enabled=\"true\" tls=\"false\" debugging=\"false\">\n"
           "    <address>127.0.0.1:" +
           std::to_string(port) + "</address>\n    <apikey>" + api_key + "</apikey>\n  </gui>\n";
}

}  // namespace

SyncthingInstance::SyncthingInstance(std::string name, fs::path home, fs::path folder)
    : name_(std::move(name)), home_(std::move(home)), folder_(std::move(folder)) {
    fs::create_directories(home_);
    // Syncthing refuses to share a folder without its marker.
    fs::create_directories(folder_ / ".stfolder");
    const pid_t child = spawn_syncthing(
        {"generate", "--home=" + home_.string(), "--no-default-folder"}, home_, home_ / "log.txt");
    const std::optional<int> status = wait_for_exit_within(child, GENERATE_BOUND);
    // The child is killed and reaped here because the destructor does not run for an object whose
    // constructor throws.
    if (!status) {
        ::kill(child, SIGKILL);
        wait_for_exit_within(child, STOP_BOUND);
    }
    // An empty optional compares unequal to 0, so a timeout throws here just like a failed exit
    // status.
    if (status != 0)
        throw std::runtime_error("syncthing generate failed for " + name_ + ": " + log_tail());
    // Must be read before write_config overwrites this file.
    device_id_ = first_device_id(text_of(home_ / "config.xml"));
    api_key_ = uuid4();
    api_key_.erase(std::remove(api_key_.begin(), api_key_.end(), '-'), api_key_.end());
    // Both ports are settled before any configuration is written, since the peer's file has to
    // name this listen_port_.
    gui_port_ = free_loopback_port();
    listen_port_ = free_loopback_port();
}

SyncthingInstance::~SyncthingInstance() {
    stop();
}

// The certificate and key from generate stay in the home folder, so device_id_ remains valid in
// the new file. Only the peer gets a fixed address to dial; this device's own entry needs none.
void SyncthingInstance::write_config(const SyncthingInstance& peer) {
    const std::string config =
        "<configuration version=\"36\">\n" + folder_xml(folder_, device_id_, peer.device_id_) +
        device_xml(device_id_, name_, "dynamic") +
        device_xml(peer.device_id_, peer.name_,
                   "tcp://127.0.0.1:" + std::to_string(peer.listen_port_)) +
        gui_xml(gui_port_, api_key_) + options_xml(listen_port_) + "</configuration>\n";
    std::ofstream out(home_ / "config.xml", std::ios::binary | std::ios::trunc);
    out << config;
    if (!out)
        throw std::runtime_error("cannot write the syncthing configuration");
}

void SyncthingInstance::start(std::chrono::seconds bound) {
    // pid_ is stored before the wait, so if the loop below throws, the destructor still stops the
    // process.
    pid_ = spawn_syncthing({"serve", "--home=" + home_.string(), "--no-browser", "--no-restart",
                            "--no-upgrade", "--logflags=0"},
                           home_, home_ / "log.txt");
    const auto deadline = Clock::now() + bound;
    // An exit is checked on each round, so a process that dies at once is reported without waiting
    // for the whole bound.
    while (!answers_ping()) {
        if (has_exited())
            throw std::runtime_error("syncthing " + name_ + " exited: " + log_tail());
        if (Clock::now() > deadline)
            throw std::runtime_error("syncthing " + name_ + " did not answer: " + log_tail());
        std::this_thread::sleep_for(200ms);
    }
}

void SyncthingInstance::request_stop() noexcept {
    // The guard matters: kill with -1, the value of pid_ when nothing runs, would signal every
    // process the user may signal.
    if (pid_ > 0)
        ::kill(pid_, SIGTERM);
}

void SyncthingInstance::stop() noexcept {
    if (pid_ <= 0)
        return;
    request_stop();
    // Any value means the child has ended, even a nonzero status; only an empty result leads to
    // SIGKILL.
    if (!wait_for_exit_within(pid_, STOP_BOUND)) {
        ::kill(pid_, SIGKILL);
        wait_for_exit_within(pid_, STOP_BOUND);
    }
    // The system may reuse the number once the child is reaped. Clearing it also makes a repeated
    // stop return at once.
    pid_ = -1;
}

Json SyncthingInstance::get(const std::string& target) const {
    return call("GET", target, {}, REQUEST_BOUND);
}

Json SyncthingInstance::post(const std::string& target, const std::string& body) const {
    return call("POST", target, body, REQUEST_BOUND);
}

Json SyncthingInstance::patch(const std::string& target, const std::string& body) const {
    return call("PATCH", target, body, REQUEST_BOUND);
}

std::string SyncthingInstance::log_tail() const {
    const std::string log = text_of(home_ / "log.txt");
    // A log of 10000 bytes is returned from offset 6000 on.
    return log.size() <= 4000 ? log : log.substr(log.size() - 4000);
}

Json SyncthingInstance::call(const std::string& method, const std::string& target,
                             const std::string& body, std::chrono::milliseconds timeout) const {
    const HttpResponse response =
        send_loopback_request(gui_port_, {method, target, api_key_, body}, timeout);
    if (response.status != 200)
        throw std::runtime_error(name_ + ": " + method + " " + target + " answered " +
                                 std::to_string(response.status) + ": " + response.body);
    // An empty body, which is no valid JSON, becomes a default Json value instead of a parse
    // error.
    return response.body.empty() ? Json() : parse_json(response.body);
}

bool SyncthingInstance::answers_ping() const {
    try {
        // The short timeout, instead of REQUEST_BOUND, keeps start checking for an exit and its
        // deadline. Refused connections are expected while Syncthing starts and simply mean "not
        // yet".
        return call("GET", "/rest/system/ping", {}, 2s).value("ping", "") == "pong";
    } catch (const std::exception&) {
        return false;
    }
}

bool SyncthingInstance::has_exited() {
    // Tests whether a status is present, not its value, so a clean exit with 0 also counts. The
    // check has reaped the child, hence the reset of pid_ below.
    if (pid_ <= 0 || !wait_for_exit_within(pid_, 0ms))
        return false;
    pid_ = -1;
    return true;
}

}  // namespace ferrolume::cli_test
