#include "geom/AbandonableWork.h"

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

} // namespace

namespace detail {

void keepAbandoned(std::thread worker, std::shared_ptr<std::atomic<bool>> ended) {
    std::vector<Abandoned> finished;
    {
        std::lock_guard lock(abandonedMutex);
        // Those that have ended since are joined now (at once: their last step is done).
        for (auto it = abandoned.begin(); it != abandoned.end();) {
            if (it->ended->load()) {
                finished.push_back(std::move(*it));
                it = abandoned.erase(it);
            } else {
                ++it;
            }
        }
        abandoned.push_back({std::move(worker), std::move(ended)});
    }
    for (Abandoned& a : finished)
        a.worker.join();
}

} // namespace detail

void waitForAbandonedWork() {
    std::vector<Abandoned> all;
    {
        std::lock_guard lock(abandonedMutex);
        all.swap(abandoned);
    }
    for (Abandoned& a : all)
        a.worker.join();
}

} // namespace tesk::geom
