// What the update reads from a server's answer besides the registry: portable.
#include "HttpText.h"

#include "Time.h"
#include "Encoding.h"
#include "Http.h"

#include <cstdio>
#include <cstring>

namespace {

std::string_view Trimmed(std::string_view text)
{
    size_t from = text.find_first_not_of(" \t\r\n");
    if (from == std::string_view::npos)
        return std::string_view();
    size_t to = text.find_last_not_of(" \t\r\n");
    return text.substr(from, to - from + 1);
}

bool HasControl(std::string_view text)
{
    for (char c : text) {
        if ((unsigned char)c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

} // namespace

long long ParseContentLength(std::string_view value)
{
    if (value.empty() || value.size() > 18)
        return -1;
    long long length = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return -1;
        length = length * 10 + (c - '0');
    }
    return length;
}

void TakeHttpHeaderLine(std::string_view line, HttpResponse *response)
{
    line = Trimmed(line);
    if (line.substr(0, 5) == "HTTP/") {
        *response = HttpResponse();
        size_t space = line.find(' ');
        if (space == std::string_view::npos)
            return;
        std::string_view rest = line.substr(space + 1);
        int status = 0;
        size_t k = 0;
        for (; k < rest.size() && k < 3 && rest[k] >= '0' && rest[k] <= '9'; ++k)
            status = status * 10 + (rest[k] - '0');
        response->status = k == 3 ? status : 0;
        if (k == 3 && rest.size() > 4)
            response->reason = ServerMessage(rest.substr(4));
        return;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    std::string name(Trimmed(line.substr(0, colon)));
    for (char &c : name)
        c = (char)((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    std::string_view value = Trimmed(line.substr(colon + 1));
    // A value is sent back (ETag, Last-Modified) or printed: a long one or one with control
    // characters is dropped, as if the server had not sent it.
    if (HasControl(value) || value.size() > kMaxHeaderValueBytes)
        return;
    if (name == "etag")
        response->etag = std::string(value);
    else if (name == "last-modified")
        response->lastModified = std::string(value);
    else if (name == "content-type")
        response->contentType = std::string(value);
    else if (name == "content-length")
        response->contentLength = ParseContentLength(value);
    else if (name == "location")
        response->location = std::string(value);
    else if (name == "retry-after")
        response->retryAfter = std::string(value);
}

std::string HttpDateToUtc(const std::string &text)
{
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    char month[4] = "";
    if (std::sscanf(text.c_str(), "%*3s, %2d %3s %4d %2d:%2d:%2d", &day, month, &year, &hour,
                    &minute, &second) != 6)
        return "";
    const char *found = std::strstr(kMonths, month);
    if (std::strlen(month) != 3 || found == nullptr || (found - kMonths) % 3 != 0 || day < 1 ||
        day > 31 || year < 1970 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60)
        return "";
    unsigned m = (unsigned)((found - kMonths) / 3 + 1);
    long long days = DaysFromCivil(year, m, (unsigned)day);
    return UtcText(days * 86400 + hour * 3600 + minute * 60 + second);
}

std::string ResolveLocation(const std::string &url, const std::string &location)
{
    auto startsWith = [](const std::string &text, const char *prefix) {
        size_t n = std::strlen(prefix);
        if (text.size() < n)
            return false;
        for (size_t k = 0; k < n; ++k) {
            char c = text[k];
            if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != prefix[k])
                return false;
        }
        return true;
    };
    if (location.empty())
        return "";
    if (startsWith(location, "http://") || startsWith(location, "https://"))
        return location;
    // A scheme of its own ("ftp:", "file:"): letters, digits, + - . before a colon, no slash.
    size_t colon = location.find(':');
    size_t slash = location.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash))
        return "";
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return "";
    if (location.compare(0, 2, "//") == 0)
        return url.substr(0, schemeEnd + 1) + location;
    size_t pathStart = url.find('/', schemeEnd + 3);
    std::string server = pathStart == std::string::npos ? url : url.substr(0, pathStart);
    if (location[0] == '/')
        return server + location;
    std::string path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    path = path.substr(0, path.find_first_of("?#"));
    return server + path.substr(0, path.rfind('/') + 1) + location;
}

std::string ModifiedNoLaterThan(const std::string &lastModified, const std::string &now)
{
    std::string modified = HttpDateToUtc(lastModified);
    // The texts have one form: they sort as their times do.
    return modified.empty() || modified > now ? now : modified;
}

namespace {

// An HTTP date as seconds since the epoch, counted here: a C library's gmtime may not reach the
// year 9999 that a hostile server sends.
bool HttpDateSeconds(const std::string &text, long long *seconds)
{
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    char month[4] = "";
    if (std::sscanf(text.c_str(), "%*3s, %2d %3s %4d %2d:%2d:%2d", &day, month, &year, &hour,
                    &minute, &second) != 6)
        return false;
    const char *found = std::strstr(kMonths, month);
    if (std::strlen(month) != 3 || found == nullptr || (found - kMonths) % 3 != 0 || day < 1 ||
        day > 31 || year < 1970 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60)
        return false;
    long long days = DaysFromCivil(year, (unsigned)((found - kMonths) / 3 + 1), (unsigned)day);
    *seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

} // namespace

long long RetryAfterSeconds(const std::string &value, long long now)
{
    if (!value.empty() && value.size() <= 9 &&
        value.find_first_not_of("0123456789") == std::string::npos)
        return std::stoll(value);
    long long then = 0;
    if (!HttpDateSeconds(value, &then))
        return -1;
    return then > now ? then - now : 0;
}

bool HttpDateLaterThan(const std::string &text, long long now)
{
    long long then = 0;
    return HttpDateSeconds(text, &then) && then > now;
}

std::string ServerMessage(std::string_view body)
{
    std::string text;
    bool inTag = false;
    for (char c : body.substr(0, 4096)) {
        if (c == '<' || c == '>') {
            inTag = c == '<';
            c = ' '; // "<h1>Access Denied</h1><p>..." reads as words
        }
        if (inTag)
            continue;
        // Control characters (a terminal's escape sequences among them) become spaces.
        bool space = (unsigned char)c <= ' ' || c == 0x7F;
        if (space && (text.empty() || text.back() == ' '))
            continue;
        text += space ? ' ' : c;
        if (text.size() >= 160)
            break;
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return ValidUtf8(text);
}
