// update's progress line.
#include "Progress.h"

#include "Cli.h"

#include <algorithm>
#include <cstdio>

namespace {

// "3.8 of 3.8 kB", "1.2 of 3.0 MB": kB below a megabyte, so a small file shows as more than 0.
std::string Amount(long long received, long long total)
{
    bool mega = std::max(received, total) >= 1000000;
    double unit = mega ? 1e6 : 1e3;
    char text[64];
    if (total >= 0)
        std::snprintf(text, sizeof text, "%.1f of %.1f %s", received / unit, total / unit,
                      mega ? "MB" : "kB");
    else
        std::snprintf(text, sizeof text, "%.1f %s", received / unit, mega ? "MB" : "kB");
    return text;
}

// Room kept for ", 12 more".
const size_t kMoreWidth = 9;

} // namespace

Progress::Progress(bool shown, const std::vector<std::string> &names)
    : shown_(shown), names_(names), received_(names.size(), 0), total_(names.size(), -1),
      start_(std::chrono::steady_clock::now()), last_(start_)
{}

void Progress::Received(size_t slot, long long received, long long total)
{
    std::lock_guard<std::mutex> hold(lock_);
    received_[slot] = received;
    total_[slot] = total;
    auto now = std::chrono::steady_clock::now();
    if (!shown_ || (now - last_ < std::chrono::milliseconds(100) && received != total))
        return;
    last_ = now;
    long long all = 0;
    for (size_t k = 0; k < names_.size(); ++k)
        all += received_[k];
    double seconds = std::chrono::duration<double>(now - start_).count();
    std::string rate = ", " + Amount(seconds > 0 ? (long long)(all / seconds) : 0, -1) + "/s";
    // The files under way, and the one just heard of, as many as the console's line holds
    // (a longer line would wrap, and the next would not overwrite it): that one always, the
    // others while they fit, the rest counted.
    std::vector<size_t> shown = {slot};
    size_t length = FileText(slot).size() + rate.size();
    size_t more = 0;
    for (size_t k = 0; k < names_.size(); ++k) {
        bool underWay = (received_[k] > 0 || total_[k] >= 0) && received_[k] != total_[k];
        if (k == slot || !underWay)
            continue;
        size_t extra = 2 + FileText(k).size();
        if (length + extra + kMoreWidth < kConsoleColumns) {
            shown.push_back(k);
            length += extra;
        } else {
            ++more;
        }
    }
    std::sort(shown.begin(), shown.end());
    std::string line;
    for (size_t k : shown)
        line += (line.empty() ? "" : ", ") + FileText(k);
    if (more > 0)
        line += ", " + std::to_string(more) + " more";
    Show(line + rate);
}

std::string Progress::FileText(size_t slot) const
{
    return names_[slot] + ": " + Amount(received_[slot], total_[slot]);
}

// Shown on the progress line until the transfers go on, and not printed: the failure's own
// line counts the tries, and a line per retry would push the cause off the screen.
void Progress::Retrying(const std::string &message)
{
    std::lock_guard<std::mutex> hold(lock_);
    Show(message.size() < kConsoleColumns ? message
                                          : message.substr(0, kConsoleColumns - 4) + "...");
}

void Progress::Finish()
{
    std::lock_guard<std::mutex> hold(lock_);
    Show("");
}

// Overwrites the line in place; spaces, not escape codes, so every console shows it.
void Progress::Show(const std::string &text)
{
    if (!shown_)
        return;
    int length = (int)text.size();
    std::fprintf(stderr, "\r%s%*s\r%s", text.c_str(), width_ > length ? width_ - length : 0, "",
                 text.c_str());
    std::fflush(stderr);
    width_ = length;
    shownLine_ = text;
}
