// The module as a host sees it: entry points, factory, class information and the plug-in's interfaces.
#include "tests/plugin/PluginHost.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using namespace velsa::testhost;
using namespace vst3;

TEST(Module, ExportsTheEntryPointsWithCLinkage)
{
    Module module;
    ASSERT_NE(module.handle, nullptr);
    for (const char* name : {"GetPluginFactory", "InitDll", "ExitDll"})
        EXPECT_NE(module.loaded.symbol(name), nullptr) << name;
    // The Linux entry pair exists only there.
    for (const char* name : {"ModuleEntry", "ModuleExit"})
#if defined(_WIN32)
        EXPECT_EQ(module.loaded.symbol(name), nullptr) << name;
#else
        EXPECT_NE(module.loaded.symbol(name), nullptr) << name;
#endif
    // Internal functions stay hidden.
    EXPECT_EQ(module.loaded.symbol("_ZN5velsa10parameters13physicalValueEid"), nullptr);
}

#if !defined(_WIN32)
TEST(Module, EveryModuleEntryIsBalancedByOneModuleExitAndNoMore)
{
    Module module; // entered once by the loader, which exits once when it goes
    ASSERT_NE(module.handle, nullptr);
    using Entry = bool (*)(void*);
    using Exit = bool (*)();
    auto entry = reinterpret_cast<Entry>(module.loaded.symbol("ModuleEntry"));
    auto exit = reinterpret_cast<Exit>(module.loaded.symbol("ModuleExit"));
    ASSERT_TRUE(entry && exit);
    // A second host entering and leaving the module leaves the first one's entry standing.
    EXPECT_TRUE(entry(module.handle));
    EXPECT_TRUE(exit());
    EXPECT_TRUE(exit()); // the loader's own entry, balanced here instead of at unload
    EXPECT_FALSE(exit());
    EXPECT_TRUE(entry(module.handle)); // for the loader's exit at unload
}
#else
TEST(Module, InitDllAndExitDllAnswerTrueAndTheModuleStaysUsable)
{
    Module module; // the loader called InitDll once and calls ExitDll when it goes
    ASSERT_NE(module.factory, nullptr);
    auto init = reinterpret_cast<bool (*)()>(module.loaded.symbol("InitDll"));
    auto exit = reinterpret_cast<bool (*)()>(module.loaded.symbol("ExitDll"));
    ASSERT_TRUE(init && exit);
    // A second host in the process entering and leaving the module.
    EXPECT_TRUE(init());
    EXPECT_TRUE(exit());
    Instance plugin(module);
    ASSERT_NE(plugin.processor, nullptr);
    EXPECT_EQ(plugin.start(48000, 256), kResultOk);
}
#endif

TEST(Module, GetPluginFactoryReturnsTheSameFactoryWithOneMoreReference)
{
    Module module;
    ASSERT_NE(module.factory, nullptr);
    auto get = reinterpret_cast<GetFactoryProc>(module.loaded.symbol("GetPluginFactory"));
    IPluginFactory* second = get();
    EXPECT_EQ(second, module.factory);
    // The static factory started at 1; two calls made it 3, and the loader holds one more for the
    // IPluginFactory2 side it asked for, so one more reference reads 5.
    EXPECT_EQ(second->addRef(), 5u);
    EXPECT_EQ(second->release(), 4u);
    second->release();
}

TEST(Module, FactoryAnswersItsOwnInterfacesAndRefusesTheThirdFactoryRevision)
{
    Module module;
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(module.factory->queryInterface(kIPluginFactory3Iid.bytes, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(module.factory->queryInterface(IPluginFactory2::iid.bytes, nullptr), kInvalidArgument);
    for (const Uid* id : {&FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid})
    {
        ASSERT_EQ(module.factory->queryInterface(id->bytes, &obj), kResultOk);
        EXPECT_EQ(obj, static_cast<void*>(module.factory));
        module.factory->release();
    }
}

TEST(Module, FactoryDescribesOneAudioEffectClass)
{
    Module module;
    PFactoryInfo info;
    std::memset(&info, 0x55, sizeof(info));
    ASSERT_EQ(module.factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Orvane");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, 16);
    EXPECT_EQ(module.factory->getFactoryInfo(nullptr), kInvalidArgument);
    EXPECT_EQ(module.factory->countClasses(), 1);

    void* obj = nullptr;
    ASSERT_EQ(module.factory->queryInterface(IPluginFactory2::iid.bytes, &obj), kResultOk);
    auto* factory2 = static_cast<IPluginFactory2*>(obj);
    PClassInfo2 c;
    std::memset(&c, 0x55, sizeof(c));
    ASSERT_EQ(factory2->getClassInfo2(0, &c), kResultOk);
    EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(std::strlen(c.category), 18u);
    EXPECT_STREQ(c.category, "Audio Module Class");
    EXPECT_STREQ(c.name, "Velsa De-Noise");
    EXPECT_EQ(c.classFlags, 0u);
    EXPECT_STREQ(c.subCategories, "Fx|Tools");
    EXPECT_STREQ(c.vendor, "Orvane");
    EXPECT_STREQ(c.version, "0.4.0");
    EXPECT_STREQ(c.sdkVersion, "VST 3.8.0");
    // Zero-filled: the byte after the name is zero up to the end of its field.
    EXPECT_EQ(c.name[63], 0);

    PClassInfo untouched;
    std::memset(&untouched, 0x55, sizeof(untouched));
    EXPECT_EQ(module.factory->getClassInfo(1, &untouched), kInvalidArgument);
    EXPECT_EQ(static_cast<unsigned char>(untouched.name[0]), 0x55);
    PClassInfo2 untouched2;
    std::memset(&untouched2, 0x55, sizeof(untouched2));
    EXPECT_EQ(factory2->getClassInfo2(-1, &untouched2), kInvalidArgument);
    EXPECT_EQ(static_cast<unsigned char>(untouched2.vendor[0]), 0x55);
    EXPECT_EQ(factory2->getClassInfo2(0, nullptr), kInvalidArgument);

    PClassInfo first;
    ASSERT_EQ(module.factory->getClassInfo(0, &first), kResultOk);
    EXPECT_EQ(std::memcmp(first.cid, c.cid, 16), 0);
    // Saved projects name the plug-in by these bytes, on every platform alike.
    const unsigned char published[16] = {0xA0, 0x89, 0x3D, 0xD8, 0x30, 0x25, 0x4B, 0xBB,
                                         0x24, 0xA6, 0xF8, 0x75, 0x26, 0x6C, 0x8A, 0x10};
    EXPECT_EQ(std::memcmp(first.cid, published, 16), 0);
    factory2->release();
}

TEST(Module, CreateInstanceChecksTheClassAndTheInterface)
{
    Module module;
    const Uid cid = module.classId();
    void* obj = reinterpret_cast<void*>(1);
    Uid wrong = cid;
    wrong.bytes[15] ^= 1;
    EXPECT_EQ(module.factory->createInstance(wrong.bytes, IComponent::iid.bytes, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(module.factory->createInstance(cid.bytes, IPlugView::iid.bytes, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(module.factory->createInstance(cid.bytes, IComponent::iid.bytes, nullptr), kInvalidArgument);

    // Asked for the controller, the one object also answers the component and processor queries.
    ASSERT_EQ(module.factory->createInstance(cid.bytes, IEditController::iid.bytes, &obj), kResultOk);
    auto* controller = static_cast<IEditController*>(obj);
    EXPECT_EQ(controller->getParameterCount(), 7);
    void* component = nullptr;
    void* processor = nullptr;
    void* base = nullptr;
    void* unknown = nullptr;
    ASSERT_EQ(controller->queryInterface(IComponent::iid.bytes, &component), kResultOk);
    ASSERT_EQ(controller->queryInterface(IAudioProcessor::iid.bytes, &processor), kResultOk);
    ASSERT_EQ(controller->queryInterface(IPluginBase::iid.bytes, &base), kResultOk);
    ASSERT_EQ(controller->queryInterface(FUnknown::iid.bytes, &unknown), kResultOk);
    EXPECT_EQ(base, component);
    EXPECT_EQ(unknown, component);
    EXPECT_NE(processor, component);
    EXPECT_EQ(static_cast<IAudioProcessor*>(processor)->getLatencySamples(), 0u);
    // Four queries added four references to the caller's one: release returns the falling count.
    static_cast<FUnknown*>(unknown)->release();
    static_cast<FUnknown*>(base)->release();
    static_cast<IAudioProcessor*>(processor)->release();
    EXPECT_EQ(static_cast<IComponent*>(component)->release(), 1u);
    EXPECT_EQ(controller->release(), 0u);
}

// Calls through raw vtable slots, numbered as the published interface tables number them, so a slot that
// moved in our declarations fails here even though our own calls would still agree with themselves.
template <typename R, typename... A> R callSlot(void* object, int slot, A... args)
{
    auto* table = *static_cast<void***>(object);
    return reinterpret_cast<R (*)(void*, A...)>(table[slot])(object, args...);
}

TEST(Module, EveryInterfaceTableAnswersTheProcessContextRequirementsWithNone)
{
    Module module;
    Instance plugin(module);
    ASSERT_NE(plugin.component, nullptr);
    FUnknown* tables[] = {plugin.component, plugin.processor, plugin.controller};
    void* answers[3] = {};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(tables[i]->queryInterface(IProcessContextRequirements::iid.bytes, &answers[i]), kResultOk);
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_EQ(answers[2], answers[0]);
    EXPECT_NE(answers[0], static_cast<void*>(plugin.processor));
    EXPECT_EQ(callSlot<uint32>(answers[0], 3), 0u); // getProcessContextRequirements, after FUnknown's three
    // Instance holds three references; the three answers added one each, to the same count.
    for (void* answer : answers)
        static_cast<FUnknown*>(answer)->release();
    plugin.component->addRef();
    EXPECT_EQ(plugin.component->release(), 3u);
}

TEST(Module, ObjectRefusesEveryOtherInterfaceWithNull)
{
    Module module;
    Instance plugin(module);
    ASSERT_NE(plugin.component, nullptr);
    for (const Uid* id : {&kIConnectionPointIid, &kIEditController2Iid, &kIMidiMappingIid, &kIUnitInfoIid,
                          &IPlugView::iid, &IPluginFactory::iid})
    {
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(plugin.component->queryInterface(id->bytes, &obj), kNoInterface);
        EXPECT_EQ(obj, nullptr);
    }
    EXPECT_EQ(plugin.component->queryInterface(IComponent::iid.bytes, nullptr), kInvalidArgument);
}

TEST(Module, InterfaceMethodsSitInThePublishedVtableSlots)
{
    Module module;
    EXPECT_EQ(callSlot<int32>(module.factory, 4), 1); // countClasses
    Instance plugin(module);
    ASSERT_NE(plugin.component, nullptr);
    EXPECT_EQ(callSlot<tresult>(plugin.component, 5, static_cast<char*>(nullptr)), kNotImplemented);
    EXPECT_EQ(callSlot<int32>(plugin.component, 7, int32{kEvent}, int32{kInput}), 0); // getBusCount
    EXPECT_EQ(callSlot<int32>(plugin.component, 7, int32{kAudio}, int32{kOutput}), 1);
    EXPECT_EQ(callSlot<tresult>(plugin.processor, 5, int32{kSample64}), kResultFalse); // canProcessSampleSize
    EXPECT_EQ(callSlot<tresult>(plugin.processor, 5, int32{kSample32}), kResultOk);
    EXPECT_EQ(callSlot<int32>(plugin.controller, 8), 7);                    // getParameterCount
    EXPECT_EQ(callSlot<void*>(plugin.controller, 17, "editor-x"), nullptr); // createView
}

TEST(Module, InitializeRunsOnceUntilTerminate)
{
    Module module;
    Instance plugin(module);
    EXPECT_EQ(plugin.component->initialize(nullptr), kResultFalse);
    EXPECT_EQ(plugin.controller->initialize(nullptr), kResultFalse);
    EXPECT_EQ(plugin.component->terminate(), kResultOk);
    EXPECT_EQ(plugin.controller->initialize(nullptr), kResultOk);
}

TEST(Module, CreateViewAcceptsOnlyTheEditorName)
{
    Module module;
    Instance plugin(module);
    EXPECT_EQ(plugin.controller->createView(nullptr), nullptr);
    EXPECT_EQ(plugin.controller->createView("Editor"), nullptr);
}

} // namespace
