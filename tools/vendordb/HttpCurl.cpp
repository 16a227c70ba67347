// Http.h with libcurl, for Linux: curl follows redirects, verifies TLS against the system's
// certificates and takes proxies from http_proxy, https_proxy and no_proxy by itself.
#include "Http.h"
#include "HttpText.h"

#include <curl/curl.h>

#include <chrono>
#include <cstring>

namespace {

// Fetches one URL through a blocking libcurl transfer, filling the caller's response as the data
// arrives. HttpGet sets the options and runs the transfer, during which curl calls OnHeader,
// OnBody and OnProgress with the same Transfer. That struct only borrows the request and the
// response, so it is good for one call. OnProgress sets stalled when it ends a silent transfer,
// and HttpGet reads it afterwards to tell that abort from other errors.
struct Transfer {
    const HttpRequest *request;
    HttpResponse *response;
    long long lastReceived = -1;
    std::chrono::steady_clock::time_point lastChange;
    bool stalled = false;
};

// Each header line of each answer (a redirect's too: a new status line starts afresh).
size_t OnHeader(char *data, size_t, size_t size, void *user)
{
    TakeHttpHeaderLine(std::string_view(data, size), ((Transfer *)user)->response);
    // Any count other than size would make curl abort the transfer; the same holds for OnBody.
    return size;
}

size_t OnBody(char *data, size_t, size_t size, void *user)
{
    Transfer *transfer = (Transfer *)user;
    transfer->response->body.append(data, size);
    if (transfer->request->progress)
        transfer->request->progress((long long)transfer->response->body.size(),
                                    transfer->response->contentLength);
    return size;
}

// Ends the transfer when nothing has arrived for the timeout (the answer or more of its body).
int OnProgress(void *user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    Transfer *transfer = (Transfer *)user;
    auto now = std::chrono::steady_clock::now();
    // The status is added so that the arrival of an answer counts before any body does: 0 while
    // waiting, 200 after the status line, 700 after 500 bytes of body. The initial -1 makes the
    // first call count as a change.
    long long bytes = (long long)received + (long long)transfer->response->status;
    if (bytes != transfer->lastReceived) {
        transfer->lastReceived = bytes;
        transfer->lastChange = now;
        return 0;
    }
    // curl calls this about once a second even when nothing moves, so silence is noticed. With a
    // timeout of 0 the first call without a change would end the transfer.
    if (now - transfer->lastChange >= std::chrono::seconds(transfer->request->timeoutSeconds)) {
        transfer->stalled = true;
        // A value other than 0 makes curl_easy_perform give up.
        return 1;
    }
    return 0;
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

} // namespace

// True means that an answer began, not that it succeeded: a 404 or a broken-off body returns true
// too, so callers must look at status and transferError.
bool HttpGet(const HttpRequest &request, HttpResponse *response, std::string *error,
             HttpFailure *failure)
{
    // Set up once, at the first call and before any handle is made, and cleaned up at program
    // exit.
    static CurlGlobal global;
    *response = HttpResponse();
    *failure = HttpFailure::None;
    CURL *curl = curl_easy_init();
    if (curl == nullptr) {
        *error = "cannot start libcurl";
        *failure = HttpFailure::Other;
        return false;
    }
    Transfer transfer{&request, response, -1, std::chrono::steady_clock::now(), false};
    std::string agent = HttpUserAgent();
    curl_slist *headers = nullptr;
    if (!request.ifNoneMatch.empty())
        headers = curl_slist_append(headers, ("If-None-Match: " + request.ifNoneMatch).c_str());
    if (!request.ifModifiedSince.empty())
        headers =
            curl_slist_append(headers, ("If-Modified-Since: " + request.ifModifiedSince).c_str());
    char message[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Without this a redirect could lead to another protocol.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Limits connecting only. There is no limit on the whole transfer, so a slow download goes on
    // as long as OnProgress sees new bytes.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, (long)request.timeoutSeconds);
    // OnProgress is not called unless this is switched off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // curl uses the list without copying it, so it must live until the transfer is over.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    std::string why = message[0] != '\0' ? message : curl_easy_strerror(rc);
    if (rc == CURLE_OK)
        return true;
    // Tested before the status: a stall in the middle of a body would otherwise pass for an answer
    // that broke off.
    if (transfer.stalled) {
        *error = "nothing arrived for " + std::to_string(request.timeoutSeconds) + " s";
        *failure = HttpFailure::Stalled;
        return false;
    }
    if (status != 0 && rc != CURLE_OPERATION_TIMEDOUT) {
        // The answer began: its body broke off (closed early, reset).
        response->transferError = why;
        return true;
    }
    *error = why;
    switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        *failure = HttpFailure::Connect;
        break;
    // Reached when the connect timeout runs out, for example.
    case CURLE_OPERATION_TIMEDOUT:
        *failure = HttpFailure::Stalled;
        break;
    default:
        *failure = HttpFailure::Other;
        break;
    }
    return false;
}
