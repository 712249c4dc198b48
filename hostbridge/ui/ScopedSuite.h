/*
 * Holds one host suite for the lifetime of a scope: the constructor acquires it, and the
 * destructor releases it only if that succeeded. Test the object before using the arrow, which
 * yields null after a failed acquire.
 */
#pragma once
// One suite acquired for one operation and given back when the operation ends.
#include "core/SdkTypes.h"

namespace tesk::ui {

template <class Suite> class ScopedSuite {
public:
    ScopedSuite(bridge::BasicSuitePtr basic, const char* name, int version)
        : basic_(basic), name_(name), version_(version) {
        const void* table = nullptr;
        if (basic && bridge::acquireSuite(basic, name, version, &table))
            suite_ = static_cast<const Suite*>(table);
    }
    ~ScopedSuite() {
        if (suite_) bridge::releaseSuite(basic_, name_, version_);
    }
    // A copy would release the same suite a second time.
    ScopedSuite(const ScopedSuite&) = delete;
    ScopedSuite& operator=(const ScopedSuite&) = delete;

    explicit operator bool() const { return suite_ != nullptr; }
    const Suite* operator->() const { return suite_; }
    const Suite* get() const { return suite_; }

private:
    bridge::BasicSuitePtr basic_;
    // Just the pointer is kept, and the destructor needs it again.
    const char* name_;
    int version_;
    const Suite* suite_ = nullptr;
};

} // namespace tesk::ui
