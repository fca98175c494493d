// A small host: loads the module bundle, creates an instance through the factory and holds the interfaces
// of one plug-in instance.
#pragma once

#include "tests/plugin/HostObjects.h"
#include "tools/velsa-denoise/host/PluginModule.h"

#include <cstring>
#include <string>
#include <vector>

namespace velsa::testhost
{

/** The module loaded the way the command-line host loads it (dlopen and ModuleEntry, or LoadLibraryW and
    InitDll; then GetPluginFactory). */
struct Module
{
    host::PluginModule loaded;
    void* handle = nullptr;
    vst3::IPluginFactory* factory = nullptr;

    Module()
    {
        std::string error;
        if (!loaded.load(VELSA_MODULE_PATH, error))
            return;
        handle = loaded.library();
        factory = loaded.factory();
    }

    /** The module's class ID as the factory reports it. */
    vst3::Uid classId() const
    {
        vst3::PClassInfo info{};
        factory->getClassInfo(0, &info);
        vst3::Uid id{};
        std::memcpy(id.bytes, info.cid, 16);
        return id;
    }
};

/** One instance, created through the factory and initialized. */
struct Instance
{
    vst3::IComponent* component = nullptr;
    vst3::IAudioProcessor* processor = nullptr;
    vst3::IEditController* controller = nullptr;

    explicit Instance(Module& module)
    {
        const vst3::Uid cid = module.classId();
        void* obj = nullptr;
        if (module.factory->createInstance(cid.bytes, vst3::IComponent::iid.bytes, &obj) != vst3::kResultOk)
            return;
        component = static_cast<vst3::IComponent*>(obj);
        component->queryInterface(vst3::IAudioProcessor::iid.bytes, &obj);
        processor = static_cast<vst3::IAudioProcessor*>(obj);
        component->queryInterface(vst3::IEditController::iid.bytes, &obj);
        controller = static_cast<vst3::IEditController*>(obj);
        component->initialize(nullptr);
    }

    ~Instance()
    {
        if (component == nullptr)
            return;
        processor->setProcessing(0);
        component->setActive(0);
        component->terminate();
        controller->release();
        processor->release();
        component->release();
    }

    /** setupProcessing, setActive(true), setProcessing(true); the result of setupProcessing. */
    vst3::tresult start(double rate, int maxBlock, vst3::int32 mode = vst3::kRealtime)
    {
        vst3::ProcessSetup setup{mode, vst3::kSample32, maxBlock, rate};
        const vst3::tresult result = processor->setupProcessing(setup);
        component->setActive(1);
        processor->setProcessing(1);
        return result;
    }

    void stop()
    {
        processor->setProcessing(0);
        component->setActive(0);
    }

    double parameter(int index) { return controller->getParamNormalized(parameterIds[index]); }

    static constexpr vst3::ParamID parameterIds[7] = {0x54B10879, 0x620CB823, 0x443A2819, 0x6EED83EB,
                                                      0x46B92C7C, 0x62797073, 0x515A4D52};
};

/** Planar float audio for one process call, with the bus structures pointing at it. */
struct Block
{
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPointers, outPointers;
    vst3::AudioBusBuffers inBus{}, outBus{};
    vst3::ProcessData data{};

    Block(int channels, int samples)
        : in(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(samples))),
          out(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(samples)))
    {
        for (int c = 0; c < channels; ++c)
        {
            inPointers.push_back(in[static_cast<std::size_t>(c)].data());
            outPointers.push_back(out[static_cast<std::size_t>(c)].data());
        }
        inBus.numChannels = channels;
        inBus.channelBuffers32 = inPointers.data();
        outBus.numChannels = channels;
        outBus.channelBuffers32 = outPointers.data();
        data.processMode = vst3::kRealtime;
        data.symbolicSampleSize = vst3::kSample32;
        data.numSamples = samples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }
};

} // namespace velsa::testhost
