#include "platform/vst3/Vst3.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Byte rows of the published interface-ID tables, per platform family.
struct IdRow
{
    const vst3::Uid& id;
    unsigned char windows[16];
    unsigned char other[16];
};

TEST(Vst3Abi, InterfaceIdsUseThePlatformByteOrder)
{
    const IdRow rows[] = {
        {vst3::IComponent::iid,
         {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02},
         {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}},
        {vst3::IBStream::iid,
         {0xA2, 0x6E, 0xBF, 0xC3, 0x99, 0x30, 0x52, 0x47, 0x9B, 0x6B, 0xF9, 0x90, 0x1E, 0xE3, 0x3E, 0x9B},
         {0xC3, 0xBF, 0x6E, 0xA2, 0x30, 0x99, 0x47, 0x52, 0x9B, 0x6B, 0xF9, 0x90, 0x1E, 0xE3, 0x3E, 0x9B}},
        {vst3::FUnknown::iid,
         {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46},
         {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
    };
    for (const auto& row : rows)
    {
#if defined(_WIN32)
        EXPECT_EQ(0, std::memcmp(row.id.bytes, row.windows, 16));
#else
        EXPECT_EQ(0, std::memcmp(row.id.bytes, row.other, 16));
#endif
    }
}

TEST(Vst3Abi, UidMatchesOnlyEqualBytesAndNeverNull)
{
    EXPECT_TRUE(vst3::IEditController::iid.matches(vst3::IEditController::iid.bytes));
    EXPECT_FALSE(vst3::IEditController::iid.matches(vst3::IComponent::iid.bytes));
    EXPECT_FALSE(vst3::IEditController::iid.matches(nullptr));
}

} // namespace
