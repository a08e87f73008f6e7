// Worker threads for the frames of one build; started per run and joined before it returns.
#include "platform/workers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Runs numbered items on threads that live for one run, and hands their results to the calling
// thread in item order. A run keeps its counters, results and stop flag in locals behind one
// mutex, and one condition variable wakes both sides. Workers claim nextItem, the caller moves
// nextDone forward, and the distance between the two is bounded. With one worker, or when no
// thread could be started, a plain loop does the same job.
std::atomic<int32_t> g_workers{1};

// Items a worker may start beyond the next one the calling thread waits for, per worker:
// enough to keep every thread busy, few enough that finished results do not pile up.
enum { RunAheadPerWorker = 2 };

}  // namespace

int32_t RunItemsInOrder(int32_t count, const std::function<int32_t(int32_t, int32_t)> &work,
                        const std::function<void(int32_t, int32_t)> &done) {
    for (int32_t item = 0; item < count; ++item) {
        const int32_t result = work(item, 0);
        // The failing item is reported too, before the run ends. A count of 0 or less runs nothing
        // and returns 1.
        if (done) done(item, result);
        if (!result) return 0;
    }
    return 1;
}

void SetWorkerCount(int32_t count) { g_workers = count < 1 ? 1 : count; }

int32_t WorkerCount(void) { return g_workers; }

int32_t RunItems(int32_t count, const std::function<int32_t(int32_t, int32_t)> &work,
                 const std::function<void(int32_t, int32_t)> &done) {
    return RunItems(WorkerCount(), count, work, done);
}

int32_t RunItems(int32_t workerCount, int32_t count, const std::function<int32_t(int32_t, int32_t)> &work,
                 const std::function<void(int32_t, int32_t)> &done) {
    const int32_t workers = count < workerCount ? count : workerCount;
    if (workers <= 1) return RunItemsInOrder(count, work, done);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int32_t> results((size_t)count, 0);
    // Kept apart from results because 0 there is a real outcome and cannot also mean "not finished
    // yet".
    std::vector<char> finished((size_t)count, 0);
    int32_t nextItem = 0, nextDone = 0;
    bool stopped = false;
    // With 4 workers the window is 8: while the caller waits for item 0, items 0 to 7 may start,
    // and item 8 starts once nextDone is 1.
    const int32_t window = workers * RunAheadPerWorker;

    auto run = [&](int32_t worker) {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopped || nextItem >= count || nextItem < nextDone + window; });
            if (stopped || nextItem >= count) return;
            const int32_t item = nextItem++;
            lock.unlock();
            const int32_t result = work(item, worker);
            lock.lock();
            results[(size_t)item] = result;
            finished[(size_t)item] = 1;
            // Items claimed before the stop still finish and store their results, so the caller
            // can deliver those that come before the failing one.
            if (!result) stopped = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve((size_t)workers);
    for (int32_t worker = 0; worker < workers; ++worker) {
        try {
            threads.emplace_back(run, worker);
        } catch (...) {
            break;  // the threads already started do the work
        }
    }
    if (threads.empty()) return RunItemsInOrder(count, work, done);

    int32_t outcome = 1;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (nextDone < count) {
            changed.wait(lock, [&] { return finished[(size_t)nextDone] != 0 || (stopped && nextDone >= nextItem); });
            if (!finished[(size_t)nextDone]) break;  // stopped before this item started
            const int32_t item = nextDone, result = results[(size_t)item];
            lock.unlock();
            if (done) done(item, result);
            lock.lock();
            // Moved on after done has returned, so a slow done holds the workers back as well.
            ++nextDone;
            changed.notify_all();
            if (!result) {
                outcome = 0;
                break;
            }
        }
        if (stopped) outcome = 0;
        // Set on a normal end as well, to release waiting workers. The lock must be gone before
        // the joins, since workers need it to leave, and the joins must come before the return,
        // since the threads use these locals by reference.
        stopped = true;
        changed.notify_all();
    }
    for (std::thread &thread : threads) thread.join();
    return outcome;
}
