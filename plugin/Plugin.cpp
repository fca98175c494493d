// The module's class factory and the plug-in object: component, audio processor and edit controller in one.
#include "editor/EditorView.h"
#include "model/Parameters.h"
#include "model/SharedState.h"
#include "plugin/ClassInfo.h"
#include "plugin/ModuleEntry.h"
#include "plugin/NotificationWindow.h"
#include "processor/Processor.h"

#include "platform/ProcessExit.h"
#include "platform/vst3/Vst3.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace velsa
{

namespace
{

using namespace vst3;
using namespace class_info;

// Largest block a set-up may ask for, 2^20 samples; setupProcessing refuses more before the
// processor is touched.
constexpr int maxSetupBlock = 1048576;

template <std::size_t N> void copyText(char (&field)[N], const char* text)
{
    // strncpy writes no terminator when the text fills the space it is given, so the last byte is
    // kept out of its reach and set to zero separately. Longer text is cut to N - 1 characters,
    // shorter text is padded with zeros.
    std::strncpy(field, text, N - 1);
    field[N - 1] = 0;
}

// The input's silence flags, cleared for every channel whose output still carries sound: the look-ahead
// and the output stages let a sounding block ring on into a silent one.
uint64 outputSilenceFlags(uint64 inputFlags, const float* const* output, int channels, int samples) noexcept
{
    uint64 flags = inputFlags;
    for (int c = 0; c < channels; ++c)
    {
        const uint64 bit = uint64{1} << c;
        // A channel the host did not flag as silent stays unflagged without a scan, even if its
        // output happens to be all zeros.
        if ((flags & bit) == 0)
            continue;
        // The first sample that differs from zero settles the channel. With input flags 0b11 and a
        // tail still ringing in channel 0, the result is 0b10; a channel that is zero throughout
        // keeps its flag at the cost of a full scan.
        for (int s = 0; s < samples; ++s)
            if (output[c][s] != 0.0f)
            {
                flags &= ~bit;
                break;
            }
    }
    return flags;
}

// One object and one reference count stand behind all the interfaces, so the component and the
// controller share their state directly. Audio is processed only after an accepted
// setupProcessing, then setActive and setProcessing: set-up is refused while active, and starting
// is refused without both. Values from setParamNormalized and from a block's automation land in
// the same `state->parameters`.
class Plugin final : public IComponent,
                     public IAudioProcessor,
                     public IProcessContextRequirements,
                     public IEditController,
                     private EditorHost
{
public:
    // `state` is declared before `processor`, so it exists when the processor is handed a
    // reference to it and is still there when the processor is destroyed. Swapping the two members
    // would break both.
    Plugin() : state(std::make_shared<State>()), processor(*state) {}

    ~Plugin()
    {
        // The window's tick reads `processor`, and members are destroyed in reverse order of
        // declaration: left to its own destructor, the window would close only after the processor
        // had gone.
        notificationWindow.close();
        if (componentHandler != nullptr)
            componentHandler->release();
    }

    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // FUnknown, shared by the three interface tables.
    tresult VELSA_VST_CALL queryInterface(const TUID iid, void** obj) override
    {
        // `*obj` is nulled right after this check, so a caller that ignores a refusal finds null
        // and not a stale pointer.
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        // FUnknown and IPluginBase are bases of more than one of the inherited interfaces.
        // Answering both through IComponent avoids the ambiguous cast and gives the same pointer
        // on every query, which hosts may compare to tell objects apart.
        if (FUnknown::iid.matches(iid) || IComponent::iid.matches(iid) || IPluginBase::iid.matches(iid))
            *obj = static_cast<IComponent*>(this);
        else if (IAudioProcessor::iid.matches(iid))
            *obj = static_cast<IAudioProcessor*>(this);
        else if (IProcessContextRequirements::iid.matches(iid))
            *obj = static_cast<IProcessContextRequirements*>(this);
        else if (IEditController::iid.matches(iid))
            *obj = static_cast<IEditController*>(this);
        else
            return kNoInterface;
        // This reference belongs to the caller, who gives it back with release.
        addRef();
        return kResultOk;
    }

    uint32 VELSA_VST_CALL addRef() override { return static_cast<uint32>(refCount.fetch_add(1) + 1); }

    uint32 VELSA_VST_CALL release() override
    {
        // The new count comes from the atomic operation itself, so of several releases running at
        // once just one sees zero. It is kept in a local because the object may be gone by the
        // time it is returned.
        const std::int32_t count = refCount.fetch_sub(1) - 1;
        if (count == 0 && !processExiting()) // at exit the notification window may be gone already
            delete this;
        return static_cast<uint32>(count);
    }

    // IPluginBase, shared by the component and the controller.
    tresult VELSA_VST_CALL initialize(FUnknown*) override
    {
        // A second call without a terminate in between changes nothing and is answered with
        // kResultFalse. The host context passed in is not kept.
        if (initialized)
            return kResultFalse;
        initialized = true;
        return kResultOk;
    }

    // Stops the timer but keeps the component handler, which is released by setComponentHandler or
    // the destructor. Afterwards initialize is accepted again.
    tresult VELSA_VST_CALL terminate() override
    {
        if (!processExiting())
            notificationWindow.close();
        initialized = false;
        return kResultOk;
    }

    // IComponent
    tresult VELSA_VST_CALL getControllerClassId(TUID) override { return kNotImplemented; }
    tresult VELSA_VST_CALL setIoMode(IoMode) override { return kResultOk; }

    // One audio bus in each direction; for other media types, such as events, the count is zero.
    int32 VELSA_VST_CALL getBusCount(MediaType type, BusDirection) override { return type == kAudio ? 1 : 0; }

    tresult VELSA_VST_CALL getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override
    {
        // Refused before the record is cleared, so a bad request leaves the caller's `bus` as it
        // was.
        if (type != kAudio || index != 0 || (dir != kInput && dir != kOutput))
            return kInvalidArgument;
        std::memset(&bus, 0, sizeof(bus));
        bus.mediaType = kAudio;
        bus.direction = dir;
        // The count last accepted by setBusArrangements, or 2 before any such call.
        bus.channelCount = channelCount;
        parameters::copyString128(bus.name, dir == kInput ? u"Input" : u"Output");
        bus.busType = kMain;
        bus.flags = kDefaultActive;
        return kResultOk;
    }

    tresult VELSA_VST_CALL getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }

    tresult VELSA_VST_CALL activateBus(MediaType type, BusDirection dir, int32 index, TBool) override
    {
        // Only checks that the bus exists. The activation itself is not recorded; `process` goes
        // by the buffers it is given.
        return type == kAudio && index == 0 && (dir == kInput || dir == kOutput) ? kResultOk
                                                                                 : kInvalidArgument;
    }

    tresult VELSA_VST_CALL setActive(TBool value) override
    {
        // While set, this blocks setBusArrangements and setupProcessing, so neither the channel
        // count nor the set-up changes under running audio.
        active = value != 0;
        return kResultOk;
    }

    tresult VELSA_VST_CALL setState(IBStream* stream) override;
    tresult VELSA_VST_CALL getState(IBStream* stream) override;

    // IAudioProcessor
    tresult VELSA_VST_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                              SpeakerArrangement* outputs, int32 numOuts) override
    {
        // The counts and pointers are tested before inputs[0] and outputs[0] are read. Both sides
        // must carry the same arrangement: mono in with stereo out is refused, and `channelCount`
        // keeps its earlier value after any refusal.
        if (active || numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr ||
            inputs[0] != outputs[0])
            return kResultFalse;
        if (inputs[0] == kStereo)
            channelCount = 2;
        else if (inputs[0] == kMono)
            channelCount = 1;
        else
            return kResultFalse;
        return kResultOk;
    }

    tresult VELSA_VST_CALL getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override
    {
        if (index != 0 || (dir != kInput && dir != kOutput))
            return kInvalidArgument;
        arr = channelCount == 2 ? kStereo : kMono;
        return kResultOk;
    }

    tresult VELSA_VST_CALL canProcessSampleSize(int32 size) override
    {
        // Matches the check in setupProcessing and the 32-bit channel buffers that `process` reads
        // and writes.
        return size == kSample32 ? kResultOk : kResultFalse;
    }

    uint32 VELSA_VST_CALL getLatencySamples() override { return 0; }
    uint32 VELSA_VST_CALL getTailSamples() override { return 0; }

    // IProcessContextRequirements: de-noising needs no transport, tempo or time signature.
    uint32 VELSA_VST_CALL getProcessContextRequirements() override { return 0; }

    tresult VELSA_VST_CALL setupProcessing(ProcessSetup& setup) override;

    tresult VELSA_VST_CALL setProcessing(TBool value) override
    {
        // Stopping is accepted in any state; only starting has conditions.
        if (value == 0)
        {
            processing = false;
            return kResultOk;
        }
        if (!active || !setupDone)
            return kResultFalse;
        // The feed restarts only when processing goes from stopped to running, so a repeated start
        // call does not wipe what the display has gathered.
        if (!processing)
            state->displayFeed.reset();
        processing = true;
        return kResultOk;
    }

    tresult VELSA_VST_CALL process(ProcessData& data) noexcept override;

    // IEditController
    tresult VELSA_VST_CALL setComponentState(IBStream* stream) override { return setState(stream); }

    int32 VELSA_VST_CALL getParameterCount() override
    {
        deliverPendingNotification();
        return parameters::count;
    }

    tresult VELSA_VST_CALL getParameterInfo(int32 index, ParameterInfo& info) override
    {
        deliverPendingNotification();
        // `index` is a position in the parameter tables, while the other calls name a parameter by
        // the id handed out here. parameters::indexOf turns the id back into the position and is
        // negative for an unknown one.
        if (index < 0 || index >= parameters::count)
            return kInvalidArgument;
        std::memset(&info, 0, sizeof(info));
        const parameters::Description d = parameters::describe(index);
        info.id = parameters::ids[index];
        parameters::copyString128(info.title, parameters::names[index]);
        parameters::copyString128(info.shortTitle, d.shortTitle);
        parameters::copyString128(info.units, d.units);
        info.stepCount = d.stepCount;
        info.defaultNormalizedValue = parameters::defaults[index];
        info.unitId = 0;
        info.flags = d.flags;
        return kResultOk;
    }

    tresult VELSA_VST_CALL getParamStringByValue(ParamID id, ParamValue value, String128 text) override
    {
        deliverPendingNotification();
        const int index = parameters::indexOf(id);
        if (index < 0 || !std::isfinite(value) || text == nullptr)
            return kInvalidArgument;
        // The language flag is read on each call, so a switch shows in the next text the host asks
        // for.
        parameters::valueToText(index, value, state->chineseText.load(), text);
        return kResultOk;
    }

    tresult VELSA_VST_CALL getParamValueByString(ParamID id, TChar* text, ParamValue& value) override
    {
        deliverPendingNotification();
        const int index = parameters::indexOf(id);
        if (index < 0 || text == nullptr)
            return kInvalidArgument;
        return parameters::textToValue(index, text, value) ? kResultOk : kInvalidArgument;
    }

    ParamValue VELSA_VST_CALL normalizedParamToPlain(ParamID id, ParamValue value) override
    {
        deliverPendingNotification();
        return parameters::normalizedToPlain(parameters::indexOf(id), value);
    }

    ParamValue VELSA_VST_CALL plainParamToNormalized(ParamID id, ParamValue plain) override
    {
        deliverPendingNotification();
        return parameters::plainToNormalized(parameters::indexOf(id), plain);
    }

    ParamValue VELSA_VST_CALL getParamNormalized(ParamID id) override
    {
        deliverPendingNotification();
        const int index = parameters::indexOf(id);
        // An unknown id reads as 0, because the return value has no room for an error.
        return index < 0 ? 0.0 : state->parameters[index].load();
    }

    tresult VELSA_VST_CALL setParamNormalized(ParamID id, ParamValue value) override
    {
        deliverPendingNotification();
        const int index = parameters::indexOf(id);
        // NaN and infinities are refused here, before sanitize, so they never reach the stored
        // values.
        if (index < 0 || !std::isfinite(value))
            return kInvalidArgument;
        // The editor is repainted after the store, so that it draws the new value.
        state->parameters[index].store(parameters::sanitize(index, value));
        repaintEditor();
        return kResultOk;
    }

    tresult VELSA_VST_CALL setComponentHandler(IComponentHandler* handler) override;

    IPlugView* VELSA_VST_CALL createView(FIDString name) override
    {
        deliverPendingNotification();
        if (name == nullptr || std::strcmp(name, kEditorViewName) != 0)
            return nullptr;
        // viewClosed and repaintEditor take the same lock, so `view` cannot be cleared between the
        // test and its use.
        std::lock_guard lock(viewMutex);
        if (view != nullptr)
            view->addRef(); // the one editor, shared by every caller
        else
            view = createEditorView(*this, module);
        return view;
    }

private:
    /** Called by the notification window's timer on the user-interface thread. */
    void onNotificationTimer()
    {
        // The handler is tested first: without one the flag stays set, and setComponentHandler
        // delivers it later. exchange reads and clears in one step, so a change flagged just
        // afterwards sets the flag again and is told at the next tick.
        if (componentHandler != nullptr && processor.dirtyPending.exchange(false))
            notifyDirty();
    }

    /** Linux hosts offer a run loop only to an open editor, so there the notification window's timer runs
        only meanwhile: a flagged change is told at the next edit-controller call instead, which comes on the
        user-interface thread too. */
    void deliverPendingNotification()
    {
#if !defined(_WIN32)
        onNotificationTimer();
#endif
    }

    // Called from state loading too, which a host may run off the user-interface thread: the lock keeps the
    // editor alive meanwhile.
    void repaintEditor()
    {
        std::lock_guard lock(viewMutex);
        if (view != nullptr)
            view->invalidate();
    }

    // EditorHost: what the open editor asks of the plug-in, on the user-interface thread.
    EditorShare editorShare() override
    {
        return state->editorShare();
    }
    void beginEdit(std::uint32_t id) override
    {
        if (componentHandler != nullptr)
            componentHandler->beginEdit(id);
    }
    // Only informs the host; the value is not written to `state->parameters` here.
    void performEdit(std::uint32_t id, double value) override
    {
        if (componentHandler != nullptr)
            componentHandler->performEdit(id, value);
    }
    void endEdit(std::uint32_t id) override
    {
        if (componentHandler != nullptr)
            componentHandler->endEdit(id);
    }
    void markDirty() override
    {
        // Taking the way through the flag keeps the change pending when there is no handler yet.
        // With one, the exchange also collects a change the audio side has flagged meanwhile, and
        // the host is told once for both.
        processor.dirtyPending.store(true);
        if (componentHandler != nullptr && processor.dirtyPending.exchange(false))
            notifyDirty();
    }
    // The editor's hold on the plug-in counts in the same reference count as the host's, so the
    // plug-in outlives a host that lets go of it while the editor still holds on.
    void addHostReference() override
    {
        addRef();
    }
    // This may drop the last reference and destroy the plug-in, so the caller must not touch it
    // afterwards.
    void releaseHostReference() override
    {
        release();
    }
    void viewClosed(EditorView* closed) override
    {
        std::lock_guard lock(viewMutex);
        // The comparison keeps a view that closes late from clearing the pointer to a newer one.
        if (view == closed)
            view = nullptr;
    }

    // Callers must have checked that `componentHandler` is not null. IComponentHandler2 is an
    // optional extension: a host without it is not told, and the flag is already cleared by then.
    void notifyDirty()
    {
        void* obj = nullptr;
        if (componentHandler->queryInterface(IComponentHandler2::iid.bytes, &obj) == kResultOk &&
            obj != nullptr)
        {
            auto* handler2 = static_cast<IComponentHandler2*>(obj);
            handler2->setDirty(1);
            // Gives back the reference that queryInterface added.
            handler2->release();
        }
    }

    void applyParameterChanges(IParameterChanges* changes) noexcept;
    bool busesUsable(const ProcessData& data) const noexcept;

    // Starts at 1 for the creator; createInstance drops that reference once the host has its own.
    std::atomic<std::int32_t> refCount{1};         ///< any thread
    IComponentHandler* componentHandler = nullptr; ///< UI thread; one reference held
    EditorView* view = nullptr; ///< UI thread, under viewMutex; not owned: the editor clears it when it goes
    std::mutex viewMutex;       ///< UI thread and state loading, never the audio thread
    bool initialized = false;   ///< UI thread
    bool active = false;        ///< host calls with processing stopped
    bool processing = false;    ///< last setProcessing
    // `process` compares each block's sample size with this.
    std::int32_t sampleSize = kSample32;   ///< last accepted set-up
    std::int32_t channelCount = 2;         ///< setBusArrangements: 1 or 2
    bool setupDone = false;                ///< set-up
    NotificationWindow notificationWindow; ///< UI thread
    std::shared_ptr<State> state;          ///< shared with the editor
    Processor processor;                   ///< the audio side; set-up and state calls one at a time
};

tresult Plugin::setComponentHandler(IComponentHandler* handler)
{
    // No tick may come while the handler is being exchanged, and none is needed once it is gone.
    notificationWindow.close();
    if (handler == nullptr)
    {
        if (componentHandler != nullptr)
            componentHandler->release();
        componentHandler = nullptr;
        return kResultOk;
    }
    // The new handler is referenced before the old one is released. If the host passes the same
    // one again, the other order could drop its last reference and leave a dead pointer.
    handler->addRef();
    if (componentHandler != nullptr)
        componentHandler->release();
    componentHandler = handler;

    // A lambda without captures converts to the plain function pointer the window expects, so the
    // object travels as the context argument.
    notificationWindow.open(
        module, [](void* plugin) { static_cast<Plugin*>(plugin)->onNotificationTimer(); }, this);

    // Tells at once what was flagged while no handler was set, without waiting for the first tick.
    if (processor.dirtyPending.exchange(false))
        notifyDirty();
    return kResultOk;
}

tresult Plugin::setupProcessing(ProcessSetup& setup)
{
    // A request refused here leaves the earlier set-up valid, because `setupDone` is not touched.
    // It differs from a failure inside the processor, which clears the flag and so stops
    // processing until a later set-up succeeds.
    if (active || setup.symbolicSampleSize != kSample32 || !std::isfinite(setup.sampleRate) ||
        !(setup.sampleRate > 0.0) || setup.maxSamplesPerBlock < 1 || setup.maxSamplesPerBlock > maxSetupBlock)
        return kInvalidArgument;
    const bool ready = processor.setUp(setup.sampleRate, channelCount, setup.maxSamplesPerBlock,
                                       setup.processMode == kOffline);
    // Until a set-up succeeds, processing stays refused.
    setupDone = ready;
    if (ready)
        sampleSize = setup.symbolicSampleSize;
    return ready ? kResultOk : kResultFalse;
}

// Takes just the last point of each queue and stores it before the block is processed. With points
// at samples 0, 64 and 128, the value at 128 holds for the whole block; the offsets are not used.
void Plugin::applyParameterChanges(IParameterChanges* changes) noexcept
{
    if (changes == nullptr)
        return;
    for (int32 i = 0; i < changes->getParameterCount(); ++i)
    {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (queue == nullptr)
            continue;
        const int index = parameters::indexOf(queue->getParameterId());
        const int32 points = queue->getPointCount();
        // An unknown parameter or an empty queue is skipped, and the remaining queues are still
        // applied.
        if (index < 0 || points <= 0)
            continue;
        int32 offset = 0;
        ParamValue value = 0.0;
        // When the point cannot be read or is not finite, the parameter keeps its previous value.
        if (queue->getPoint(points - 1, offset, value) == kResultOk && std::isfinite(value))
            state->parameters[index].store(parameters::sanitize(index, value));
    }
}

// Tells whether a block can be processed at all: running, set up, and with one input and one
// output bus of exactly `channelCount` channels. Each pointer is tested before the level below it
// is read, so after a mono arrangement a stereo block is refused without its channels being looked
// at.
bool Plugin::busesUsable(const ProcessData& data) const noexcept
{
    if (!processing || !setupDone || data.numInputs != 1 || data.numOutputs != 1 || data.inputs == nullptr ||
        data.outputs == nullptr)
        return false;
    const AudioBusBuffers& in = data.inputs[0];
    const AudioBusBuffers& out = data.outputs[0];
    if (in.numChannels != channelCount || out.numChannels != channelCount || in.channelBuffers32 == nullptr ||
        out.channelBuffers32 == nullptr)
        return false;
    for (int c = 0; c < channelCount; ++c)
        if (in.channelBuffers32[c] == nullptr || out.channelBuffers32[c] == nullptr)
            return false;
    return true;
}

tresult Plugin::process(ProcessData& data) noexcept
{
    // A block longer than the set-up allowed is refused before its parameter changes are applied.
    if (data.numSamples < 0 || data.numSamples > processor.maxBlock() ||
        data.symbolicSampleSize != sampleSize)
        return kInvalidArgument;
    // Hosts may send parameter changes in a block without samples, and such a block need not carry
    // buffers. That is why the changes come first, then the return for zero samples, and the bus
    // check last.
    applyParameterChanges(data.inputParameterChanges);
    if (data.numSamples == 0)
        return kResultOk;

    if (!busesUsable(data))
        return kInvalidArgument;
    const int n = data.numSamples;
    float* const* output = data.outputs[0].channelBuffers32;
    processor.process(data.inputs[0].channelBuffers32, output, channelCount, n, data.processMode == kOffline);
    // Worked out after processing, since it scans the finished output.
    data.outputs[0].silenceFlags = outputSilenceFlags(data.inputs[0].silenceFlags, output, channelCount, n);
    return kResultOk;
}

tresult Plugin::getState(IBStream* stream)
{
    if (stream == nullptr)
        return kInvalidArgument;
    // The processor writes the whole chunk, and its failure is passed on as kResultFalse.
    return processor.saveChunk(*stream) ? kResultOk : kResultFalse;
}

// Also serves setComponentState: component and controller are the same object, so a host that
// hands the component's state to the controller simply loads it here once more.
tresult Plugin::setState(IBStream* stream)
{
    if (stream == nullptr)
        return kInvalidArgument;
    // A failed load returns before the repaint.
    if (!processor.loadChunk(*stream))
        return kResultFalse;
    repaintEditor();
    return kResultOk;
}

/** The module's one class factory; static, never deleted. */
class Factory final : public IPluginFactory2
{
public:
    tresult VELSA_VST_CALL queryInterface(const TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (!FUnknown::iid.matches(iid) && !IPluginFactory::iid.matches(iid) &&
            !IPluginFactory2::iid.matches(iid))
            return kNoInterface;
        *obj = static_cast<IPluginFactory2*>(this);
        addRef();
        return kResultOk;
    }

    uint32 VELSA_VST_CALL addRef() override { return static_cast<uint32>(refCount.fetch_add(1) + 1); }
    // Reaching zero frees nothing, as the factory is a static object; the count is only reported.
    uint32 VELSA_VST_CALL release() override { return static_cast<uint32>(refCount.fetch_sub(1) - 1); }

    tresult VELSA_VST_CALL getFactoryInfo(PFactoryInfo* info) override
    {
        if (info == nullptr)
            return kInvalidArgument;
        std::memset(info, 0, sizeof(*info));
        copyText(info->vendor, vendorName);
        info->flags = kUnicode;
        return kResultOk;
    }

    // One class is enough because the component is its own controller, which is also why
    // getControllerClassId names none.
    int32 VELSA_VST_CALL countClasses() override { return 1; }

    tresult VELSA_VST_CALL getClassInfo(int32 index, PClassInfo* info) override
    {
        if (index != 0 || info == nullptr)
            return kInvalidArgument;
        fillClassBasics(*info);
        return kResultOk;
    }

    tresult VELSA_VST_CALL getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (index != 0 || info == nullptr)
            return kInvalidArgument;
        fillClassBasics(*info);
        // The record is already zero-filled by fillClassBasics, which has to run first or it would
        // wipe these fields.
        info->classFlags = 0;
        copyText(info->subCategories, subCategories);
        copyText(info->vendor, vendorName);
        copyText(info->version, productVersion);
        copyText(info->sdkVersion, kVstVersionString);
        return kResultOk;
    }

    tresult VELSA_VST_CALL createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        // The null result is set before this test, so an unknown class leaves the caller with
        // null.
        if (!classId.matches(cid))
            return kNoInterface;
        Plugin* plugin = nullptr;
        // A C++ exception must not cross the interface into the host, so running out of memory, in
        // the object itself or in the State its constructor makes, becomes a result code.
        try
        {
            plugin = new Plugin();
        }
        catch (const std::bad_alloc&)
        {
            return kResultFalse;
        }
        // On success the count goes from 1 to 2 here and back to 1 with the release below, leaving
        // the host's reference alone. A refused interface takes it from 1 to 0.
        const tresult result = plugin->queryInterface(iid, obj);
        plugin->release(); // drops the construction reference; destroys the object when the query failed
        return result == kResultOk ? kResultOk : kNoInterface;
    }

private:
    // Zero-fills a class record and writes the fields both record kinds share.
    template <typename Info> static void fillClassBasics(Info& info)
    {
        // Besides clearing unused fields, this leaves the text fields zero-terminated from the
        // start.
        std::memset(&info, 0, sizeof(info));
        // A class id is 16 raw bytes, not text, so it is copied whole without a terminator.
        std::memcpy(info.cid, classId.bytes, 16);
        info.cardinality = kManyInstances;
        copyText(info.category, kVstAudioEffectClass);
        copyText(info.name, productName);
    }

    std::atomic<std::int32_t> refCount{1}; ///< any thread
};

// Constructed when the module is loaded and shared by all callers of moduleFactory.
Factory factory;

} // namespace

// Returns the factory without adding a reference for the caller.
vst3::IPluginFactory2& moduleFactory() noexcept
{
    return factory;
}

} // namespace velsa
