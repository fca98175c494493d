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

TEST(Vst3Abi, ResultCodesHaveThePlatformsValues)
{
    // COM HRESULTs on Windows, small integers elsewhere.
    const struct
    {
        vst3::tresult code;
        std::uint32_t windows;
        vst3::tresult other;
    } rows[] = {{vst3::kResultOk, 0, 0},
                {vst3::kResultTrue, 0, 0},
                {vst3::kResultFalse, 1, 1},
                {vst3::kNoInterface, 0x80004002u, -1},
                {vst3::kInvalidArgument, 0x80070057u, 2},
                {vst3::kNotImplemented, 0x80004001u, 3},
                {vst3::kInternalError, 0x80004005u, 4},
                {vst3::kNotInitialized, 0x8000FFFFu, 5},
                {vst3::kOutOfMemory, 0x8007000Eu, 6}};
    for (const auto& row : rows)
    {
#if defined(_WIN32)
        EXPECT_EQ(static_cast<std::uint32_t>(row.code), row.windows);
#else
        EXPECT_EQ(row.code, row.other);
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
