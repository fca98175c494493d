/*
 * Takes a plug-in object through its life: create obtains its interfaces, start configures and
 * activates it, process passes audio blocks, and stop and the destructor undo this in reverse. The
 * other calls use the interface pointers unchecked, so create must have succeeded first. A
 * parameter change takes two paths: the controller gets it at once, the processor with the next
 * block. The mode and channel count remembered by start describe each block in process.
 */
#include "tools/velsa-denoise/host/PluginInstance.h"

#include <juce_core/juce_core.h>

namespace velsa::host
{

std::string toUtf8(const vst3::TChar* text, std::size_t capacity)
{
    std::size_t n = 0;
    while (n < capacity && text[n] != 0)
        ++n;
    // JUCE's UTF-16 unit is a type of its own, so the pointer is reinterpreted; this stops the
    // build on a platform where the sizes differ.
    static_assert(sizeof(vst3::TChar) == sizeof(juce::CharPointer_UTF16::CharType));
    const juce::String s(
        juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text)), n);
    return s.toStdString();
}

// Processing has to end before terminate, and terminate has to come before the last release. Each
// pointer holds its own reference and is released once, although all belong to one object. These
// calls run code in the module, so the module must outlive the instance.
PluginInstance::~PluginInstance()
{
    stop();
    if (initialized)
        componentSide->terminate();
    if (controllerSide != nullptr)
        controllerSide->release();
    if (processorSide != nullptr)
        processorSide->release();
    if (componentSide != nullptr)
        componentSide->release();
}

bool PluginInstance::create(const PluginModule& module, const vst3::PClassInfo& effect, std::string& error)
{
    return create(*module.factory(), effect, error);
}

// Each pointer is stored as soon as it is obtained, so after an early return the destructor
// releases just what was acquired. After false the instance is fit only for destruction.
bool PluginInstance::create(vst3::IPluginFactory& factory, const vst3::PClassInfo& effect, std::string& error)
{
    void* obj = nullptr;
    if (factory.createInstance(effect.cid, vst3::IComponent::iid.bytes, &obj) != vst3::kResultOk ||
        obj == nullptr)
    {
        error = "the plug-in factory did not create an instance";
        return false;
    }
    componentSide = static_cast<vst3::IComponent*>(obj);
    if (componentSide->initialize(nullptr) != vst3::kResultOk)
    {
        error = "the plug-in instance refused to initialize";
        return false;
    }
    // Tells the destructor that terminate is due; a component that refused initialize is only
    // released.
    initialized = true;
    if (componentSide->queryInterface(vst3::IAudioProcessor::iid.bytes, &obj) != vst3::kResultOk)
    {
        error = "the plug-in instance has no audio processor";
        return false;
    }
    processorSide = static_cast<vst3::IAudioProcessor*>(obj);
    // A single-object plug-in answers getControllerClassId with an error; the component is its controller.
    if (componentSide->queryInterface(vst3::IEditController::iid.bytes, &obj) != vst3::kResultOk)
    {
        error = "the plug-in instance has no edit controller";
        return false;
    }
    controllerSide = static_cast<vst3::IEditController*>(obj);
    return true;
}

// Compares the whole title, case included. When two parameters share a title, the first one listed
// wins.
std::optional<vst3::ParamID> PluginInstance::parameterId(std::u16string_view title) const
{
    const auto count = controllerSide->getParameterCount();
    for (vst3::int32 i = 0; i < count; ++i)
    {
        vst3::ParameterInfo info{};
        if (controllerSide->getParameterInfo(i, info) == vst3::kResultOk && info.title == title)
            return info.id;
    }
    return std::nullopt;
}

// The controller goes first: a value it refuses is not queued, so the processor is not sent
// something the controller does not hold.
bool PluginInstance::setParameter(vst3::ParamID id, double normalized)
{
    if (controllerSide->setParamNormalized(id, normalized) != vst3::kResultOk)
        return false;
    return pendingChanges.set(id, normalized);
}

bool PluginInstance::setState(const std::vector<std::uint8_t>& chunk)
{
    MemoryStream stream(chunk);
    return componentSide->setState(&stream) == vst3::kResultOk;
}

bool PluginInstance::getState(std::vector<std::uint8_t>& chunk)
{
    MemoryStream stream;
    if (componentSide->getState(&stream) != vst3::kResultOk)
        return false;
    // Replaced only on success; after a failure the caller's bytes are as they were.
    chunk = stream.bytes();
    return true;
}

vst3::tresult PluginInstance::start(double sampleRate, int channels, int maxBlock, bool offline,
                                    std::string& failedCall)
{
    // Arrangement and set-up may only change while the component is inactive, so an earlier run is
    // ended first.
    stop();
    // Any count other than 1 is requested as stereo, so callers pass 1 or 2.
    vst3::SpeakerArrangement arrangement = channels == 1 ? vst3::kMono : vst3::kStereo;
    vst3::SpeakerArrangement outputs = arrangement;
    if (auto r = processorSide->setBusArrangements(&arrangement, 1, &outputs, 1); r != vst3::kResultOk)
    {
        failedCall = "setBusArrangements";
        return r;
    }
    vst3::ProcessSetup setup{};
    setup.processMode = offline ? vst3::kOffline : vst3::kRealtime;
    // Must agree with process, which fills in the 32-bit buffer pointers.
    setup.symbolicSampleSize = vst3::kSample32;
    setup.maxSamplesPerBlock = maxBlock;
    setup.sampleRate = sampleRate;
    if (auto r = processorSide->setupProcessing(setup); r != vst3::kResultOk)
    {
        failedCall = "setupProcessing";
        return r;
    }
    for (vst3::int32 dir : {vst3::kInput, vst3::kOutput})
        componentSide->activateBus(vst3::kAudio, dir, 0, 1);
    if (auto r = componentSide->setActive(1); r != vst3::kResultOk)
    {
        failedCall = "setActive";
        return r;
    }
    if (auto r = processorSide->setProcessing(1); r != vst3::kResultOk)
    {
        // Undone here because `running` is still false, which makes stop return without doing
        // anything.
        componentSide->setActive(0);
        failedCall = "setProcessing";
        return r;
    }
    running = true;
    offlineMode = offline;
    channelCount = channels;
    return vst3::kResultOk;
}

void PluginInstance::stop()
{
    if (!running)
        return;
    processorSide->setProcessing(0);
    componentSide->setActive(0);
    running = false;
}

bool PluginInstance::process(float* const* in, float* const* out, int frames)
{
    vst3::AudioBusBuffers inputBus{};
    inputBus.numChannels = channelCount;
    // The VST 3 structure has one non-const pointer type for both directions, hence the cast on
    // the input.
    inputBus.channelBuffers32 = const_cast<float**>(in);
    vst3::AudioBusBuffers outputBus{};
    outputBus.numChannels = channelCount;
    outputBus.channelBuffers32 = const_cast<float**>(out);

    vst3::ProcessData data{};
    data.processMode = offlineMode ? vst3::kOffline : vst3::kRealtime;
    data.symbolicSampleSize = vst3::kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = pendingChanges.getParameterCount() > 0 ? &pendingChanges : &noChanges;
    const bool ok = processorSide->process(data) == vst3::kResultOk;
    // Emptied even when the block failed, so a change is sent once: after one setParameter, the
    // first block carries one change and the second none.
    pendingChanges.clear();
    return ok;
}

} // namespace velsa::host
