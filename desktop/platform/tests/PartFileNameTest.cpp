/*
 * Checks the name of a copy's temporary file in both directions: built from a target and a process
 * id, and read back to the id. Reading back is the strict side, since it decides which files count
 * as part files of a target; anything not spelled exactly so gives no id.
 */
#include "platform/PartFileName.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tesk::platform {
namespace {

TEST(PartFileName, NamesTheFileAfterTheTargetAndTheProcess) {
    EXPECT_EQ(partFileName("/p/TeskHostBridge.aip", 4242), "/p/TeskHostBridge.aip.tesk-part-4242");
    // The id is printed as unsigned; a signed conversion would end the name in -1.
    EXPECT_EQ(partFileName("TeskHostBridge.aip", 0xFFFFFFFFu), "TeskHostBridge.aip.tesk-part-4294967295");
}

TEST(PartFileName, ReadsBackTheProcessOfEveryNameAPartFileCanHave) {
    const std::string target = "TeskHostBridge.aip";
    // An id has one to ten ASCII digits and a value from 1 to 4294967295. Leading zeros are
    // accepted within ten digits, so 0000004242 is 4242, but an eleventh digit is refused even
    // when the value would fit. The twenty-digit entry is 2 to the power of 64 plus 1, which would
    // wrap to the valid id 1 in unchecked 64-bit arithmetic.
    struct Case {
        std::string name;
        std::optional<std::uint32_t> id;
    } cases[] = {
        {"TeskHostBridge.aip.tesk-part-4242", 4242},
        {"TeskHostBridge.aip.tesk-part-1", 1},
        {"TeskHostBridge.aip.tesk-part-999999999", 999999999},
        // Ten digits: Windows gives ids up to 0xFFFFFFFF.
        {"TeskHostBridge.aip.tesk-part-1000000000", 1000000000},
        {"TeskHostBridge.aip.tesk-part-4294967295", 0xFFFFFFFFu},
        {"TeskHostBridge.aip.tesk-part-0000004242", 4242},
        // Out of range or too long.
        {"TeskHostBridge.aip.tesk-part-4294967296", std::nullopt},
        {"TeskHostBridge.aip.tesk-part-9999999999", std::nullopt},
        {"TeskHostBridge.aip.tesk-part-00000004242", std::nullopt},
        {"TeskHostBridge.aip.tesk-part-18446744073709551617", std::nullopt},
        {"TeskHostBridge.aip.tesk-part-0", std::nullopt},
        {"TeskHostBridge.aip.tesk-part-0000000000", std::nullopt},
        // Foreign files.
        {"TeskHostBridge.aip.tesk-part-", std::nullopt},
        {"TeskHostBridge.aip.tesk-part-4242.bak", std::nullopt},
        {"TeskHostBridge.aip.tesk-part--4242", std::nullopt},
        {"TeskHostBridge.aip.tesk-part-+4242", std::nullopt},
        {"TeskHostBridge.aip.tesk-part- 4242", std::nullopt},
        {"TeskHostBridge.aip.tesk-part-0x1F", std::nullopt},
        {"TeskHostBridge.aip.tesk-part-４２", std::nullopt},
        {"Other.aip.tesk-part-4242", std::nullopt},
        {"xTeskHostBridge.aip.tesk-part-4242", std::nullopt},
        {"TeskHostBridge.aip.tesk-parts-4242", std::nullopt},
        {"TeskHostBridge.aip", std::nullopt},
        {"TeskHostBridge.aip.bak", std::nullopt},
        {"TeskHostBridge.aip.tesk-write-probe-4242", std::nullopt},
        {"", std::nullopt},
        // Names compare as spelled; a system that ignores case compares the prefix itself.
        {"teskhostbridge.aip.tesk-part-4242", std::nullopt},
        {"TeskHostBridge.aip.TESK-PART-4242", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(partFileProcessId(c.name, target), c.id) << c.name;
}

TEST(PartFileName, ANameItMakesItReadsBack) {
    // The ids lie on both sides of the step from nine to ten digits, and the target has a space
    // and non-ASCII letters, which must pass through unchanged.
    for (const std::uint32_t id : {1u, 4242u, 999999999u, 1000000000u, 0xFFFFFFFFu})
        EXPECT_EQ(partFileProcessId(partFileName("插件 A.aip", id), "插件 A.aip"), id);
}

} // namespace
} // namespace tesk::platform
