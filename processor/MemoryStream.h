// A byte stream in memory, for state chunks a plug-in format or host keeps as bytes.
#pragma once

#include "platform/vst3/Stream.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace velsa
{

/** An IBStream over a growable byte vector. Its owner keeps it (stack or member); reference counting only
    follows the protocol and never deletes. Used on one thread at a time. */
class MemoryStream : public vst3::IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> initial) : data(std::move(initial)) {}

    vst3::tresult VELSA_VST_CALL queryInterface(const vst3::TUID interfaceId, void** obj) override;
    vst3::uint32 VELSA_VST_CALL addRef() override { return ++refCount; }
    vst3::uint32 VELSA_VST_CALL release() override { return --refCount; }

    /** Copies at most `numBytes` from the position; fewer at the end, reported in `numBytesRead`. */
    vst3::tresult VELSA_VST_CALL read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
    /** Writes at the position, growing the stream; fails only for a negative count or a null buffer. */
    vst3::tresult VELSA_VST_CALL write(void* buffer, vst3::int32 numBytes,
                                       vst3::int32* numBytesWritten) override;
    /** A position before the start is refused; one past the end is allowed (a later write fills zeros). */
    vst3::tresult VELSA_VST_CALL seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
    vst3::tresult VELSA_VST_CALL tell(vst3::int64* pos) override;

    const std::vector<std::uint8_t>& bytes() const { return data; }
    /** Moves the position back to the start (the bytes stay). */
    void rewind() { position = 0; }

private:
    std::vector<std::uint8_t> data;
    std::size_t position = 0;
    std::atomic<vst3::uint32> refCount{1};
};

} // namespace velsa
