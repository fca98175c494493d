// The plug-in's objects linked into a test and one instance created through its factory, for what only the
// same process can watch: the headless window layer the plug-in uses, its editor.
#pragma once

#include "platform/vst3/Vst3.h"

extern "C" vst3::IPluginFactory* GetPluginFactory();

namespace velsa::testhost
{

struct LinkedInstance
{
    vst3::IPluginFactory* factory = GetPluginFactory();
    vst3::IComponent* component = nullptr;
    vst3::IEditController* controller = nullptr;
    vst3::IAudioProcessor* processor = nullptr;

    LinkedInstance()
    {
        vst3::PClassInfo info{};
        factory->getClassInfo(0, &info);
        void* obj = nullptr;
        factory->createInstance(info.cid, vst3::IComponent::iid.bytes, &obj);
        component = static_cast<vst3::IComponent*>(obj);
        component->queryInterface(vst3::IEditController::iid.bytes, &obj);
        controller = static_cast<vst3::IEditController*>(obj);
        component->queryInterface(vst3::IAudioProcessor::iid.bytes, &obj);
        processor = static_cast<vst3::IAudioProcessor*>(obj);
        component->initialize(nullptr);
    }

    ~LinkedInstance()
    {
        processor->release();
        controller->release();
        if (component != nullptr)
            component->release();
        factory->release();
    }

    /** The object's reference count, without changing it. */
    vst3::uint32 references()
    {
        component->addRef();
        return component->release();
    }
};

} // namespace velsa::testhost
