/*
 * Drives a private PulseAudio main loop by hand until the context is ready, fails or the patience
 * runs out. Errors creating the loop or context, starting the connection or running a loop step
 * all count as Refuses; a context still connecting at the deadline counts as Mute.
 */
#include "soundserver.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <memory>

namespace {

struct MainloopFree
{
    void operator()(pa_mainloop *loop) const { pa_mainloop_free(loop); }
};

struct ContextRelease
{
    void operator()(pa_context *context) const
    {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};

} // namespace

SoundServer probeSoundServer(std::chrono::milliseconds patience)
{
    const std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
    if (!loop)
        return SoundServer::Refuses;
    // Declared after the loop, so it is destroyed first: the context is disconnected and released
    // while its loop still exists.
    const std::unique_ptr<pa_context, ContextRelease> context(
            pa_context_new(pa_mainloop_get_api(loop.get()), "column-arithmetic-quiz"));
    // Connected as Qt Multimedia connects, so that both find the same server.
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        return SoundServer::Refuses;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + patience;
    for (;;) {
        switch (pa_context_get_state(context.get())) {
        case PA_CONTEXT_READY:
            return SoundServer::Answers;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            return SoundServer::Refuses;
        default:
            break;
        }
        // Recomputed each pass, so no wait outlasts the deadline: 2000 ms of patience first allows
        // 2,000,000 µs.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return SoundServer::Mute;
        if (pa_mainloop_prepare(loop.get(), int(left.count())) < 0 || pa_mainloop_poll(loop.get()) < 0
            || pa_mainloop_dispatch(loop.get()) < 0)
            return SoundServer::Refuses;
    }
}
