#pragma once
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/SdkTypes.h"

namespace tesk::bridge {

class HostSuites;

// Art handles: the positive integers through which scripts name art objects. Handles stay
// valid across runs while the same document stays current, so an agent can address the same
// object from one step to the next; a stale handle is detected at lookup and forgotten.
// Illustrator may free a deleted object and give its address to new art, so a handle also
// remembers the kind of art it was handed out for: a handle whose address now holds art of
// another kind is stale as well, instead of naming the newcomer.
// One registry per thread; only Illustrator's main thread uses it.
class ArtHandleRegistry {
public:
    static constexpr std::size_t kMaxEntries = 30000;
    static constexpr std::int32_t kResetAbove = 2000000000;

    static ArtHandleRegistry& current();

    void beginRun(HostSuites* suites);
    void endRun();

    HostSuites* suites() const { return suites_; }
    std::int32_t artToId(ArtHandle art);
    ArtHandle idToArt(std::int32_t id);
    void forgetArtId(ArtHandle art);
    // After the host rolled the run's changes back: the art the run disposed of is there again
    // under its old address, and the handles it had name it again.
    void restoreForgottenInRun(const HostSuites& suites);

    std::size_t size() const { return idToArt_.size(); }

private:
    HostSuites* suites_ = nullptr;
    sdk::DocumentHandle document_ = nullptr;
    std::int32_t nextId_ = 1;
    struct Entry {
        ArtHandle art = nullptr;
        std::int16_t type = kUnknownType; // the art type when the handle was handed out
    };
    static constexpr std::int16_t kUnknownType = -32768;
    std::int16_t typeOf(ArtHandle art) const { return suites_ ? typeOf(*suites_, art) : kUnknownType; }
    static std::int16_t typeOf(const HostSuites& suites, ArtHandle art);
    void erase(std::int32_t id, ArtHandle art);
    // Handles forgotten since the run began. The rollback's starting state holds the art, so the
    // host cannot have given those addresses to other art before the run ends.
    std::vector<std::pair<std::int32_t, Entry>> forgottenInRun_;

    std::unordered_map<std::int32_t, Entry> idToArt_;
    std::unordered_map<ArtHandle, std::int32_t> artToId_;
};

// Binds a run's suites for its whole length, also when it ends by an exception.
class ArtHandleRunScope {
public:
    explicit ArtHandleRunScope(HostSuites& suites) { ArtHandleRegistry::current().beginRun(&suites); }
    ~ArtHandleRunScope() { ArtHandleRegistry::current().endRun(); }
    ArtHandleRunScope(const ArtHandleRunScope&) = delete;
    ArtHandleRunScope& operator=(const ArtHandleRunScope&) = delete;
};

// Natives reach the host through whatever run is active; null means no script is running.
HostSuites* currentHostSuites();
std::int32_t artToId(ArtHandle art);
ArtHandle idToArt(std::int32_t id);
void forgetArtId(ArtHandle art);

} // namespace tesk::bridge
