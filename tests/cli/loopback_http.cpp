/*
 * Carries out one HTTP exchange over a blocking TCP socket, using poll to limit how long each send
 * and receive may wait. send_loopback_request fixes a single deadline, connects, sends the whole
 * request, and collects bytes until the server closes the connection. Only then is the raw text
 * split into status and body. Failed socket calls and expired deadlines are raised as
 * std::runtime_error, and the descriptor is closed as the stack unwinds. Finding a free port
 * reuses the same socket owner and address helper.
 */
#include "cli/loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace ferrolume::cli_test {
namespace {

using Clock = std::chrono::steady_clock;

// Sole owner of a descriptor. Copying is disabled because two owners would close the same number
// twice. SOCK_CLOEXEC keeps the socket out of programs the tests execute. When the constructor
// throws, the destructor does not run, so close is not called with -1.
class Socket {
  public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0)
            throw std::runtime_error("socket failed");
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Port and address are stored in network byte order. Port 0 is meaningful too: bind then lets the
// kernel choose.
sockaddr_in loopback_address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The result is at least 1, because poll would take a negative timeout as "wait for ever".
// Fractions are cut off, so 0.9 ms left counts as expired and throws.
int milliseconds_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        throw std::runtime_error("HTTP request timed out");
    return static_cast<int>(left);
}

// An interrupted poll is repeated with the time left at that moment, so signals cannot stretch the
// deadline. An error or hang-up on the socket also ends the wait, and the send or recv that
// follows then reports it.
void wait_ready(int fd, short events, Clock::time_point deadline) {
    pollfd ready{fd, events, 0};
    while (::poll(&ready, 1, milliseconds_left(deadline)) <= 0) {
        if (errno != EINTR)
            throw std::runtime_error("HTTP request timed out");
    }
}

// Content-Length counts the bytes of the body and is sent even when it is 0. The empty line after
// it ends the headers.
std::string request_text(int port, const HttpRequest& request) {
    std::string text = request.method + " " + request.target + " HTTP/1.0\r\n";
    text += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!request.api_key.empty())
        text += "X-API-Key: " + request.api_key + "\r\n";
    text += "Content-Type: application/json\r\n";
    text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n\r\n";
    return text + request.body;
}

// send may accept only part of the text, so the loop advances by what was taken. After EINTR
// nothing has advanced and the same part is tried again.
void send_all(int fd, const std::string& text, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        wait_ready(fd, POLLOUT, deadline);
        // With MSG_NOSIGNAL, a peer that has closed the connection gives an EPIPE error instead of
        // a SIGPIPE that would end the test program.
        const ssize_t count = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno != EINTR)
            throw std::runtime_error("HTTP send failed");
        if (count > 0)
            sent += static_cast<std::size_t>(count);
    }
}

// The end of the response is the peer's close, seen as recv returning 0. A server that kept the
// connection open would run into the deadline.
std::string receive_all(int fd, Clock::time_point deadline) {
    std::string received;
    char buffer[8192];
    for (;;) {
        wait_ready(fd, POLLIN, deadline);
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count == 0)
            return received;
        if (count < 0 && errno != EINTR)
            throw std::runtime_error("HTTP receive failed");
        if (count > 0)
            received.append(buffer, static_cast<std::size_t>(count));
    }
}

// The status is the three characters after the first space, and the body starts four bytes past
// the start of the empty-line marker. "HTTP/1.0 200 OK\r\n\r\nhi" gives 200 and "hi". Response
// headers are dropped.
HttpResponse parse_response(const std::string& raw) {
    const std::size_t status_start = raw.find(' ');
    const std::size_t header_end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/", 0) != 0 || status_start == std::string::npos ||
        header_end == std::string::npos)
        throw std::runtime_error("malformed HTTP response");
    return {std::stoi(raw.substr(status_start + 1, 3)), raw.substr(header_end + 4)};
}

}  // namespace

HttpResponse send_loopback_request(int port, const HttpRequest& request,
                                   std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const Socket socket;
    const sockaddr_in address = loopback_address(port);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
    send_all(socket.fd(), request_text(port, request), deadline);
    return parse_response(receive_all(socket.fd(), deadline));
}

// Binding to port 0 makes the kernel pick a free port, and getsockname reads it back. The socket
// closes on return, so the port is not reserved and the caller should use it soon.
int free_loopback_port() {
    const Socket socket;
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof address;
    if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

}  // namespace ferrolume::cli_test
