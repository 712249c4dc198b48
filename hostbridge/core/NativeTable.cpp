/*
 * Collects a namespace's members as engine list entries and hands them to a context. The engine
 * reads through pointers into these lists, so all adds must come before an install.
 */
#include "core/NativeTable.h"

#include "core/NativeGuard.h"

namespace tesk::bridge {

NativeNamespace::NativeNamespace(const char* name) {
    self_.name = name;
    self_.prop_flags = JS_PROP_C_W_E;
    self_.def_type = JS_DEF_OBJECT;
}

NativeNamespace& NativeNamespace::add(std::span<const NativeSpec> natives) {
    for (const NativeSpec& n : natives)
        entries_.push_back(guardedListEntry(n.name, n.fn, n.length));
    nativeCount_ += natives.size();
    // Growing the vector may have moved its array, so the pointer and length are renewed after
    // every add.
    self_.u.prop_list.tab = entries_.data();
    self_.u.prop_list.len = static_cast<int>(entries_.size());
    return *this;
}

NativeNamespace& NativeNamespace::add(const NativeNamespace& child) {
    // Copies the child's entry as it stands, so natives added to the child later would not be
    // counted here.
    entries_.push_back(child.self_);
    nativeCount_ += child.nativeCount_;
    self_.u.prop_list.tab = entries_.data();
    self_.u.prop_list.len = static_cast<int>(entries_.size());
    return *this;
}

void NativeNamespace::installMembers(JSContext* ctx, JSValueConst obj) const {
    JS_SetPropertyFunctionList(ctx, obj, entries_.data(), static_cast<int>(entries_.size()));
}

void NativeNamespace::installOn(JSContext* ctx, JSValueConst obj) const {
    JS_SetPropertyFunctionList(ctx, obj, &self_, 1);
}

} // namespace tesk::bridge
