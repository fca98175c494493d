// The host side of the editor's View inside an LV2 UI: the frame it asks to resize and the run loop it
// registers its timers and X connection with, both driven by the UI's idle calls.
#pragma once

#include "platform/vst3/PlugView.h"
#include "platform/vst3/RunLoop.h"

#include <chrono>
#include <functional>
#include <vector>

namespace velsa::lv2
{

/** Lives as long as the UI; UI thread only. Handlers are held without references, as the View expects of
    a host; the View unregisters them before it goes. */
class ViewFrame final : public vst3::IPlugFrame, public vst3::IRunLoop
{
public:
    using Clock = std::chrono::steady_clock;

    /** `resize` is told each size the View asks for (ui:resize where the host offers it); false refuses. */
    explicit ViewFrame(std::function<bool(int width, int height)> resize) : resizeHost(std::move(resize)) {}

    vst3::tresult VELSA_VST_CALL queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VELSA_VST_CALL addRef() override { return 1; }
    vst3::uint32 VELSA_VST_CALL release() override { return 1; }

    vst3::tresult VELSA_VST_CALL resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

    vst3::tresult VELSA_VST_CALL registerEventHandler(vst3::IEventHandler* handler, int fd) override;
    vst3::tresult VELSA_VST_CALL unregisterEventHandler(vst3::IEventHandler* handler) override;
    vst3::tresult VELSA_VST_CALL registerTimer(vst3::ITimerHandler* handler, vst3::uint64 ms) override;
    vst3::tresult VELSA_VST_CALL unregisterTimer(vst3::ITimerHandler* handler) override;

    /** One round without waiting: readable descriptors, then the timers that came due. */
    void poll();

private:
    struct Timer
    {
        vst3::ITimerHandler* handler;
        vst3::uint64 ms;
        Clock::time_point due;
    };
    struct Descriptor
    {
        vst3::IEventHandler* handler;
        int fd;
    };

    std::function<bool(int, int)> resizeHost;
    std::vector<Timer> timers;
    std::vector<Descriptor> descriptors;
};

} // namespace velsa::lv2
