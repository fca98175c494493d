// Basic types, result codes, enumerations and interface IDs of the VST 3 binary interface.
// Declared from the public ABI facts; layouts are locked by static_assert where they are used.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define VELSA_VST_CALL __stdcall
#else
#define VELSA_VST_CALL
#endif

namespace vst3
{

using int8 = char;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using FIDString = const char8*;
using TUID = int8[16];
using String128 = TChar[128];
using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using SpeakerArrangement = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;

// The result codes are those of the platform the module is built for: COM HRESULTs on Windows,
// small integers elsewhere. Never test failure with "< 0": on Linux the errors are positive.
#if defined(_WIN32)
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002L);
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057L);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001L);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005L);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFL);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000EL);
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// Speakers and arrangements.
inline constexpr SpeakerArrangement kSpeakerL = 1ull << 0;
inline constexpr SpeakerArrangement kSpeakerR = 1ull << 1;
inline constexpr SpeakerArrangement kSpeakerC = 1ull << 2;
inline constexpr SpeakerArrangement kSpeakerLfe = 1ull << 3;
inline constexpr SpeakerArrangement kSpeakerM = 1ull << 19;
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kMono = kSpeakerM;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;

enum MediaTypes : int32
{
    kAudio = 0,
    kEvent = 1,
    kNumMediaTypes = 2
};

enum BusDirections : int32
{
    kInput = 0,
    kOutput = 1
};

enum BusTypes : int32
{
    kMain = 0,
    kAux = 1
};

enum BusFlags : uint32
{
    kDefaultActive = 1u << 0,
    kIsControlVoltage = 1u << 1
};

enum SymbolicSampleSizes : int32
{
    kSample32 = 0,
    kSample64 = 1
};

enum ProcessModes : int32
{
    kRealtime = 0,
    kPrefetch = 1,
    kOffline = 2
};

enum ParameterFlags : int32
{
    kNoFlags = 0,
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16
};

enum FactoryFlags : int32
{
    kClassesDiscardable = 1 << 0,
    kLicenseCheck = 1 << 1,
    kComponentNonDiscardable = 1 << 3,
    kUnicode = 1 << 4
};

enum ComponentFlags : uint32
{
    kDistributable = 1u << 0,
    kSimpleModeSupported = 1u << 1
};

enum SeekModes : int32
{
    kIBSeekSet = 0,
    kIBSeekCur = 1,
    kIBSeekEnd = 2
};

inline constexpr int32 kManyInstances = 0x7FFFFFFF;
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kVstVersionString = "VST 3.8.0";
inline constexpr const char* kEditorViewName = "editor";

/** A 16-byte interface or class ID, built from four 32-bit words with the byte order of the platform. */
struct Uid
{
    char8 bytes[16];

    /** Windows keeps the COM GUID memory layout (first word and the halves of the second little-endian);
        other platforms store all four words big-endian. */
    static constexpr Uid fromWords(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
    {
        Uid u{};
#if defined(_WIN32)
        put(u, 0, l1, true);
        put16(u, 4, l2 >> 16);
        put16(u, 6, l2 & 0xFFFF);
#else
        put(u, 0, l1, false);
        put(u, 4, l2, false);
#endif
        put(u, 8, l3, false);
        put(u, 12, l4, false);
        return u;
    }

    /** True when the 16 bytes at `other` equal this ID; a null pointer never matches. */
    bool matches(const char8* other) const
    {
        if (other == nullptr)
            return false;
        for (int i = 0; i < 16; ++i)
            if (bytes[i] != other[i])
                return false;
        return true;
    }

private:
    static constexpr void put(Uid& u, int at, uint32 v, bool littleEndian)
    {
        for (int i = 0; i < 4; ++i)
        {
            const int shift = littleEndian ? 8 * i : 8 * (3 - i);
            u.bytes[at + i] = static_cast<char8>(static_cast<uint8>((v >> shift) & 0xFF));
        }
    }
    static constexpr void put16(Uid& u, int at, uint32 v)
    {
        u.bytes[at] = static_cast<char8>(static_cast<uint8>(v & 0xFF));
        u.bytes[at + 1] = static_cast<char8>(static_cast<uint8>((v >> 8) & 0xFF));
    }
};

static_assert(sizeof(Uid) == 16);
static_assert(sizeof(TUID) == 16 && sizeof(TBool) == 1 && sizeof(char16) == 2 && sizeof(String128) == 256);

} // namespace vst3
