#pragma once
// The shortest edit that turns one text into another, as hunks over UTF-16 units: code points
// first (a surrogate pair is never split), then whole words when the code points need too many
// edits, then one hunk for the whole differing middle.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tesk::bridge {

// Old units [oldBegin, oldEnd) become new units [newBegin, newEnd).
struct EditHunk {
    std::int64_t oldBegin = 0;
    std::int64_t oldEnd = 0;
    std::int64_t newBegin = 0;
    std::int64_t newEnd = 0;
    bool operator==(const EditHunk&) const = default;
};

// Greedy O(ND) difference between token sequences of lengths n and m with a stored trace;
// false when more than `limit` insertions and deletions are needed. Hunks in token indices,
// ascending, a deletion followed by an insertion at the same point merged into one.
bool myersDiff(std::int64_t n, std::int64_t m, const std::function<bool(std::int64_t, std::int64_t)>& equal,
               std::int64_t limit, std::vector<EditHunk>& out);

std::vector<EditHunk> minimalEditHunks(const std::u16string& oldText, const std::u16string& newText,
                                       std::int64_t codePointLimit = 2048, std::int64_t wordLimit = 2048);

} // namespace tesk::bridge
