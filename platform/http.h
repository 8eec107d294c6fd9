#pragma once
// One plain HTTP(S) GET with the limits a user-interface call can live with: the
// connection and the whole transfer are timed out, the body is capped, redirects are not
// followed, certificates are checked. Stands in for the WinINet calls of the update check.
#include <cstddef>
#include <string>

struct HttpLimits {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 20000;
    // A longer body fails the request rather than growing without bound.
    std::size_t maxBodyBytes = 64 * 1024;
};

struct HttpResponse {
    // The server answered and the whole body (within the cap) was read.
    bool completed = false;
    long status = 0;
    std::string body;
    // What went wrong, for diagnostics only.
    std::string error;

    bool Succeeded() const { return completed && status >= 200 && status <= 299; }
};

// GETs an absolute http:// or https:// URL; any other scheme fails without a request.
// The request asks every cache on the way to fetch the answer anew.
HttpResponse HttpGet(const std::string& url, const HttpLimits& limits = HttpLimits{});

// The update server's base address ("scheme://host[:port]", no trailing '/'): the
// environment's QUORVANE_UPDATE_SERVER when it is set (tests point it at a local
// server), else the build setting of the same name. Empty when the address set is not a
// bare http(s) server address, so that no request is made.
std::string UpdateServerAddress();
// The check for a well-formed base address, on its own.
bool IsServerAddress(const std::string& address);
