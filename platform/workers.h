/* workers.h - frames of one build in parallel, for hosts that ask for it.
 *
 * The engine runs everything on the calling thread unless a host calls SetWorkerCount with
 * more than 1 (the plug-in never does, so it starts no thread). WorkerCount() is the count
 * in effect, at least 1.
 *
 * RunItems(workers, count, work, done): work(item, worker) for every item 0..count-1, on up
 * to workers threads (worker 0..workers-1 names the thread, so that a caller can keep one
 * working state per thread: a caller that sizes such state reads WorkerCount() once and
 * passes that count, so that a host changing the count meanwhile cannot make a worker index
 * past its end); items start in increasing order and at most a few per
 * worker run ahead of the calling thread. done(item, result) runs on the calling thread for
 * items 0, 1, ... in order, each once its work has returned result. A result of 0 stops the
 * run: no further item starts, done is not called past that item, and RunItems returns 0
 * once every started item has finished. Otherwise 1. With one worker, work and done simply
 * alternate on the calling thread. done may be null.
 *
 * RunItems(count, work, done): the same on WorkerCount() threads, for work that keeps no
 * state per worker.
 *
 * RunItemsInOrder(count, work, done): the same with work and done alternating on the calling
 * thread whatever the worker count, for work that must see the items one after another.
 *
 * Work functions of different items must not touch the same data; each frees what it made
 * when it fails. No exceptions cross RunItems.
 */
#ifndef VORTICA_WORKERS_H
#define VORTICA_WORKERS_H

#include <stdint.h>

#include <functional>

void SetWorkerCount(int32_t count);
int32_t WorkerCount(void);

int32_t RunItems(int32_t workers, int32_t count, const std::function<int32_t(int32_t item, int32_t worker)> &work,
                 const std::function<void(int32_t item, int32_t result)> &done);
int32_t RunItems(int32_t count, const std::function<int32_t(int32_t item, int32_t worker)> &work,
                 const std::function<void(int32_t item, int32_t result)> &done);
int32_t RunItemsInOrder(int32_t count, const std::function<int32_t(int32_t item, int32_t worker)> &work,
                        const std::function<void(int32_t item, int32_t result)> &done);

#endif /* VORTICA_WORKERS_H */
