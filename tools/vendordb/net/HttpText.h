// What the update reads from a server's answer besides the registry: header lines, dates and
// the text of an error page. Portable, no Windows headers; fuzzed (fuzz/HttpFuzz.cpp).
#pragma once

#include <string>
#include <string_view>

struct HttpResponse;

// The longest header value the update keeps (an ETag is some 20 bytes, a date 29).
enum { kMaxHeaderValueBytes = 256 };

// Takes one header line of an answer (without its line end): a status line ("HTTP/1.1 304 Not
// Modified") starts the response afresh, since a redirect's answer comes first; ETag,
// Last-Modified, Content-Type, Content-Length and Location are kept, the rest passed over. A
// value with control characters or longer than kMaxHeaderValueBytes is dropped, so none reaches
// a request, the database or the terminal.
void TakeHttpHeaderLine(std::string_view line, HttpResponse *response);

// A Content-Length value: its digits, or -1 when it is not a plain decimal number.
long long ParseContentLength(std::string_view value);

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") as the metadata's UTC text
// ("1994-11-06T08:49:37Z"); "" when it is not such a date.
std::string HttpDateToUtc(const std::string &text);

// The date of a file a server sent: its Last-Modified as UTC text, but never later than now
// (UTC text too), which stands in where there is no usable date.
std::string ModifiedNoLaterThan(const std::string &lastModified, const std::string &now);

// The seconds a Retry-After value (a number of seconds, or an HTTP date) asks to wait from now
// (seconds since the epoch); 0 for a date past, -1 when there is no such value.
long long RetryAfterSeconds(const std::string &value, long long now);

// Whether an HTTP date is later than now (seconds since the epoch): a date no request may send
// back, since a server that compares dates would answer 304 to it for ever.
bool HttpDateLaterThan(const std::string &text, long long now);

// Where a redirect's Location leads from url: an absolute http or https address as it is, one
// relative to url's server or folder resolved against it; "" for another scheme (ftp:, file:,
// ...), which is not followed.
std::string ResolveLocation(const std::string &url, const std::string &location);

// A server's message (an error page, a status text) made fit to print: tags, control
// characters and runs of space dropped, at most about 160 bytes, valid UTF-8.
std::string ServerMessage(std::string_view body);
