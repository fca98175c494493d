// The class factory a module hands out, its information structures, and IPluginBase.
#pragma once

#include "platform/vst3/FUnknown.h"

#include <cstddef>

namespace vst3
{

struct PFactoryInfo
{
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

struct PClassInfo
{
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

struct PClassInfo2
{
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);

class IPluginFactory : public FUnknown
{
public:
    static constexpr Uid iid = Uid::fromWords(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

    virtual tresult VELSA_VST_CALL getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 VELSA_VST_CALL countClasses() = 0;
    virtual tresult VELSA_VST_CALL getClassInfo(int32 index, PClassInfo* info) = 0;
    /** `cid` and `interfaceId` point at 16-byte IDs; `*obj` receives the new instance's interface. */
    virtual tresult VELSA_VST_CALL createInstance(FIDString cid, FIDString interfaceId, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory
{
public:
    static constexpr Uid iid = Uid::fromWords(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

    virtual tresult VELSA_VST_CALL getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

// Declared by ID only: a factory that refuses it is read through IPluginFactory2.
inline constexpr Uid kIPluginFactory3Iid = Uid::fromWords(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

class IPluginBase : public FUnknown
{
public:
    static constexpr Uid iid = Uid::fromWords(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

    /** `context` is the host application object; anything but kResultOk makes the host drop the object. */
    virtual tresult VELSA_VST_CALL initialize(FUnknown* context) = 0;
    virtual tresult VELSA_VST_CALL terminate() = 0;
};

/** Signature of the module's exported GetPluginFactory. */
using GetFactoryProc = IPluginFactory*(VELSA_VST_CALL*)();

} // namespace vst3
