// Work shared out among threads, a worker's exception (running out of memory among them) thrown
// again in the thread that waits for it instead of ending the process.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads worth running for work that splits evenly: the processors, at least 1, at most
// limit.
unsigned WorkerThreads(unsigned limit = 8);

// Tasks on threads of their own, waited for together.
class TaskGroup {
public:
    TaskGroup() = default;
    TaskGroup(const TaskGroup &) = delete;
    TaskGroup &operator=(const TaskGroup &) = delete;
    // Waits for what still runs; what it threw is dropped, as an exception of the caller's is
    // on its way then.
    ~TaskGroup();

    // Starts task on a new thread; where no thread can be had, runs it on this one first.
    void Run(std::function<void()> task);

    // Waits for every task, then throws again what the first of them (in the order they were
    // started) threw, if any did.
    void Wait();

private:
    void Join();
    std::vector<std::thread> threads_;
    std::deque<std::exception_ptr> failures_; // one per task; a deque keeps each in its place
};

// Threads that live as long as the pool and take the tasks of one round at a time: for work that
// comes in rounds (the pieces of a stream) without threads made anew for each, while the thread
// that starts a round goes on with something else.
class WorkerPool {
public:
    // Up to threads threads; fewer where no more can be had (with none, Start does the work).
    explicit WorkerPool(unsigned threads);
    // Waits for the round in progress (what it threw is dropped), then ends the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    unsigned Threads() const { return (unsigned)threads_.size(); }

    // Starts work(k) for every k below count and returns. A round must have been waited for
    // before the next starts.
    void Start(size_t count, std::function<void(size_t)> work);

    // Waits until every task of the round has ended; then throws again what the task of the
    // lowest k that threw threw, if any did.
    void Wait();

private:
    void Serve();

    std::mutex lock_;
    std::condition_variable started_, ended_;  // a round started, its last task ended
    std::function<void(size_t)> work_;         // changed only between rounds
    size_t count_ = 0, next_ = 0, done_ = 0;   // the round's tasks, the next to take, those ended
    std::vector<std::exception_ptr> failures_; // one per task of the round
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Calls range(from, to) for contiguous ranges that together cover 0 to count, on up to
// WorkerThreads() threads, the calling one among them; returns when all have ended. The ranges
// must not touch each other's data. What the first range that threw threw is thrown again.
void ForEachRange(size_t count, const std::function<void(size_t from, size_t to)> &range);

// Calls work(k) for every k below count, as ForEachRange shares them out.
template <typename Work> void ForEachInParallel(size_t count, Work work)
{
    ForEachRange(count, [&work](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k)
            work(k);
    });
}
