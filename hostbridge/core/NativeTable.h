#pragma once
// The script API as static tables. Every run gets a brand-new engine, so whatever a run installs
// it pays for again; a namespace is therefore handed to the engine as a list that the engine
// turns into properties whose function objects are only made when a script first reads them.
// An empty script then costs the same however many natives the API has, and a script pays only
// for the natives it touches, while each run still has objects of its own: nothing made in one
// engine is seen by another.

#include <quickjs.h>

#include <cstddef>
#include <span>
#include <vector>

namespace tesk::bridge {

// One native of a namespace: its name, its C function and the `length` scripts see.
struct NativeSpec {
    const char* name;
    JSCFunction* fn;
    int length;
};

// A namespace of the script API: its natives, then the namespaces under it, in the order
// scripts list them. Built once per process (a function-local static of its owner) and never
// changed, so that the engine may keep pointing into it.
class NativeNamespace {
public:
    // `name` is the member under which a parent or the global object holds it.
    explicit NativeNamespace(const char* name);
    NativeNamespace(const NativeNamespace&) = delete;
    NativeNamespace& operator=(const NativeNamespace&) = delete;
    // Moving keeps the members where they are, so a namespace can be built and then returned.
    NativeNamespace(NativeNamespace&&) = default;

    // Adds natives, each behind the native guard.
    NativeNamespace& add(std::span<const NativeSpec> natives);
    // Adds the object member holding `child`, which must live as long as this one and be
    // complete before it is added.
    NativeNamespace& add(const NativeNamespace& child);

    // Puts every member on `obj`, made on first use.
    void installMembers(JSContext* ctx, JSValueConst obj) const;
    // Puts the namespace itself on `obj` under its name, made on first use.
    void installOn(JSContext* ctx, JSValueConst obj) const;

    // The natives of this namespace and of every namespace under it.
    std::size_t nativeCount() const { return nativeCount_; }

private:
    // The namespace as one member of its holder; the engine keeps a pointer to it until the
    // member is first read.
    JSCFunctionListEntry self_{};
    std::vector<JSCFunctionListEntry> entries_;
    std::size_t nativeCount_ = 0;
};

} // namespace tesk::bridge
