// The base of every VST 3 interface: query and reference counting.
#pragma once

#include "platform/vst3/Types.h"

namespace vst3
{

// Interfaces hold only pure virtual methods, no destructor and no overloads, so that the vtable slots are
// those of the public binary interface on every compiler.
class FUnknown
{
public:
    static constexpr Uid iid = Uid::fromWords(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

    /** Writes the interface for `interfaceId` to `*obj` with one reference added (kResultOk), or null
     * (kNoInterface). */
    virtual tresult VELSA_VST_CALL queryInterface(const TUID interfaceId, void** obj) = 0;
    /** Returns the new reference count. */
    virtual uint32 VELSA_VST_CALL addRef() = 0;
    /** Returns the new reference count; the object deletes itself at 0. */
    virtual uint32 VELSA_VST_CALL release() = 0;
};

// IDs of interfaces a host may ask for that this project declares only by ID.
inline constexpr Uid kIHostApplicationIid = Uid::fromWords(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
inline constexpr Uid kIConnectionPointIid = Uid::fromWords(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr Uid kIEditController2Iid = Uid::fromWords(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
inline constexpr Uid kIMidiMappingIid = Uid::fromWords(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
inline constexpr Uid kIUnitInfoIid = Uid::fromWords(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr Uid kIEventListIid = Uid::fromWords(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
inline constexpr Uid kIAudioPresentationLatencyIid =
    Uid::fromWords(0x309ECE78, 0xEB7D4FAE, 0x8B2225D9, 0x09FD08B6);
inline constexpr Uid kIRunLoopIid = Uid::fromWords(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

} // namespace vst3
