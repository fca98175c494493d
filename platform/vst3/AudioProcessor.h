// IAudioProcessor with its processing structures and the host's parameter-change queues.
#pragma once

#include "platform/vst3/FUnknown.h"

#include <cstddef>

namespace vst3
{

// Changes to one parameter within one block, as points that each pair a sample offset from the
// block's start with a normalised value from 0 to 1. Callers reach the methods by vtable slot, so
// their order is part of the binary interface.
class IParamValueQueue : public FUnknown
{
public:
    static constexpr Uid iid = Uid::fromWords(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

    virtual ParamID VELSA_VST_CALL getParameterId() = 0;
    virtual int32 VELSA_VST_CALL getPointCount() = 0;
    virtual tresult VELSA_VST_CALL getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult VELSA_VST_CALL addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

// The queues of one block, one per changed parameter. An index is a position in this list, not a
// parameter ID, so a reader asks each queue for its getParameterId().
class IParameterChanges : public FUnknown
{
public:
    static constexpr Uid iid = Uid::fromWords(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

    virtual int32 VELSA_VST_CALL getParameterCount() = 0;
    virtual IParamValueQueue* VELSA_VST_CALL getParameterData(int32 index) = 0;
    virtual IParamValueQueue* VELSA_VST_CALL addParameterData(const ParamID& id, int32& index) = 0;
};

class IEventList;      // opaque: never dereferenced by an effect without event busses
struct ProcessContext; // opaque

// Handed over before processing starts. maxSamplesPerBlock bounds the numSamples of later blocks,
// so working buffers can be sized from it ahead of process().
struct ProcessSetup
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers
{
    int32 numChannels;
    // One bit per channel, channel 0 in bit 0, set when that channel is silent: channels 0 and 2
    // silent give 1 + 4 = 5.
    uint64 silenceFlags;
    // Both members occupy the same pointer; symbolicSampleSize decides which one is valid. Reading
    // the other would take floats for doubles or the reverse.
    union
    {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct ProcessData
{
    int32 processMode;
    int32 symbolicSampleSize;
    // Can be 0 when the host only delivers parameter changes.
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
// Five int32 fields take 20 bytes and 4 of padding align the first pointer at 24; seven 8-byte
// pointers then end at 80. The layout therefore holds only for 64-bit builds.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, processContext) == 72);

class IAudioProcessor : public FUnknown
{
public:
    static constexpr Uid iid = Uid::fromWords(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

    virtual tresult VELSA_VST_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                      SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult VELSA_VST_CALL getBusArrangement(BusDirection dir, int32 index,
                                                     SpeakerArrangement& arr) = 0;
    virtual tresult VELSA_VST_CALL canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 VELSA_VST_CALL getLatencySamples() = 0;
    virtual tresult VELSA_VST_CALL setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult VELSA_VST_CALL setProcessing(TBool state) = 0;
    virtual tresult VELSA_VST_CALL process(ProcessData& data) = 0;
    virtual uint32 VELSA_VST_CALL getTailSamples() = 0;
};

/** Asked of the processor by hosts of SDK 3.7 on: which ProcessContext fields the plug-in reads. */
class IProcessContextRequirements : public FUnknown
{
public:
    static constexpr Uid iid = Uid::fromWords(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

    /** A mask of the context fields the plug-in needs; 0 for none. */
    virtual uint32 VELSA_VST_CALL getProcessContextRequirements() = 0;
};

} // namespace vst3
