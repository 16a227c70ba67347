// Http.h with WinHTTP, for Windows (a system DLL: the package gains none). Redirects are
// followed here, not by WinHTTP (Wine's follows one to ftp:// as if it were http), to http and
// https only and never from https to http. TLS is verified against the system's certificate
// store; the proxy is the user's (Internet Options), else WinHTTP's own setting (netsh winhttp).
// Each request runs on a thread of its own while the caller watches the clock: WinHTTP's
// timeouts are per read, so a server that drips its header would hold a synchronous call for
// ever, and Wine's waits for the header without any limit.
#include <windows.h>

#include <winhttp.h>

#include "Http.h"
#include "HttpText.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring Wide(const std::string &text)
{
    if (text.empty())
        return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring wide((size_t)size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &wide[0], size);
    return wide;
}

std::string Narrow(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr,
                                   nullptr);
    std::string narrow((size_t)size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &narrow[0], size, nullptr,
                        nullptr);
    return narrow;
}

// Error numbers that older headers lack.
#ifndef ERROR_WINHTTP_HEADER_SIZE_OVERFLOW
#define ERROR_WINHTTP_HEADER_SIZE_OVERFLOW 12182
#endif
#ifndef ERROR_WINHTTP_SECURE_CHANNEL_ERROR
#define ERROR_WINHTTP_SECURE_CHANNEL_ERROR 12157
#endif
#ifndef ERROR_WINHTTP_SECURE_INVALID_CERT
#define ERROR_WINHTTP_SECURE_INVALID_CERT 12169
#endif
#ifndef ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE
#define ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE 12179
#endif

// What failed, in words, for WinHTTP's error numbers; WinHTTP's own text (from winhttp.dll)
// and the number for the others.
std::string ErrorText(DWORD code)
{
    char *text = nullptr;
    DWORD size =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                           FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       GetModuleHandleA("winhttp.dll"), code, 0, (char *)&text, 0, nullptr);
    std::string message = size > 0 && text != nullptr ? std::string(text, size) : "";
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' '))
        message.pop_back();
    std::string number = " (" + std::to_string(code) + ")";
    switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return "the server's name could not be resolved (is the network up, the address "
               "right?)" +
               number;
    case ERROR_WINHTTP_CANNOT_CONNECT:
        // Short: a failed update gives a line of its own to each file with it.
        return "the connection was refused, or no network" + number;
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:
        return "nothing arrived within the timeout (timed out)" + number;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
        return "the secure connection (TLS) failed: " +
               (message.empty() ? std::string("the server's certificate is not trusted")
                                : message) +
               number;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return "the server closed the connection without a valid answer" + number;
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return "the connection was reset" + number;
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
        return "the answer's header is too large (over 100 kB)" + number;
    default:
        break;
    }
    return (message.empty() ? std::string("WinHTTP error") : message) + number;
}

// Wine's WinHTTP reports a stalled read as the socket's own timeout.
bool IsTimeout(DWORD code)
{
    return code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT;
}

HttpFailure FailureOf(DWORD code)
{
    if (IsTimeout(code))
        return HttpFailure::Stalled;
    switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return HttpFailure::Connect;
    default:
        return HttpFailure::Other;
    }
}

std::string QueryHeader(HINTERNET request, DWORD which)
{
    DWORD size = 0;
    WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return "";
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
        return "";
    return Narrow(std::wstring(buffer.data(), size / sizeof(wchar_t)));
}

// The user's proxy for url: a named one from Internet Options, or one its configuration
// script names. Automatic detection (WPAD) is left to WinHTTP's own setting.
void UserProxy(HINTERNET session, const std::wstring &url, std::wstring *proxy,
               std::wstring *bypass)
{
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie = {};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&ie))
        return;
    if (ie.lpszAutoConfigUrl != nullptr) {
        WINHTTP_AUTOPROXY_OPTIONS options = {};
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = ie.lpszAutoConfigUrl;
        options.fAutoLogonIfChallenged = TRUE;
        WINHTTP_PROXY_INFO info = {};
        if (WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
            if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy != nullptr)
                *proxy = info.lpszProxy;
            if (info.lpszProxyBypass != nullptr)
                *bypass = info.lpszProxyBypass;
            GlobalFree(info.lpszProxy);
            GlobalFree(info.lpszProxyBypass);
        }
    }
    if (proxy->empty() && ie.lpszProxy != nullptr) {
        *proxy = ie.lpszProxy;
        if (ie.lpszProxyBypass != nullptr)
            *bypass = ie.lpszProxyBypass;
    }
    GlobalFree(ie.lpszAutoConfigUrl);
    GlobalFree(ie.lpszProxy);
    GlobalFree(ie.lpszProxyBypass);
}

struct Handle {
    HINTERNET h = nullptr;
    ~Handle()
    {
        if (h != nullptr)
            WinHttpCloseHandle(h);
    }
};

// The longest answer header taken, as libcurl's.
constexpr DWORD kMaxHeaderBytes = 100 * 1024;

// What a request's thread and its caller share. The caller gives up on the request (abandoned)
// when a step that WinHTTP does not bound takes too long; the thread then ends on its own.
struct Exchange {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool abandoned = false;
    // The step under way that the caller times: none (0) while the thread bounds what it does.
    int limitSeconds = 0;
    std::chrono::steady_clock::time_point stepStart;

    HttpRequest request; // the caller's, its progress called only while not abandoned
    HttpResponse response;
    std::string error;
    HttpFailure failure = HttpFailure::Other;
    bool answered = false;
    std::exception_ptr thrown;
};

// Starts a step the caller times (limit 0: none); false when the caller has given up already.
bool BeginStep(Exchange *x, int limitSeconds)
{
    std::lock_guard<std::mutex> hold(x->lock);
    x->limitSeconds = limitSeconds;
    x->stepStart = std::chrono::steady_clock::now();
    return !x->abandoned;
}

// The handles of one request, closed in the reverse order of their making.
struct RequestHandles {
    Handle session;
    Handle connection;
    Handle request;
};

// Opens the GET of url with the request's timeouts, proxy and conditional headers, WinHTTP
// following no redirect; false with x->error when it cannot.
bool OpenRequest(Exchange *x, const std::string &url, RequestHandles *handles)
{
    const HttpRequest &request = x->request;
    std::wstring wideUrl = Wide(url);
    std::wstring agent = Wide(HttpUserAgent());
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = (DWORD)-1;
    parts.dwUrlPathLength = (DWORD)-1;
    parts.dwExtraInfoLength = (DWORD)-1;
    if (!WinHttpCrackUrl(wideUrl.c_str(), (DWORD)wideUrl.size(), 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        x->error = "not an http or https address";
        return false;
    }
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo != nullptr)
        path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty())
        path = L"/";

    handles->session.h = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (handles->session.h == nullptr) {
        x->error = ErrorText(GetLastError());
        return false;
    }
    int ms = request.timeoutSeconds * 1000;
    WinHttpSetTimeouts(handles->session.h, ms, ms, ms, ms);
    handles->connection.h = WinHttpConnect(handles->session.h, host.c_str(), parts.nPort, 0);
    if (handles->connection.h != nullptr)
        handles->request.h =
            WinHttpOpenRequest(handles->connection.h, L"GET", path.c_str(), nullptr,
                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                               parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    HINTERNET handle = handles->request.h;
    if (handle == nullptr) {
        x->error = ErrorText(GetLastError());
        return false;
    }
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    DWORD headerLimit = kMaxHeaderBytes;
    WinHttpSetOption(handle, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &headerLimit,
                     sizeof headerLimit);
    DWORD timeout = (DWORD)ms;
    WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &timeout, sizeof timeout);
    std::wstring proxy, bypass;
    UserProxy(handles->session.h, wideUrl, &proxy, &bypass);
    if (!proxy.empty()) {
        WINHTTP_PROXY_INFO info = {};
        info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
        info.lpszProxy = &proxy[0];
        info.lpszProxyBypass = bypass.empty() ? nullptr : &bypass[0];
        WinHttpSetOption(handle, WINHTTP_OPTION_PROXY, &info, sizeof info);
    }
    std::wstring headers;
    if (!request.ifNoneMatch.empty())
        headers += L"If-None-Match: " + Wide(request.ifNoneMatch) + L"\r\n";
    if (!request.ifModifiedSince.empty())
        headers += L"If-Modified-Since: " + Wide(request.ifModifiedSince) + L"\r\n";
    if (!headers.empty())
        WinHttpAddRequestHeaders(handle, headers.c_str(), (DWORD)headers.size(),
                                 WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
    return true;
}

// Sends the request and takes the answer's header into x->response; false with x->error when
// no answer came, or the caller gave up on it.
bool ReceiveHeader(Exchange *x, HINTERNET handle)
{
    const HttpRequest &request = x->request;
    HttpResponse *response = &x->response;
    // The connection has WinHTTP's connect timeout; the caller's limit is only a backstop.
    if (!BeginStep(x, 2 * request.timeoutSeconds))
        return false;
    bool sent = WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                   WINHTTP_NO_REQUEST_DATA, 0, 0, 0) != 0;
    if (sent && !BeginStep(x, request.timeoutSeconds))
        return false;
    if (!sent || !WinHttpReceiveResponse(handle, nullptr)) {
        DWORD code = GetLastError();
        x->error = ErrorText(code);
        x->failure = FailureOf(code);
        return false;
    }
    if (!BeginStep(x, 0))
        return false;
    // The header as the server sent it, line by line through the portable reader, which keeps
    // what the update uses and drops values too long or with control characters.
    std::string raw = QueryHeader(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF);
    if (raw.size() > kMaxHeaderBytes) {
        x->error = "the answer's header is too large (over 100 kB)";
        return false;
    }
    for (size_t from = 0; from < raw.size();) {
        size_t end = raw.find('\n', from);
        if (end == std::string::npos)
            end = raw.size();
        TakeHttpHeaderLine(std::string_view(raw).substr(from, end - from), response);
        from = end + 1;
    }
    if (response->status == 0) {
        DWORD status = 0;
        DWORD size = sizeof status;
        WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        response->status = (int)status;
    }
    return true;
}

// Reads the answer's body into x->response, at most maxBodyBytes of it; false with x->error when
// it is too large or stalls. A body that breaks off is an answer with its transferError.
bool ReceiveBody(Exchange *x, HINTERNET handle)
{
    const HttpRequest &request = x->request;
    HttpResponse *response = &x->response;
    std::string &body = response->body;
    long long limit = request.maxBodyBytes;
    if (response->contentLength > 0)
        body.reserve((size_t)response->contentLength);
    // Over each stretch of the timeout, at least kMinimumBytesPerSecond must arrive; a read that
    // gets nothing at all ends in WinHTTP's receive timeout.
    auto stretchStart = std::chrono::steady_clock::now();
    size_t stretchBytes = 0;
    for (;;) {
        DWORD available = 0;
        DWORD code = 0;
        if (!WinHttpQueryDataAvailable(handle, &available))
            code = GetLastError();
        size_t before = body.size();
        DWORD read = 0;
        if (code == 0 && available > 0) {
            if ((long long)(before + available) > limit) {
                x->error = "the file is larger than " + std::to_string(limit >> 20) + " MB";
                x->failure = HttpFailure::TooLarge;
                return false;
            }
            // Growing by half, never past the limit: old and new buffer stay under twice it.
            if (before + available > body.capacity())
                body.reserve((size_t)std::min<long long>(
                    limit, (long long)std::max<size_t>(before + available,
                                                       body.capacity() + body.capacity() / 2)));
            body.resize(before + available);
            if (!WinHttpReadData(handle, &body[before], available, &read))
                code = GetLastError();
            body.resize(before + read);
        }
        if (code != 0) {
            if (IsTimeout(code)) {
                x->error = "nothing arrived for " + std::to_string(request.timeoutSeconds) + " s";
                x->failure = HttpFailure::Stalled;
                return false;
            }
            response->transferError = ErrorText(code);
            return true;
        }
        if (read == 0)
            return true;
        auto now = std::chrono::steady_clock::now();
        if (now - stretchStart >= std::chrono::seconds(request.timeoutSeconds)) {
            size_t arrived = body.size() - stretchBytes;
            if ((long long)arrived < (long long)kMinimumBytesPerSecond * request.timeoutSeconds) {
                x->error = "only " + std::to_string(arrived) + " bytes arrived in " +
                           std::to_string(request.timeoutSeconds) + " s (under " +
                           std::to_string(kMinimumBytesPerSecond / 1000) + " kB/s)";
                x->failure = HttpFailure::Stalled;
                return false;
            }
            stretchStart = now;
            stretchBytes = body.size();
        }
        if (request.progress)
            request.progress((long long)body.size(), response->contentLength);
    }
}

// One GET of url, no redirect followed; true when an answer came (in x->response).
bool GetOnce(Exchange *x, const std::string &url)
{
    x->response = HttpResponse();
    x->failure = HttpFailure::Other;
    RequestHandles handles;
    if (!OpenRequest(x, url, &handles) || !ReceiveHeader(x, handles.request.h))
        return false;
    const HttpResponse &response = x->response;
    if (response.status / 100 == 3)
        return true; // a redirect's body is not read
    if (response.contentLength > x->request.maxBodyBytes) {
        x->error = "the file is larger than " + std::to_string(x->request.maxBodyBytes >> 20) +
                   " MB (" + std::to_string(response.contentLength) + " bytes announced)";
        x->failure = HttpFailure::TooLarge;
        return false;
    }
    return ReceiveBody(x, handles.request.h);
}

// The request and the redirects it leads to, on the request's thread.
void Exchanging(Exchange *x)
{
    std::string url = x->request.url;
    for (int redirects = 0;; ++redirects) {
        if (!GetOnce(x, url))
            return;
        int status = x->response.status;
        bool redirect =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (!redirect || x->response.location.empty()) {
            x->answered = true;
            x->failure = HttpFailure::None;
            return;
        }
        std::string next = ResolveLocation(url, x->response.location);
        if (next.empty()) {
            x->error = "redirected to " + ServerMessage(x->response.location) +
                       ", which is not followed: only http and https addresses are";
            return;
        }
        if (url.compare(0, 8, "https://") == 0 && next.compare(0, 8, "https://") != 0) {
            x->error = "redirected from https to " + ServerMessage(next) +
                       ", which is not followed: it would drop the secure connection";
            return;
        }
        if (redirects == kMaxRedirects) {
            x->error = "too many redirects (over " + std::to_string(kMaxRedirects) + ")";
            return;
        }
        url = next;
    }
}

} // namespace

bool HttpGet(const HttpRequest &request, HttpResponse *response, std::string *error,
             HttpFailure *failure)
{
    *response = HttpResponse();
    // Shared with the thread, which may outlive this call when it is given up.
    auto x = std::make_shared<Exchange>();
    x->request = request;
    {
        std::lock_guard<std::mutex> hold(x->lock);
        x->stepStart = std::chrono::steady_clock::now();
    }
    std::thread([x] {
        try {
            Exchanging(x.get());
        } catch (...) {
            x->thrown = std::current_exception(); // not enough memory, most likely
        }
        std::lock_guard<std::mutex> hold(x->lock);
        x->done = true;
        x->changed.notify_all();
    }).detach();

    std::unique_lock<std::mutex> hold(x->lock);
    while (!x->done) {
        x->changed.wait_for(hold, std::chrono::milliseconds(200));
        if (x->done || x->limitSeconds == 0 ||
            std::chrono::steady_clock::now() - x->stepStart < std::chrono::seconds(x->limitSeconds))
            continue;
        x->abandoned = true;
        // Wine's WinHTTP may read the answer's header in the send already: one message.
        *error = "no complete answer within " + std::to_string(x->limitSeconds) +
                 " s (timed out: nothing arrived, or only a drip)";
        *failure = HttpFailure::Stalled;
        return false;
    }
    if (x->thrown)
        std::rethrow_exception(x->thrown);
    *response = std::move(x->response);
    *error = x->error;
    *failure = x->failure;
    return x->answered;
}
