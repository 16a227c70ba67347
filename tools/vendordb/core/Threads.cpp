// Work shared out among threads: portable, no Windows headers.
#include "Threads.h"

#include "Platform.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

unsigned WorkerThreads(unsigned limit)
{
    return std::max(1u, std::min(limit, UsableProcessors()));
}

TaskGroup::~TaskGroup()
{
    Join();
}

void TaskGroup::Run(std::function<void()> task)
{
    failures_.emplace_back();
    std::exception_ptr *failure = &failures_.back();
    auto guarded = [task = std::move(task), failure] {
        try {
            task();
        } catch (...) {
            *failure = std::current_exception();
        }
    };
    try {
        threads_.emplace_back(guarded);
    } catch (const std::system_error &) {
        guarded(); // no thread to be had (too many, or no memory for its stack)
    } catch (const std::bad_alloc &) {
        guarded();
    }
}

void TaskGroup::Join()
{
    for (std::thread &thread : threads_)
        thread.join();
    threads_.clear();
}

void TaskGroup::Wait()
{
    Join();
    std::deque<std::exception_ptr> failures;
    failures.swap(failures_);
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

WorkerPool::WorkerPool(unsigned threads)
{
    for (unsigned k = 0; k < threads; ++k) {
        try {
            threads_.emplace_back([this] { Serve(); });
        } catch (const std::system_error &) {
            break; // no more threads to be had (too many, or no memory for a stack)
        } catch (const std::bad_alloc &) {
            break;
        }
    }
}

WorkerPool::~WorkerPool()
{
    try {
        Wait();
    } catch (...) {
        // an exception of the owner's is on its way, or the round's was not asked for
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    started_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
}

void WorkerPool::Start(size_t count, std::function<void(size_t)> work)
{
    std::unique_lock<std::mutex> hold(lock_);
    work_ = std::move(work);
    failures_.assign(count, nullptr);
    count_ = count;
    next_ = 0;
    done_ = 0;
    if (threads_.empty()) {
        hold.unlock();
        for (size_t k = 0; k < count; ++k) {
            try {
                work_(k);
            } catch (...) {
                failures_[k] = std::current_exception();
            }
        }
        hold.lock();
        next_ = done_ = count;
        return;
    }
    hold.unlock();
    started_.notify_all();
}

void WorkerPool::Wait()
{
    std::unique_lock<std::mutex> hold(lock_);
    ended_.wait(hold, [this] { return done_ == count_; });
    std::vector<std::exception_ptr> failures;
    failures.swap(failures_);
    count_ = next_ = done_ = 0;
    hold.unlock();
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

void WorkerPool::Serve()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        started_.wait(hold, [this] { return stopping_ || next_ < count_; });
        if (next_ >= count_)
            return; // stopping, with no task left
        size_t k = next_++;
        hold.unlock();
        std::exception_ptr failure;
        try {
            work_(k);
        } catch (...) {
            failure = std::current_exception();
        }
        hold.lock();
        failures_[k] = failure;
        if (++done_ == count_)
            ended_.notify_all();
    }
}

void ForEachRange(size_t count, const std::function<void(size_t from, size_t to)> &range)
{
    size_t threads = std::min<size_t>(WorkerThreads(), count);
    if (threads <= 1) {
        if (count > 0)
            range(0, count);
        return;
    }
    size_t per = (count + threads - 1) / threads;
    TaskGroup group;
    for (size_t from = per; from < count; from += per) {
        size_t to = std::min(count, from + per);
        group.Run([&range, from, to] { range(from, to); });
    }
    std::exception_ptr first; // the first range's, on this thread
    try {
        range(0, per);
    } catch (...) {
        first = std::current_exception();
    }
    try {
        group.Wait();
    } catch (...) {
        if (!first)
            throw;
    }
    if (first)
        std::rethrow_exception(first);
}
