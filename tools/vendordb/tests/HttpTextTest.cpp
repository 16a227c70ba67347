// What update reads from a server's answer besides the registry: header lines, dates, messages.
#include "Http.h"
#include "HttpText.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpText, HeaderLinesOfEachAnswerAreTaken)
{
    HttpResponse response;
    for (const char *line :
         {"HTTP/1.1 301 Moved Permanently\r\n", "ETag: \"old\"\r\n", "HTTP/1.1 200 OK\r\n",
          "etag:  \"5c1f-2e0\"  \r\n", "Last-Modified: Sat, 27 Aug 2022 20:16:50 GMT\r\n",
          "CONTENT-LENGTH: 3018430\r\n", "Content-Type: text/csv\r\n", "X-Other: \x1b[31mred\r\n",
          "no colon here\r\n"})
        TakeHttpHeaderLine(line, &response);
    EXPECT_EQ(200, response.status);
    EXPECT_EQ("OK", response.reason);
    EXPECT_EQ("\"5c1f-2e0\"", response.etag); // the redirect's answer is forgotten
    EXPECT_EQ("Sat, 27 Aug 2022 20:16:50 GMT", response.lastModified);
    EXPECT_EQ(3018430, response.contentLength);
    EXPECT_EQ("text/csv", response.contentType);

    TakeHttpHeaderLine("HTTP/1.1 2x0 Odd", &response);
    EXPECT_EQ(0, response.status);
    TakeHttpHeaderLine("ETag: \"a\x1b]0;title\x07\"", &response); // a terminal escape: dropped
    EXPECT_EQ("", response.etag);
}

TEST(HttpText, ContentLengthIsDigitsOnly)
{
    const struct {
        const char *value;
        long long length;
    } cases[] = {{"0", 0}, {"3018430", 3018430},         {"-5", -1}, {"12abc", -1},
                 {"", -1}, {"99999999999999999999", -1}, {" 7", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(c.length, ParseContentLength(c.value)) << c.value;
}

TEST(HttpText, HttpDatesBecomeUtcText)
{
    const struct {
        const char *date, *utc;
    } cases[] = {
        {"Sat, 27 Aug 2022 20:16:50 GMT", "2022-08-27T20:16:50Z"},
        {"Wed, 26 Aug 2026 13:00:00 GMT", "2026-08-26T13:00:00Z"},
        {"Thu, 29 Feb 2024 00:00:00 GMT", "2024-02-29T00:00:00Z"},
        {"Sat, 27 Foo 2022 20:16:50 GMT", ""},
        {"Sat, 27 Aug 2022 25:16:50 GMT", ""},
        {"Sat, 27 ugS 2022 20:16:50 GMT", ""}, // not at a month's place in the table
        {"yesterday", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.utc, HttpDateToUtc(c.date)) << c.date;
}

TEST(HttpText, ServerMessagesArePlainShortText)
{
    const struct {
        const char *body, *message;
    } cases[] = {
        {"<html><head><title>403 Forbidden</title></head><body><h1>Access Denied</h1>"
         "<p>Request blocked.</p></body></html>",
         "403 Forbidden Access Denied Request blocked."},
        {"Service\r\n\tUnavailable  ", "Service Unavailable"},
        {"evil \x1b[2J\x1b]0;owned\x07 text", "evil [2J ]0;owned text"},
        {"caf\xe9", "caf?"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.message, ServerMessage(c.body)) << c.body;
    EXPECT_LE(ServerMessage(std::string(10000, 'x')).size(), 160u);
}

TEST(HttpText, LongValuesAreDropped)
{
    HttpResponse response;
    TakeHttpHeaderLine("ETag: \"" + std::string(254, 'a') + "\"", &response); // 256 bytes
    EXPECT_EQ(256u, response.etag.size());
    TakeHttpHeaderLine("ETag: \"" + std::string(255, 'a') + "\"", &response); // 257 bytes
    EXPECT_EQ(256u, response.etag.size()) << "the longer value replaced the kept one";
    response = HttpResponse();
    TakeHttpHeaderLine("Last-Modified: " + std::string(300, 'x'), &response);
    EXPECT_EQ("", response.lastModified);
}

TEST(HttpText, AFutureLastModifiedDatesTheDataNow)
{
    const std::string now = "2026-12-18T23:00:00Z";
    const struct {
        const char *lastModified, *modified;
    } cases[] = {
        {"Sat, 27 Aug 2022 20:16:50 GMT", "2022-08-27T20:16:50Z"},
        {"Fri, 18 Dec 2026 23:00:00 GMT", "2026-12-18T23:00:00Z"},
        {"Fri, 18 Dec 2026 23:00:01 GMT", "2026-12-18T23:00:00Z"},
        {"Wed, 29 Jul 2099 09:20:00 GMT", "2026-12-18T23:00:00Z"},
        {"", "2026-12-18T23:00:00Z"},
        {"soon", "2026-12-18T23:00:00Z"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.modified, ModifiedNoLaterThan(c.lastModified, now)) << c.lastModified;
}

TEST(HttpText, RetryAfterIsSecondsOrADate)
{
    const long long now = 1767225600; // 2026-01-01T00:00:00Z
    EXPECT_EQ(3600, RetryAfterSeconds("3600", now));
    EXPECT_EQ(0, RetryAfterSeconds("0", now));
    EXPECT_EQ(90, RetryAfterSeconds("Thu, 01 Jan 2026 00:01:30 GMT", now));
    EXPECT_EQ(0, RetryAfterSeconds("Wed, 31 Dec 2025 23:00:00 GMT", now)); // past: at once
    EXPECT_EQ(-1, RetryAfterSeconds("", now));
    EXPECT_EQ(-1, RetryAfterSeconds("-5", now));
    EXPECT_EQ(-1, RetryAfterSeconds("soon", now));
    EXPECT_EQ(-1, RetryAfterSeconds("99999999999999999999", now));
    HttpResponse response;
    TakeHttpHeaderLine("Retry-After: 120\r\n", &response);
    EXPECT_EQ("120", response.retryAfter);
}

TEST(HttpText, AFutureDateIsNeverSentBack)
{
    const long long now = 1767225600; // 2026-01-01T00:00:00Z
    EXPECT_TRUE(HttpDateLaterThan("Fri, 31 Dec 9999 23:59:59 GMT", now));
    EXPECT_FALSE(HttpDateLaterThan("Sat, 27 Aug 2022 20:16:50 GMT", now));
    EXPECT_FALSE(HttpDateLaterThan("not a date", now)); // sent back as the server gave it
}

TEST(HttpText, RedirectsLeadToHttpOrHttpsOnly)
{
    const std::string base = "http://mirror.example:8080/ieee/oui/oui.csv?x=1";
    const struct {
        const char *location, *url;
    } cases[] = {
        {"https://other.example/oui.csv", "https://other.example/oui.csv"},
        {"HTTP://other.example/a", "HTTP://other.example/a"},
        {"/v1/oui/oui.csv", "http://mirror.example:8080/v1/oui/oui.csv"},
        {"//cdn.example/oui.csv", "http://cdn.example/oui.csv"},
        {"oui2.csv", "http://mirror.example:8080/ieee/oui/oui2.csv"},
        {"../mam.csv", "http://mirror.example:8080/ieee/oui/../mam.csv"},
        {"ftp://mirror.example/oui.csv", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.url, ResolveLocation(base, c.location)) << c.location;
    EXPECT_EQ("http://host/x", ResolveLocation("http://host", "x"));
}

} // namespace
