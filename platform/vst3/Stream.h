// IBStream: the host's byte stream for state chunks (read and write share one position).
#pragma once

#include "platform/vst3/FUnknown.h"

namespace vst3
{

class IBStream : public FUnknown
{
public:
    static constexpr Uid iid = Uid::fromWords(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

    /** `numBytesRead` may be null. */
    virtual tresult VELSA_VST_CALL read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    /** `numBytesWritten` may be null. */
    virtual tresult VELSA_VST_CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    /** `mode` is one of SeekModes; `result` may be null. */
    virtual tresult VELSA_VST_CALL seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult VELSA_VST_CALL tell(int64* pos) = 0;
};

} // namespace vst3
