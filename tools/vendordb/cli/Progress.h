// update's progress on standard error: each file's transfer, in place on one line.
#pragma once

#include "Fetch.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

// Shows the transfers of the files (each by its slot in names) on one line of standard error,
// within the console's columns, drawn in place; only when shown (a terminal, and no --quiet).
// The files are fetched side by side: every call takes the lock.
class Progress : public FetchObserver {
public:
    Progress(bool shown, const std::vector<std::string> &names);
    void Received(size_t slot, long long received, long long total) override;
    // MESSAGE on the progress line, in place of the transfers until they go on.
    void Retrying(const std::string &message) override;
    // Clears the line, for what is printed next.
    void Finish();

private:
    void Show(const std::string &text);
    // "oui.txt: 1.2 of 3.0 MB"
    std::string FileText(size_t slot) const;

    bool shown_;
    std::vector<std::string> names_;
    std::vector<long long> received_, total_;
    std::chrono::steady_clock::time_point start_, last_;
    int width_ = 0;
    std::string shownLine_;
    std::mutex lock_;
};
