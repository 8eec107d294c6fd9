/*
 * Fetches one HTTP or HTTPS address through libcurl and works out the update server's base
 * address. HttpGet checks the scheme with SchemeLength, sets curl up once per process, then
 * streams the body into the response through OnBody, which counts it against the cap held in a
 * Transfer. A failed or overflowing transfer leaves an empty body and an error text.
 * UpdateServerAddress prefers the environment to the build setting and passes either through
 * IsServerAddress, which accepts only a scheme and a bare host with an optional port.
 */
#include "platform/http.h"

#include <algorithm>
#include <cctype>
#include <cerrno> // program_invocation_short_name
#include <cstdlib>
#include <curl/curl.h>
#include <mutex>

#ifndef QUORVANE_UPDATE_SERVER
// With this empty default, UpdateServerAddress returns empty unless the environment names a
// server.
#define QUORVANE_UPDATE_SERVER ""
#endif

namespace {

constexpr const char* SERVER_ENV = "QUORVANE_UPDATE_SERVER";

void InitCurlOnce()
{
    static std::once_flag once;
    // call_once makes curl_global_init run once, even when several threads make their first
    // request together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Length of the scheme part ("http://" or "https://"), 0 for any other.
size_t SchemeLength(const std::string& url)
{
    std::string lower = Lower(url.substr(0, 8));
    if (lower.rfind("https://", 0) == 0)
        return 8;
    if (lower.rfind("http://", 0) == 0)
        return 7;
    return 0;
}

// The agent the server sees: the program's file name, as the original sent it.
std::string AgentName()
{
    std::string name = program_invocation_short_name ? program_invocation_short_name : "quorvane";
    size_t dot = name.rfind('.');
    // For example, "quorvane.bin" becomes "quorvane". The dot > 0 test keeps a name that starts
    // with a dot whole.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

struct Transfer {
    std::string* body;
    std::size_t limit;
    bool overflowed = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    if (transfer->body->size() + bytes > transfer->limit) {
        transfer->overflowed = true;
        // For example, with a 65536-byte cap, 60000 bytes held and an 8192-byte chunk make 68192,
        // so nothing is appended.
        return 0; // makes curl end the transfer with a write error
    }
    transfer->body->append(data, bytes);
    return bytes;
}

} // namespace

bool IsServerAddress(const std::string& address)
{
    size_t start = SchemeLength(address);
    if (start == 0)
        return false;
    std::string rest = address.substr(start);
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    if (rest.empty() || rest[0] == ':')
        return false;
    // A bare host with an optional port: no user, path, query or fragment.
    return std::all_of(rest.begin(), rest.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

std::string UpdateServerAddress()
{
    const char* env = std::getenv(SERVER_ENV);
    // An empty environment value counts as unset, so the build setting applies.
    std::string address = env && *env ? env : QUORVANE_UPDATE_SERVER;
    if (!IsServerAddress(address))
        return {};
    // The address passed IsServerAddress, so it holds at least a scheme and back() has a character
    // to read.
    if (address.back() == '/')
        address.pop_back();
    return address;
}

HttpResponse HttpGet(const std::string& url, const HttpLimits& limits)
{
    HttpResponse response;
    if (SchemeLength(url) == 0) {
        response.error = "not an http or https address";
        return response;
    }
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.error = "no HTTP session";
        return response;
    }
    Transfer transfer{&response.body, limits.maxBodyBytes};
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: */*");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // The server's address is ours to choose; an answer never sends us elsewhere.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    // A body length announced above the cap fails at once; OnBody counts whatever arrives.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, AgentName().c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        response.completed = true;
        // A completed transfer may carry any status; Succeeded keeps only 200 to 299.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    } else {
        response.error = transfer.overflowed ? "body larger than the limit" : curl_easy_strerror(rc);
        // Partial data from a timed-out or capped transfer is dropped, so it is never read as an
        // answer.
        response.body.clear();
    }
    // The header list is freed only now, because curl reads it during curl_easy_perform.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}
