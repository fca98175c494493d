// What the module tells a host about itself and its one class: the factory's and the class's records.
#pragma once

#include "platform/vst3/Types.h"

namespace velsa::class_info
{

// The same 16 bytes on every platform, so a project saved on one finds the plug-in on the other.
inline constexpr vst3::Uid classId = []
{
    constexpr unsigned char bytes[16] = {0xA0, 0x89, 0x3D, 0xD8, 0x30, 0x25, 0x4B, 0xBB,
                                         0x24, 0xA6, 0xF8, 0x75, 0x26, 0x6C, 0x8A, 0x10};
    vst3::Uid id{};
    for (int i = 0; i < 16; ++i)
        id.bytes[i] = static_cast<char>(bytes[i]);
    return id;
}();

inline constexpr const char* productName = "Velsa De-Noise";
inline constexpr const char* vendorName = "Orvane";
inline constexpr const char* productVersion = VELSA_VERSION_TEXT;
inline constexpr const char* subCategories = "Fx|Tools";

} // namespace velsa::class_info
