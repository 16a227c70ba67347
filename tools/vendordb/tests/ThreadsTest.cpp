// The thread fan-out: every item done once, and a worker's exception thrown in the caller.
#include "Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(Threads, EveryItemIsDoneOnce)
{
    for (size_t count : {0, 1, 2, 7, 8, 9, 1000}) {
        std::vector<int> done(count, 0);
        ForEachInParallel(count, [&](size_t k) { ++done[k]; });
        EXPECT_EQ(std::vector<int>(count, 1), done) << count;
    }
}

// Running out of memory in any range, the calling thread's or another's, reaches the caller as
// bad_alloc once every range has ended.
TEST(Threads, AWorkersExceptionReachesTheCaller)
{
    const size_t count = 64;
    for (size_t failing : {(size_t)0, count / 2, count - 1}) {
        std::atomic<size_t> done{0};
        EXPECT_THROW(ForEachInParallel(count,
                                       [&](size_t k) {
                                           if (k == failing)
                                               throw std::bad_alloc();
                                           ++done;
                                       }),
                     std::bad_alloc)
            << failing;
        EXPECT_LE(done.load(), count - 1);
    }
}

TEST(Threads, ATaskGroupThrowsTheFirstTasksException)
{
    TaskGroup group;
    std::atomic<int> ran{0};
    group.Run([&] { ++ran; });
    group.Run([&] {
        ++ran;
        throw std::runtime_error("second");
    });
    group.Run([&] {
        ++ran;
        throw std::bad_alloc();
    });
    try {
        group.Wait();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ("second", e.what());
    }
    EXPECT_EQ(3, ran.load());
    group.Wait(); // what was thrown is thrown once
}

// The pool's threads take round after round, every task of each once; what the lowest task that
// threw threw reaches the caller, once, and the pool goes on.
TEST(Threads, APoolRunsEveryRoundsTasksOnce)
{
    for (unsigned threads : {0u, 1u, 3u}) {
        WorkerPool pool(threads);
        EXPECT_EQ(threads, pool.Threads());
        for (size_t count : {0, 1, 2, 7, 100}) {
            for (int round = 0; round < 3; ++round) {
                std::vector<int> done(count, 0);
                pool.Start(count, [&](size_t k) { ++done[k]; });
                pool.Wait();
                EXPECT_EQ(std::vector<int>(count, 1), done) << threads << " " << count;
            }
        }
        std::atomic<int> ran{0};
        pool.Start(8, [&](size_t k) {
            ++ran;
            if (k == 5)
                throw std::runtime_error("fifth");
            if (k == 6)
                throw std::bad_alloc();
        });
        try {
            pool.Wait();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ("fifth", e.what());
        }
        EXPECT_EQ(8, ran.load());
        pool.Wait(); // thrown once
        pool.Start(4, [&](size_t) { ++ran; });
        pool.Wait();
        EXPECT_EQ(12, ran.load());
    }
}

// A pool ended while a round runs waits for it: its tasks may use what its owner holds.
TEST(Threads, APoolEndsAfterItsRound)
{
    std::atomic<int> ran{0};
    {
        WorkerPool pool(2);
        pool.Start(16, [&](size_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++ran;
        });
    }
    EXPECT_EQ(16, ran.load());
}

} // namespace
