#pragma once
// Hands a closure from a worker thread to a QObject's thread as a queued call, and tells
// ThreadSanitizer so. The event queue's lock sits inside Qt Core, which is not built with the
// sanitizer: without a word from us the closure's making on the worker and its call (or its
// destruction, when the receiver went away first) on the receiver's thread look like a race.
// With it, what the worker wrote before the post is ordered before the closure runs, and every
// other access between the threads stays checked.

#include <QMetaObject>
#include <QObject>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define TESK_HANDOVER_ANNOTATED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESK_HANDOVER_ANNOTATED 1
#endif
#endif

#ifdef TESK_HANDOVER_ANNOTATED
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace tesk::desktop {

#ifdef TESK_HANDOVER_ANNOTATED
namespace handover_detail {
// The closure as it travels, its own address the token (reading a member before the acquire
// would be a race of its own). Each construction on the sending side releases the new object,
// the last one being the move into Qt's queued call object, whose address no longer changes;
// the receiving side acquires it before the closure or any of its captures is touched, in the
// call and in the destructor (whose body runs before the captures are destroyed).
template <class Fn> class Annotated {
public:
    explicit Annotated(Fn fn) : fn_(std::move(fn)) { __tsan_release(this); }
    Annotated(Annotated&& other) noexcept : fn_(std::move(other.fn_)) { __tsan_release(this); }
    Annotated(const Annotated&) = delete;
    Annotated& operator=(const Annotated&) = delete;
    Annotated& operator=(Annotated&&) = delete;
    ~Annotated() { __tsan_acquire(this); }
    void operator()() {
        __tsan_acquire(this);
        fn_();
    }

private:
    Fn fn_;
};
} // namespace handover_detail
#endif

// Queues fn to run on receiver's thread; Qt drops it, unrun, if receiver is destroyed first.
template <class Fn> void postQueued(QObject* receiver, Fn&& fn) {
#ifdef TESK_HANDOVER_ANNOTATED
    using Plain = std::decay_t<Fn>;
    QMetaObject::invokeMethod(receiver, handover_detail::Annotated<Plain>(Plain(std::forward<Fn>(fn))),
                              Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(receiver, std::forward<Fn>(fn), Qt::QueuedConnection);
#endif
}

} // namespace tesk::desktop
