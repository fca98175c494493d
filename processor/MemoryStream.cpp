/*
 * Implements a seekable stream over one growable byte vector and a single position. Reads and
 * writes both start at that position and advance it by the bytes copied, so a chunk just written
 * has to be rewound or sought back before it can be read. Seeking may park the position beyond the
 * end, where a read yields nothing and a write extends the vector first.
 */
#include "processor/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace velsa
{

vst3::tresult MemoryStream::queryInterface(const vst3::TUID interfaceId, void** obj)
{
    if (obj == nullptr)
        return vst3::kInvalidArgument;
    *obj = nullptr;
    if (!vst3::IBStream::iid.matches(interfaceId) && !vst3::FUnknown::iid.matches(interfaceId))
        return vst3::kNoInterface;
    addRef();
    *obj = static_cast<vst3::IBStream*>(this);
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead)
{
    if (numBytesRead != nullptr)
        *numBytesRead = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return vst3::kInvalidArgument;
    // The comparison comes first because the subtraction is unsigned: position 10 in a 4-byte
    // stream would wrap to a huge count instead of 0.
    const std::size_t left = position < data.size() ? data.size() - position : 0;
    const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(numBytes));
    if (n > 0)
        std::memcpy(buffer, data.data() + position, n);
    position += n;
    // Running out of bytes still returns kResultOk, so a caller recognises the end by this count.
    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<vst3::int32>(n);
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten)
{
    if (numBytesWritten != nullptr)
        *numBytesWritten = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
        return vst3::kInvalidArgument;
    const auto n = static_cast<std::size_t>(numBytes);
    if (data.size() < position + n)
        data.resize(position + n);
    // A null buffer is accepted with a zero count, and memcpy must not be given one.
    if (n > 0)
        std::memcpy(data.data() + position, buffer, n);
    position += n;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result)
{
    vst3::int64 base = 0;
    switch (mode)
    {
    case vst3::kIBSeekSet:
        break;
    case vst3::kIBSeekCur:
        base = static_cast<vst3::int64>(position);
        break;
    case vst3::kIBSeekEnd:
        base = static_cast<vst3::int64>(data.size());
        break;
    default:
        return vst3::kInvalidArgument;
    }
    // The second test is rearranged so that base + pos is not computed when it would overflow.
    if ((pos < 0 && base + pos < 0) || (pos > 0 && base > std::numeric_limits<vst3::int64>::max() - pos))
        return vst3::kInvalidArgument;
    position = static_cast<std::size_t>(base + pos);
    if (result != nullptr)
        *result = static_cast<vst3::int64>(position);
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::tell(vst3::int64* pos)
{
    if (pos == nullptr)
        return vst3::kInvalidArgument;
    *pos = static_cast<vst3::int64>(position);
    return vst3::kResultOk;
}

} // namespace velsa
