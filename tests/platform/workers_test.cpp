// RunItems: every item's work once, done in order on the calling thread, a failure stops.
#include "platform/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The worker count is global. Setting it back to 1 keeps the tests independent of their order;
// WorkerCountIsAtLeastOne expects to start from 1.
class WorkersTest : public ::testing::Test {
protected:
    void TearDown() override { SetWorkerCount(1); }
};

TEST_F(WorkersTest, WorkerCountIsAtLeastOne) {
    EXPECT_EQ(WorkerCount(), 1);
    SetWorkerCount(0);
    EXPECT_EQ(WorkerCount(), 1);
    SetWorkerCount(-5);
    EXPECT_EQ(WorkerCount(), 1);
    SetWorkerCount(6);
    EXPECT_EQ(WorkerCount(), 6);
}

TEST_F(WorkersTest, EveryItemWorkedOnceAndDoneInOrderOnTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    for (const int32_t workers : {1, 2, 8}) {
        for (const int32_t count : {0, 1, 5, 100}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(count) + " items");
            SetWorkerCount(workers);
            // Sized once at construction, because atomics can be neither copied nor moved when a
            // vector grows.
            std::vector<std::atomic<int32_t>> worked((size_t)count);
            // Needs no lock, as the second function runs on the calling thread alone, which
            // doneElsewhere checks.
            std::vector<int32_t> order;
            std::atomic<bool> badWorker{false}, doneElsewhere{false};
            const int32_t result = RunItems(
                count,
                [&](int32_t item, int32_t worker) {
                    if (worker < 0 || worker >= workers) badWorker = true;
                    worked[(size_t)item]++;
                    // Adding 1 keeps item 0 from returning 0, which would count as a failure, and
                    // lets the second function verify that it received the value of its own item.
                    return item + 1;  // any non-zero result is success
                },
                [&](int32_t item, int32_t value) {
                    if (std::this_thread::get_id() != caller) doneElsewhere = true;
                    EXPECT_EQ(value, item + 1);
                    EXPECT_EQ(worked[(size_t)item].load(), 1);
                    order.push_back(item);
                });
            // A run of 0 items also counts as a success.
            EXPECT_EQ(result, 1);
            EXPECT_FALSE(badWorker);
            EXPECT_FALSE(doneElsewhere);
            ASSERT_EQ(order.size(), (size_t)count);
            for (int32_t i = 0; i < count; ++i) {
                EXPECT_EQ(order[(size_t)i], i);
                EXPECT_EQ(worked[(size_t)i].load(), 1);
            }
        }
    }
}

TEST_F(WorkersTest, AFailedItemEndsTheRunAfterItsDone) {
    for (const int32_t workers : {1, 4}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        SetWorkerCount(workers);
        const int32_t count = 200, failing = 7;
        std::atomic<int32_t> started{0};
        std::vector<int32_t> order;
        const int32_t result = RunItems(
            count,
            [&](int32_t item, int32_t) {
                started++;
                return item == failing ? 0 : 1;
            },
            [&](int32_t item, int32_t) { order.push_back(item); });
        EXPECT_EQ(result, 0);
        // Items 0 to 7 are handed on, which makes 8: the failing item is still reported, and
        // nothing after it, even if other workers have already finished later items.
        ASSERT_EQ(order.size(), (size_t)failing + 1);
        EXPECT_EQ(order.back(), failing);
        // Workers run only a few items ahead, so most of the run never starts.
        EXPECT_LT(started.load(), count / 2);
    }
}

// State kept per worker is sized by the count passed in; a host changing the global count
// meanwhile changes nothing of a run already under way.
TEST_F(WorkersTest, TheCountPassedInBoundsTheWorkersWhateverTheGlobalSays) {
    for (const int32_t passed : {1, 3}) {
        SCOPED_TRACE(std::to_string(passed) + " workers passed");
        // The global count of 8 is larger than both counts passed in, so a run that used it could
        // number its workers beyond perWorker.
        SetWorkerCount(8);
        std::vector<std::atomic<int32_t>> perWorker((size_t)passed);
        std::atomic<bool> badWorker{false};
        const int32_t result = RunItems(
            passed, 64,
            [&](int32_t item, int32_t worker) {
                // The workers themselves switch the global count between 1 and 16 while the run is
                // going on.
                SetWorkerCount(item % 2 ? 16 : 1);
                // Checked before indexing, so a wrong worker number fails the test instead of
                // writing outside the vector.
                if (worker < 0 || worker >= passed)
                    badWorker = true;
                else
                    perWorker[(size_t)worker]++;
                return 1;
            },
            nullptr);
        EXPECT_EQ(result, 1);
        EXPECT_FALSE(badWorker);
        int32_t total = 0;
        for (const auto &n : perWorker) total += n.load();
        // The sum over the workers is fixed, but how the 64 items are shared among them is not.
        EXPECT_EQ(total, 64);
    }
}

TEST_F(WorkersTest, DoneMayBeNull) {
    SetWorkerCount(3);
    std::atomic<int32_t> sum{0};
    EXPECT_EQ(RunItems(10, [&](int32_t item, int32_t) { sum += item; return 1; }, nullptr), 1);
    // 0 + 1 + ... + 9 = 45, so the items ran although no second function was given.
    EXPECT_EQ(sum.load(), 45);
}

}  // namespace
