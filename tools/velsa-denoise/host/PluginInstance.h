// One plug-in instance driven as a host drives it: created through the factory, then only VST 3 calls.
#pragma once

#include "tools/velsa-denoise/host/HostObjects.h"
#include "tools/velsa-denoise/host/PluginModule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velsa::host
{

/** UTF-16 text of a VST 3 string field as UTF-8, up to its terminating zero or the field's end. */
std::string toUtf8(const vst3::TChar* text, std::size_t capacity);

class PluginInstance
{
public:
    PluginInstance() = default;
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    /** createInstance with IComponent, initialize, and the IAudioProcessor and IEditController sides. */
    bool create(const PluginModule& module, const vst3::PClassInfo& effect, std::string& error);
    /** The same through a factory at hand, as a program that links the plug-in in has it. */
    bool create(vst3::IPluginFactory& factory, const vst3::PClassInfo& effect, std::string& error);

    vst3::IComponent* component() const { return componentSide; }
    vst3::IAudioProcessor* processor() const { return processorSide; }
    vst3::IEditController* controller() const { return controllerSide; }

    /** The ID of the parameter with this title, as getParameterInfo reports it. */
    std::optional<vst3::ParamID> parameterId(std::u16string_view title) const;

    /** Sets a normalized value on the controller and queues it for the next processed block. */
    bool setParameter(vst3::ParamID id, double normalized);
    double parameter(vst3::ParamID id) const { return controllerSide->getParamNormalized(id); }

    /** IComponent::setState with these bytes; false when the plug-in refuses them. */
    bool setState(const std::vector<std::uint8_t>& chunk);
    /** IComponent::getState; false when the plug-in reports a failure. */
    bool getState(std::vector<std::uint8_t>& chunk);

    /** Stops a running set-up, then bus arrangement, setupProcessing, setActive(true), setProcessing(true).
        Returns the first result that is not kResultOk (`failedCall` names it), or kResultOk. */
    vst3::tresult start(double sampleRate, int channels, int maxBlock, bool offline, std::string& failedCall);
    /** setProcessing(false), setActive(false) when running. */
    void stop();

    /** One block of `frames` samples; `in` and `out` hold `channels` pointers. Sends the queued parameter
        changes with it. False when process() does not answer kResultOk. */
    bool process(float* const* in, float* const* out, int frames);

private:
    vst3::IComponent* componentSide = nullptr;
    vst3::IAudioProcessor* processorSide = nullptr;
    vst3::IEditController* controllerSide = nullptr;
    bool initialized = false;
    bool running = false;
    bool offlineMode = false;
    int channelCount = 0;
    ParameterChanges pendingChanges;
    ParameterChanges noChanges;
};

} // namespace velsa::host
