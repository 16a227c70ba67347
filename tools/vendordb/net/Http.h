// Fetching a file over HTTP or HTTPS: one interface, implemented with libcurl on Linux
// (HttpCurl.cpp) and WinHTTP on Windows (HttpWinHttp.cpp). Redirects are followed, TLS is
// verified against the system's trust store, and the system's proxy settings are used.
#pragma once

#include "Version.h"

#include <functional>
#include <string>

// The largest body a request takes by default: well above the largest registry file (oui.txt,
// some 6 MB), and small enough that the registries fetched side by side fit a 32-bit process.
constexpr long long kDefaultMaxBodyBytes = 32LL << 20;
// A transfer that stays slower than this for the timeout is given up (the answer's header
// counts as arriving at this rate too).
constexpr int kMinimumBytesPerSecond = 1000;
// The timeout, in seconds, where none is given.
constexpr int kDefaultTimeoutSeconds = 30;
// Redirects followed, at most.
constexpr int kMaxRedirects = 10;

struct HttpRequest {
    std::string url;
    std::string ifNoneMatch;     // an ETag from an earlier answer, or ""
    std::string ifModifiedSince; // a Last-Modified from an earlier answer, or ""
    // For the connection, for the answer's header, and for any stretch of the transfer slower
    // than kMinimumBytesPerSecond.
    int timeoutSeconds = kDefaultTimeoutSeconds;
    long long maxBodyBytes = kDefaultMaxBodyBytes; // a larger body is refused
    // Called as the body arrives: bytes so far, and the total (-1 when not announced).
    std::function<void(long long received, long long total)> progress;
};

struct HttpResponse {
    int status = 0;
    std::string reason; // the status line's text, e.g. "Forbidden", where the server gave one
    std::string body;
    long long contentLength = -1; // as announced, -1 when not
    std::string contentType;
    std::string etag;
    std::string lastModified;
    std::string location;   // of a redirect's answer
    std::string retryAfter; // as sent: seconds, or an HTTP date (RetryAfterSeconds reads it)
    // Set when the answer began but its body broke off (connection reset or closed early).
    std::string transferError;
};

enum class HttpFailure {
    None,
    Connect,  // no connection (refused, reset before an answer, name not found)
    Stalled,  // nothing, or too little, arrived for timeoutSeconds
    TooLarge, // the body is larger than maxBodyBytes
    Other     // TLS, a bad address, too many redirects, a header too large
};

// The User-Agent every request sends: the tool and its version, since some servers refuse what
// looks like a library's default.
inline std::string HttpUserAgent()
{
    return std::string("orvelanth-db/") + ToolVersion() + " (Orvelanth Viewer vendor database)";
}

// GETs request.url. True when an answer arrived, whatever its status (a body that broke off is
// in transferError); false with error and *failure when none did. error says in words what
// failed (the name not resolved, the connection refused, TLS, a timeout ...).
bool HttpGet(const HttpRequest &request, HttpResponse *response, std::string *error,
             HttpFailure *failure);
