#pragma once
// Hands a closure from a worker thread to a QObject's thread as a queued call, in a way
// ThreadSanitizer can follow. The event queue's lock sits inside Qt Core, which is not built with
// the sanitizer: by itself, the closure's making on the worker (and Qt's own queued-call objects
// made there) and its call or destruction on the receiver's thread look like a race. Here the
// sender holds a gate of its own while Qt queues the call, and the call (or its destruction, when
// the receiver went away first) passes the same gate before anything else: everything the sender
// did up to the end of the post, Qt's allocations included, is ordered before the receiver's
// side, through a lock the sanitizer sees, and every other access between the threads stays
// checked. The receiver waits at the gate at most for the rest of the sender's post.

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <mutex>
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

namespace handover_detail {
// Recursive, so that a call Qt refuses and destroys on the sender's thread, inside the post,
// passes the gate its own thread holds.
using Gate = std::recursive_mutex;

// The gate's pointer is a member, and reading it on the receiver's side would be a race of its
// own: each construction on the sender's side releases the new object's address (the last one is
// the move into Qt's queued call object, whose address no longer changes), and the receiver's side
// acquires that address before it reads the pointer and passes the gate.
template <class Fn> class Gated {
public:
    Gated(std::shared_ptr<Gate> gate, Fn fn) : gate_(std::move(gate)), fn_(std::move(fn)) { published(); }
    Gated(Gated&& other) noexcept : gate_(std::move(other.gate_)), fn_(std::move(other.fn_)) { published(); }
    Gated(const Gated&) = delete;
    Gated& operator=(const Gated&) = delete;
    Gated& operator=(Gated&&) = delete;
    ~Gated() { pass(); } // the body runs before the captures are destroyed
    void operator()() {
        pass();
        fn_();
    }

private:
    void published() {
#ifdef TESK_HANDOVER_ANNOTATED
        __tsan_release(this);
#endif
    }
    void pass() {
#ifdef TESK_HANDOVER_ANNOTATED
        __tsan_acquire(this);
#endif
        if (gate_) std::lock_guard<Gate> passing(*gate_); // moved-from copies hold none
    }
    std::shared_ptr<Gate> gate_;
    Fn fn_;
};
} // namespace handover_detail

// Queues fn to run on receiver's thread; Qt drops it, unrun, if receiver is destroyed first.
template <class Fn> void postQueued(QObject* receiver, Fn&& fn) {
    using Plain = std::decay_t<Fn>;
    auto gate = std::make_shared<handover_detail::Gate>();
    std::lock_guard<handover_detail::Gate> holding(*gate);
    QMetaObject::invokeMethod(receiver, handover_detail::Gated<Plain>(gate, Plain(std::forward<Fn>(fn))),
                              Qt::QueuedConnection);
}

} // namespace tesk::desktop
