// The registry files under an address: portable, no Windows headers (HTTP is net/'s).
#include "Origins.h"

#include "HttpText.h"
#include "Time.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

// The answer's words for a status that is no 200 or 304: "403 Forbidden (\"Access Denied\")".
std::string StatusText(const HttpResponse &response)
{
    std::string reason = ServerMessage(response.reason);
    std::string text = std::to_string(response.status) + (reason.empty() ? "" : " " + reason);
    std::string said = ServerMessage(response.body);
    if (!said.empty())
        text += " (\"" + said + "\")";
    return text;
}

class Address : public RegistryOrigin {
public:
    Address(const std::string &base, const FetchSettings &settings)
        : base_(base.back() == '/' ? base : base + '/'), shown_(WithoutCredentials(base_)),
          settings_(settings), deadline_(std::chrono::steady_clock::now() +
                                         std::chrono::seconds(settings.maxTimeSeconds))
    {}
    const std::string &Shown() const override { return shown_; }
    std::vector<std::string> LocalFiles() const override { return {}; }
    bool Check(std::string *) const override { return true; }
    void Fetch(RegistryFile *file, FetchObserver *observer) const override;
    std::string NoneOf(const std::vector<RegistryFile *> &files) const override
    {
        return files[0]->error; // the first one's failure tells why
    }

private:
    // Why an attempt failed, or "" when it is done: *retry tells whether it may pass.
    std::string Attempted(bool answered, HttpFailure failure, const std::string &why,
                          const HttpResponse &response, const std::string &shown, bool *retry,
                          bool *browserHelps) const;
    // GETs file's request, tried again for what may pass; false with file's error, its tries
    // and whether a browser may get past it. *unchanged for 304.
    bool Get(const HttpRequest &request, RegistryFile *file, FetchObserver *observer,
             HttpResponse *response, bool *unchanged) const;

    // Why the fetch ends at --max-time.
    std::string OutOfTime(const std::string &shown) const
    {
        return shown + ": the update did not finish within " +
               std::to_string(settings_.maxTimeSeconds) +
               " s; nothing was written (--max-time SECONDS allows longer)";
    }

    std::string base_;  // as given: the requests go there
    std::string shown_; // without user and password: for everything else
    FetchSettings settings_;
    std::chrono::steady_clock::time_point deadline_; // settings_.maxTimeSeconds from the start
};

// Thrown from the progress of a transfer still under way at the deadline: it ends the transfer.
struct PastDeadline {};

std::string Address::Attempted(bool answered, HttpFailure failure, const std::string &why,
                               const HttpResponse &response, const std::string &shown, bool *retry,
                               bool *browserHelps) const
{
    *retry = false;
    if (!answered) {
        if (failure == HttpFailure::Stalled) {
            *browserHelps = true;
            return shown + ": " + why +
                   "; the server or the network stalled (--timeout SECONDS waits longer)";
        }
        if (failure == HttpFailure::TooLarge)
            return shown + ": " + why + " (--max-size MB takes a larger one)";
        *retry = failure == HttpFailure::Connect;
        return why;
    }
    if (response.status == 304)
        return "";
    if (response.status == 200) {
        bool shortBody =
            response.contentLength >= 0 && (long long)response.body.size() < response.contentLength;
        if (response.transferError.empty() && !shortBody)
            return "";
        *retry = true;
        return "the answer broke off after " + std::to_string(response.body.size()) + " of " +
               (response.contentLength >= 0 ? std::to_string(response.contentLength)
                                            : std::string("?")) +
               " bytes" +
               // The sizes say it all; where none was announced, the transfer's error does.
               (response.transferError.empty() || response.contentLength >= 0
                    ? std::string()
                    : " (" + response.transferError + ")");
    }
    int status = response.status;
    *retry = status == 429 || status == 503 || status == 500 || status == 502 || status == 504;
    return StatusText(response);
}

bool Address::Get(const HttpRequest &request, RegistryFile *file, FetchObserver *observer,
                  HttpResponse *response, bool *unchanged) const
{
    const std::string &shown = file->where;
    std::string *error = &file->error;
    int waitMs = settings_.retry.firstWaitMs;
    for (int attempt = 1;; ++attempt) {
        file->tries = attempt;
        bool last = attempt >= settings_.retry.attempts;
        std::string why;
        HttpFailure failure = HttpFailure::None;
        // Within the run's limit: a connection or a stall waits no longer than what is left of
        // it, and a transfer still under way at its end is ended.
        auto left = std::chrono::duration_cast<std::chrono::seconds>(
                        deadline_ - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            *error = OutOfTime(shown);
            return false;
        }
        HttpRequest bounded = request;
        bounded.timeoutSeconds = (int)std::min<long long>(request.timeoutSeconds, left + 1);
        auto deadline = deadline_;
        bounded.progress = [&request, deadline](long long received, long long total) {
            if (std::chrono::steady_clock::now() >= deadline)
                throw PastDeadline();
            if (request.progress)
                request.progress(received, total);
        };
        bool answered;
        try {
            answered = HttpGet(bounded, response, &why, &failure);
        } catch (const PastDeadline &) {
            *error = OutOfTime(shown);
            return false;
        }
        if (!answered && std::chrono::steady_clock::now() >= deadline_) {
            *error = OutOfTime(shown);
            return false;
        }
        bool retry = false;
        std::string failed =
            Attempted(answered, failure, why, *response, shown, &retry, &file->browserHelps);
        if (failed.empty()) {
            *unchanged = response->status == 304;
            return true;
        }
        // A server that asks to wait is waited for, up to a limit; one that asks for longer, or
        // for longer than the run has left, is asked again only then.
        long long now = (long long)std::time(nullptr);
        long long asked = answered ? RetryAfterSeconds(response->retryAfter, now) : -1;
        if (retry && asked > settings_.maxRetryAfterSeconds) {
            std::string when = UtcText(now + asked);
            *error = shown + ": the server refused the request: " + failed + "; it asks to wait " +
                     std::to_string(asked) + " s: try again after " + when.substr(0, 10) + " " +
                     when.substr(11, 5) + " UTC";
            file->browserHelps = true;
            return false;
        }
        if (asked >= 0)
            waitMs = (int)std::max<long long>(waitMs, asked * 1000);
        if (retry && !last &&
            std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs) >= deadline_) {
            *error = OutOfTime(shown);
            return false;
        }
        if (!retry || last) {
            int status = answered ? response->status : 0;
            bool busy = status == 429 || status == 503;
            if (!answered && (failure == HttpFailure::Stalled || failure == HttpFailure::TooLarge))
                *error = failed;
            else if (!answered)
                *error = shown + ": " + failed;
            else if (status == 200)
                *error = shown + ": " + failed;
            else if (busy || status == 403 || status == 418)
                *error = shown + ": the server refused the request: " + failed;
            else if (status == 404 || status == 410)
                *error =
                    shown + ": not found there: " + failed + "; is the address of --from right?";
            else
                *error = shown + ": the server answered " + failed;
            // No connection, a stall or a refusal: a browser may well get the file.
            file->browserHelps = !answered ? failure != HttpFailure::TooLarge
                                           : busy || status == 403 || status == 418;
            return false;
        }
        observer->Retrying(shown + ": " + failed + "; trying again in " +
                           std::to_string(waitMs / 1000) + " s");
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        waitMs *= 2;
    }
}

void Address::Fetch(RegistryFile *file, FetchObserver *observer) const
{
    const RegistryInfo &info = *file->info;
    HttpRequest request;
    request.url = base_ + info.folder + file->file;
    file->where = shown_ + info.folder + file->file;
    request.timeoutSeconds = settings_.timeoutSeconds;
    request.maxBodyBytes = settings_.maxBytes;
    // The answers noted last time make an unchanged file cost one short request. A mirror's
    // answer to another's tags is right too: 304 only for the same file, or one no newer than
    // the data at hand.
    // A date later than the request's own (noted by an earlier version) is not sent back.
    if (file->conditional) {
        request.ifNoneMatch = file->etag;
        if (!HttpDateLaterThan(file->lastModified, (long long)std::time(nullptr)))
            request.ifModifiedSince = file->lastModified;
    }
    size_t slot = file->slot;
    request.progress = [observer, slot](long long received, long long total) {
        observer->Received(slot, received, total);
    };
    HttpResponse response;
    bool unchanged = false;
    if (!Get(request, file, observer, &response, &unchanged)) {
        // A source may hold one of the two files of a registry, and lack an optional one.
        if (response.status == 404)
            file->missing = file->ok = true;
        return;
    }
    if (unchanged) {
        if (request.ifNoneMatch.empty() && request.ifModifiedSince.empty()) {
            file->error = file->where + ": the server answered 304 Not Modified to a request "
                                        "that asked for the whole file";
            return;
        }
        file->unchanged = file->ok = true;
        return;
    }
    size_t first = response.body.find_first_not_of(" \t\r\n");
    bool page = response.contentType.find("html") != std::string::npos ||
                (first != std::string::npos && response.body[first] == '<');
    if (page) {
        file->error = file->where + ": the server sent a web page (" +
                      (response.contentType.empty() ? std::string("HTML") : response.contentType) +
                      "), not the registry file: \"" + ServerMessage(response.body) + "\"";
        file->browserHelps = true;
        return;
    }
    // A date in the future (a server's clock, or a lie) would date the data wrongly.
    // Nor is it noted: the next request would send it.
    std::string now = UtcText((long long)std::time(nullptr));
    file->meta = {
        {"url", file->where},
        {"etag", response.etag},
        {"last_modified", HttpDateLaterThan(response.lastModified, (long long)std::time(nullptr))
                              ? std::string()
                              : response.lastModified},
        {"modified", ModifiedNoLaterThan(response.lastModified, now)}};
    std::string content = std::move(response.body);
    response = HttpResponse();
    TakeContent(file, content, observer);
}

} // namespace

std::unique_ptr<RegistryOrigin> AddressOrigin(const std::string &base,
                                              const FetchSettings &settings)
{
    return std::make_unique<Address>(base, settings);
}
