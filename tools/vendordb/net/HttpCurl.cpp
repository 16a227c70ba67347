// Http.h with libcurl, for Linux: curl follows redirects, verifies TLS against the system's
// certificates and takes proxies from http_proxy, https_proxy and no_proxy by itself.
// libcurl is loaded when the first request is made, not when the tool starts: with it come some
// thirty libraries (TLS, LDAP, Kerberos ...) whose loading would triple the start-up of every
// other command, a one-address lookup among them.
#include "Http.h"
#include "HttpText.h"

#define CURL_DISABLE_TYPECHECK // the functions are called through the pointers below
#include <curl/curl.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// The libcurl functions the tool calls, looked up by name in the library.
struct CurlApi {
    CURLcode (*globalInit)(long flags);
    void (*globalCleanup)();
    CURL *(*easyInit)();
    CURLcode (*easySetopt)(CURL *curl, CURLoption option, ...);
    CURLcode (*easyPerform)(CURL *curl);
    CURLcode (*easyGetinfo)(CURL *curl, CURLINFO info, ...);
    void (*easyCleanup)(CURL *curl);
    const char *(*easyStrerror)(CURLcode code);
    curl_slist *(*slistAppend)(curl_slist *list, const char *text);
    void (*slistFreeAll)(curl_slist *list);
};

template <typename Function> bool Resolve(void *library, const char *name, Function *function)
{
    *function = reinterpret_cast<Function>(dlsym(library, name));
    return *function != nullptr;
}

CurlApi g_curl;

void CleanUpCurl()
{
    g_curl.globalCleanup();
}

// Loads libcurl into g_curl and initialises it; "" or why it cannot.
std::string LoadCurlOnce()
{
    void *library = dlopen(ORVELANTH_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return std::string("cannot load libcurl: ") + dlerror();
    CurlApi &api = g_curl;
    if (!Resolve(library, "curl_global_init", &api.globalInit) ||
        !Resolve(library, "curl_global_cleanup", &api.globalCleanup) ||
        !Resolve(library, "curl_easy_init", &api.easyInit) ||
        !Resolve(library, "curl_easy_setopt", &api.easySetopt) ||
        !Resolve(library, "curl_easy_perform", &api.easyPerform) ||
        !Resolve(library, "curl_easy_getinfo", &api.easyGetinfo) ||
        !Resolve(library, "curl_easy_cleanup", &api.easyCleanup) ||
        !Resolve(library, "curl_easy_strerror", &api.easyStrerror) ||
        !Resolve(library, "curl_slist_append", &api.slistAppend) ||
        !Resolve(library, "curl_slist_free_all", &api.slistFreeAll))
        return std::string("cannot use libcurl: ") + dlerror();
    if (api.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return "cannot initialise libcurl";
    std::atexit(CleanUpCurl);
    return "";
}

// The loaded library, or null with error. The registries are fetched side by side: the first
// caller loads it while the others wait (a function's static is made once, thread-safely).
const CurlApi *LoadCurl(std::string *error)
{
    static const std::string failure = LoadCurlOnce();
    if (!failure.empty()) {
        *error = failure;
        return nullptr;
    }
    return &g_curl;
}

struct Transfer {
    const HttpRequest *request = nullptr;
    HttpResponse *response = nullptr;
    // Bytes of the answer (header and body) so far, and where the current stretch of the rate
    // check began.
    long long bytes = 0;
    long long stretchBytes = 0;
    std::chrono::steady_clock::time_point stretchStart = std::chrono::steady_clock::now();
    std::string slow;           // why the transfer was given up as too slow, else ""
    bool tooLarge = false;      // the body outgrew maxBodyBytes
    std::exception_ptr failure; // what a callback threw
};

// Each header line of each answer (a redirect's too: a new status line starts afresh).
// libcurl is C: no exception may pass through it. What a callback throws ends the transfer and
// is thrown again once curl_easy_perform has returned.
size_t OnHeader(char *data, size_t, size_t size, void *user)
{
    Transfer *transfer = (Transfer *)user;
    transfer->bytes += (long long)size;
    try {
        TakeHttpHeaderLine(std::string_view(data, size), transfer->response);
    } catch (...) {
        transfer->failure = std::current_exception();
        return 0;
    }
    return size;
}

size_t OnBody(char *data, size_t, size_t size, void *user)
{
    Transfer *transfer = (Transfer *)user;
    std::string &body = transfer->response->body;
    long long limit = transfer->request->maxBodyBytes;
    if ((long long)(body.size() + size) > limit) {
        transfer->tooLarge = true;
        return 0; // ends the transfer
    }
    try {
        // Room for the announced length at once; else growing by half, never past the limit,
        // so the old and the new buffer together stay under twice the limit.
        long long announced = transfer->response->contentLength;
        if (body.empty() && announced > 0 && announced <= limit)
            body.reserve((size_t)announced);
        if (body.size() + size > body.capacity())
            body.reserve((size_t)std::min<long long>(
                limit, std::max(body.size() + size, body.capacity() + body.capacity() / 2)));
        body.append(data, size);
        transfer->bytes += (long long)size;
        if (transfer->request->progress)
            transfer->request->progress((long long)body.size(), transfer->response->contentLength);
    } catch (...) {
        transfer->failure = std::current_exception(); // not enough memory, most likely
        return 0;
    }
    return size;
}

// Ends the transfer when, over a stretch of the timeout, less than kMinimumBytesPerSecond
// arrived (nothing at all, or a drip). libcurl calls it about once a second even when idle.
int OnProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    Transfer *transfer = (Transfer *)user;
    auto now = std::chrono::steady_clock::now();
    int seconds = transfer->request->timeoutSeconds;
    if (now - transfer->stretchStart < std::chrono::seconds(seconds))
        return 0;
    long long arrived = transfer->bytes - transfer->stretchBytes;
    if (arrived >= (long long)kMinimumBytesPerSecond * seconds) {
        transfer->stretchStart = now;
        transfer->stretchBytes = transfer->bytes;
        return 0;
    }
    transfer->slow = arrived == 0 ? "nothing arrived for " + std::to_string(seconds) + " s"
                                  : "only " + std::to_string(arrived) + " bytes arrived in " +
                                        std::to_string(seconds) + " s (under " +
                                        std::to_string(kMinimumBytesPerSecond / 1000) + " kB/s)";
    return 1;
}

// What libcurl's failure to connect means, in words: the system's error tells refused from
// unreachable from timed out.
std::string ConnectFailure(long osError, const std::string &why)
{
    switch (osError) {
    case ECONNREFUSED:
        return "the connection was refused (no server listens there)";
    case ENETUNREACH:
    case EHOSTUNREACH:
        return "the network or the server cannot be reached (is the network up?)";
    case ETIMEDOUT:
        return "the connection timed out";
    default:
        return "cannot connect to the server: " + why;
    }
}

// The request's options on curl, its callbacks given transfer. headers and message must outlive
// the transfer.
void SetOptions(const CurlApi *api, CURL *curl, const HttpRequest &request, Transfer *transfer,
                curl_slist *headers, const std::string &agent, char *message)
{
    api->easySetopt(curl, CURLOPT_URL, request.url.c_str());
    api->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Never from https to http: that would drop the secure connection.
    bool secure = request.url.compare(0, 8, "https://") == 0;
    api->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    api->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api->easySetopt(curl, CURLOPT_MAXREDIRS, (long)kMaxRedirects);
    // Refused at once when the announced length is over it (OnBody checks what comes).
    api->easySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)request.maxBodyBytes);
    api->easySetopt(curl, CURLOPT_USERAGENT, agent.c_str());
    // A user and password for the server from ~/.netrc, where the address has none: they then
    // stay off the command line.
    api->easySetopt(curl, CURLOPT_NETRC, (long)CURL_NETRC_OPTIONAL);
    api->easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    api->easySetopt(curl, CURLOPT_ERRORBUFFER, message);
    api->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->easySetopt(curl, CURLOPT_CONNECTTIMEOUT, (long)request.timeoutSeconds);
    // The rate check is OnProgress's alone: it counts the header too, which libcurl's own
    // (CURLOPT_LOW_SPEED_LIMIT) does not.
    api->easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    api->easySetopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    api->easySetopt(curl, CURLOPT_XFERINFODATA, transfer);
    api->easySetopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    api->easySetopt(curl, CURLOPT_HEADERDATA, transfer);
    api->easySetopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    api->easySetopt(curl, CURLOPT_WRITEDATA, transfer);
}

// What ended a transfer that curl_easy_perform did not finish, as HttpGet tells it: false with
// error and *failure, or true where an answer began and its body broke off.
struct Ending {
    CURLcode rc;
    std::string why;         // curl's words for it
    long status;             // of the answer, 0 when none began
    long osError;            // the system's error of a failed connection
    std::string notFollowed; // a redirect's Location that was not followed
};

bool Failed(const HttpRequest &request, const Transfer &transfer, const Ending &end,
            HttpResponse *response, std::string *error, HttpFailure *failure)
{
    *failure = HttpFailure::Other;
    if (transfer.tooLarge || end.rc == CURLE_FILESIZE_EXCEEDED) {
        *error = "the file is larger than " + std::to_string(request.maxBodyBytes >> 20) + " MB" +
                 (response->contentLength >= 0
                      ? " (" + std::to_string(response->contentLength) + " bytes announced)"
                      : "");
        *failure = HttpFailure::TooLarge;
        return false;
    }
    if (!transfer.slow.empty() || end.rc == CURLE_OPERATION_TIMEDOUT) {
        *error = !transfer.slow.empty() ? transfer.slow
                 : end.status == 0      ? "no connection within " +
                                         std::to_string(request.timeoutSeconds) + " s (timed out)"
                                   : "the transfer timed out: " + end.why;
        *failure = HttpFailure::Stalled;
        return false;
    }
    bool secure = request.url.compare(0, 8, "https://") == 0;
    switch (end.rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
        *error = "the server's name could not be resolved (is the network up, the address right?)";
        *failure = HttpFailure::Connect;
        return false;
    case CURLE_COULDNT_RESOLVE_PROXY:
        *error = "the proxy's name could not be resolved (see https_proxy and http_proxy)";
        *failure = HttpFailure::Connect;
        return false;
    case CURLE_COULDNT_CONNECT:
        *error = ConnectFailure(end.osError, end.why);
        *failure = HttpFailure::Connect;
        return false;
    case CURLE_TOO_MANY_REDIRECTS:
        *error = "too many redirects (over " + std::to_string(kMaxRedirects) + ")";
        return false;
    case CURLE_UNSUPPORTED_PROTOCOL:
        *error =
            end.notFollowed.empty() ? end.why
            : secure && ResolveLocation(request.url, end.notFollowed).compare(0, 5, "http:") == 0
                ? "redirected from https to " + ServerMessage(end.notFollowed) +
                      ", which is not followed: it would drop the secure connection"
                : "redirected to " + ServerMessage(end.notFollowed) +
                      ", which is not followed: only http and https addresses are";
        return false;
    case CURLE_OUT_OF_MEMORY:
        // libcurl's answer to a header line over its limit of 100 kB.
        *error = "a header line of the answer is too large (over 100 kB)";
        return false;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
        *error = "the secure connection (TLS) failed: " + end.why;
        return false;
    default:
        break;
    }
    if (end.status != 0) {
        // The answer began: its body broke off (closed early, reset).
        response->transferError = end.why;
        return true;
    }
    bool cut =
        end.rc == CURLE_GOT_NOTHING || end.rc == CURLE_RECV_ERROR || end.rc == CURLE_SEND_ERROR;
    *error = end.rc == CURLE_GOT_NOTHING ? "the server closed the connection without an answer"
             : cut                       ? "the connection was reset: " + end.why
                                         : end.why;
    *failure = cut ? HttpFailure::Connect : HttpFailure::Other;
    return false;
}

} // namespace

bool HttpGet(const HttpRequest &request, HttpResponse *response, std::string *error,
             HttpFailure *failure)
{
    *response = HttpResponse();
    *failure = HttpFailure::None;
    const CurlApi *api = LoadCurl(error);
    if (api == nullptr) {
        *failure = HttpFailure::Other;
        return false;
    }
    CURL *curl = api->easyInit();
    if (curl == nullptr) {
        *error = "cannot start libcurl";
        *failure = HttpFailure::Other;
        return false;
    }
    Transfer transfer;
    transfer.request = &request;
    transfer.response = response;
    std::string agent = HttpUserAgent();
    curl_slist *headers = nullptr;
    if (!request.ifNoneMatch.empty())
        headers = api->slistAppend(headers, ("If-None-Match: " + request.ifNoneMatch).c_str());
    if (!request.ifModifiedSince.empty())
        headers =
            api->slistAppend(headers, ("If-Modified-Since: " + request.ifModifiedSince).c_str());
    char message[CURL_ERROR_SIZE] = "";
    SetOptions(api, curl, request, &transfer, headers, agent, message);
    Ending end{};
    end.rc = api->easyPerform(curl);
    char *redirect = nullptr;
    api->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &end.status);
    api->easyGetinfo(curl, CURLINFO_OS_ERRNO, &end.osError);
    api->easyGetinfo(curl, CURLINFO_REDIRECT_URL, &redirect);
    end.notFollowed = redirect != nullptr ? redirect : response->location;
    api->slistFreeAll(headers);
    api->easyCleanup(curl);
    if (transfer.failure)
        std::rethrow_exception(transfer.failure);
    if (end.rc == CURLE_OK)
        return true;
    end.why = message[0] != '\0' ? message : api->easyStrerror(end.rc);
    return Failed(request, transfer, end, response, error, failure);
}
