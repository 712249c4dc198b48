/*
 * Parks the threads of calls whose callers have gone in one mutex-guarded list until they can be
 * joined. Adding a thread and counting the running ones both sweep out the ended entries first,
 * while the final wait takes the whole list and blocks on it. Joins run after the lock is
 * released, so they do not hold up other users of the list.
 */
#include "geom/AbandonableWork.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tesk::geom {

namespace {

struct Abandoned {
    std::thread worker;
    std::shared_ptr<std::atomic<bool>> ended;
};

std::mutex abandonedMutex;
std::vector<Abandoned> abandoned;

// Takes out of the list every call that has ended (its last step is done, so joining it is
// immediate); the caller joins them once the lock is given back.
std::vector<Abandoned> takeEnded() {
    std::vector<Abandoned> finished;
    for (auto it = abandoned.begin(); it != abandoned.end();) {
        if (it->ended->load()) {
            finished.push_back(std::move(*it));
            it = abandoned.erase(it);
        } else {
            ++it;
        }
    }
    return finished;
}

} // namespace

AbandonedWorkBusy::AbandonedWorkBusy()
    : std::runtime_error(
          "geom: 先前超时的 " + std::to_string(kMaxAbandonedCalls) +
          " 个大型几何运算仍在后台计算，暂不开始新的大型运算：请稍后再试，或先减少路径的点数") {}

namespace detail {

std::string holdFilePath() {
    const char* path = std::getenv("TESK_GEOM_HOLD_FILE");
    return path ? std::string(path) : std::string();
}

void waitWhileHeld(const std::string& holdFile) {
    if (holdFile.empty()) return;
    std::error_code ec;
    // A failed query reads as a missing file and ends the wait. It must not throw here, since the
    // worker calls this outside its try block and an escaping exception would terminate the
    // process.
    while (std::filesystem::exists(holdFile, ec))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void keepAbandoned(std::thread worker, std::shared_ptr<std::atomic<bool>> ended) {
    std::vector<Abandoned> finished;
    {
        std::lock_guard lock(abandonedMutex);
        finished = takeEnded();
        abandoned.push_back({std::move(worker), std::move(ended)});
    }
    for (Abandoned& a : finished)
        a.worker.join();
}

std::size_t abandonedStillRunning() {
    std::vector<Abandoned> finished;
    std::size_t running = 0;
    {
        std::lock_guard lock(abandonedMutex);
        finished = takeEnded();
        running = abandoned.size();
    }
    for (Abandoned& a : finished)
        a.worker.join();
    return running;
}

} // namespace detail

void waitForAbandonedWork() {
    std::vector<Abandoned> all;
    {
        std::lock_guard lock(abandonedMutex);
        // Emptying the list under the lock means no other caller can join the same thread again.
        all.swap(abandoned);
    }
    for (Abandoned& a : all)
        a.worker.join();
}

} // namespace tesk::geom
