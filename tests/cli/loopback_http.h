#pragma once

#include <chrono>
#include <string>

// A minimal HTTP client for programs that tests start on 127.0.0.1: one
// request per connection, HTTP/1.0 so that the server closes the connection
// after a plain (not chunked) body.
namespace ferrolume::cli_test {

struct HttpResponse {
    int status = 0;
    std::string body;
};

struct HttpRequest {
    std::string method = "GET";
    std::string target;  // path and query, e.g. "/rest/system/ping"
    std::string api_key;
    std::string body;
};

// Sends `request` to 127.0.0.1:`port`. Raises std::runtime_error when the
// connection is refused or the whole exchange takes longer than `timeout`.
HttpResponse send_loopback_request(int port, const HttpRequest& request,
                                   std::chrono::milliseconds timeout);

// A TCP port on 127.0.0.1 that nobody was listening on a moment ago.
int free_loopback_port();

}  // namespace ferrolume::cli_test
