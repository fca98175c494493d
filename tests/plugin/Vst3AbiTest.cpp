/*
 * Pins down the binary contract between the plug-in and its host, which the compiler can't check:
 * the bytes of interface IDs, the numeric result codes and the order of methods in the vtables.
 * IDs and codes differ between Windows and the other platforms, so the tables hold both forms and
 * the preprocessor picks the one to compare. The vtable test calls methods by slot number, as a
 * host does, on a recorder object that notes which method was reached. Reordering the virtual
 * methods of an interface compiles without complaint but fails here.
 */
#include "platform/vst3/Vst3.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Byte rows of the published interface-ID tables, per platform family.
struct IdRow
{
    // Refers to the ID constant itself, so the bytes compared are the ones the interface declares.
    const vst3::Uid& id;
    unsigned char windows[16];
    unsigned char other[16];
};

// Windows stores the first 4-byte field and the two 2-byte fields after it low byte first;
// elsewhere they are stored high byte first. IComponent starts with E8 31 FF 31 in the second form
// and with 31 FF 31 E8 in the first. The last eight bytes are the same in both, and FUnknown's ID
// reads the same either way.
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
        // Unsigned because the failure codes have their top bit set, so 0x80004002 would not fit a
        // signed 32-bit number. The Windows comparison casts the code to the same type, which
        // keeps the bits.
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

// Calls through the vtable by slot number land on the methods the published tables put there.
struct RunLoopRecorder : vst3::IRunLoop,
                         vst3::IEventHandler,
                         vst3::ITimerHandler,
                         vst3::IPlugViewContentScaleSupport
{
    // Shared by the methods of the four interfaces. Each recording method stores its own number,
    // so the value tells which one a slot really led to.
    int last = 0;
    vst3::tresult VELSA_VST_CALL queryInterface(const vst3::TUID, void**) override
    {
        return vst3::kNoInterface;
    }
    // No count is kept, since the recorder is a local variable of the test and must not delete
    // itself.
    vst3::uint32 VELSA_VST_CALL addRef() override { return 1; }
    vst3::uint32 VELSA_VST_CALL release() override { return 1; }
    // The run loop methods store their own slot numbers, 3 to 6, so the test can compare the
    // result directly with the index it called.
    vst3::tresult VELSA_VST_CALL registerEventHandler(vst3::IEventHandler*, int) override { return last = 3; }
    vst3::tresult VELSA_VST_CALL unregisterEventHandler(vst3::IEventHandler*) override { return last = 4; }
    vst3::tresult VELSA_VST_CALL registerTimer(vst3::ITimerHandler*, vst3::uint64) override
    {
        return last = 5;
    }
    vst3::tresult VELSA_VST_CALL unregisterTimer(vst3::ITimerHandler*) override { return last = 6; }
    // Adding the descriptor shows that the argument arrived as well: a call with 7 leaves 107.
    void VELSA_VST_CALL onFDIsSet(int fd) override { last = 100 + fd; }
    void VELSA_VST_CALL onTimer() override { last = 200; }
    vst3::tresult VELSA_VST_CALL setContentScaleFactor(float) override { return last = 300; }
};

// Reads the table pointer at the start of the object and takes the entry at `index`. The caller
// must pass a pointer to the interface itself, because each base of the recorder has its own
// table, and must hand the object over again as the first argument of the call.
template <typename Function, typename Interface> Function slot(Interface* object, int index)
{
    return reinterpret_cast<Function>((*reinterpret_cast<void***>(object))[index]);
}

TEST(Vst3Abi, RunLoopHandlersAndContentScaleSitInTheirPublishedSlots)
{
    RunLoopRecorder r;
    vst3::IRunLoop* loop = &r;
    using Call = vst3::tresult(VELSA_VST_CALL*)(vst3::IRunLoop*, void*, vst3::uint64);
    // Slots 0 to 2 belong to queryInterface, addRef and release, so an interface's own methods
    // begin at 3.
    for (int index = 3; index <= 6; ++index)
    {
        slot<Call>(loop, index)(loop, nullptr, 1);
        EXPECT_EQ(r.last, index);
    }
    // The conversion moves the pointer to the part of the recorder that holds this base, whose
    // slot 3 is onFDIsSet and not registerEventHandler.
    vst3::IEventHandler* events = &r;
    slot<void(VELSA_VST_CALL*)(vst3::IEventHandler*, int)>(events, 3)(events, 7);
    EXPECT_EQ(r.last, 107);
    vst3::ITimerHandler* timer = &r;
    slot<void(VELSA_VST_CALL*)(vst3::ITimerHandler*)>(timer, 3)(timer);
    EXPECT_EQ(r.last, 200);
    vst3::IPlugViewContentScaleSupport* scaling = &r;
    slot<vst3::tresult(VELSA_VST_CALL*)(vst3::IPlugViewContentScaleSupport*, float)>(scaling, 3)(scaling,
                                                                                                 1.0f);
    EXPECT_EQ(r.last, 300);
#if !defined(_WIN32)
    // The run loop's ID in bytes as Linux hosts compare it (each word big-endian, in order).
    const unsigned char runLoopOther[16] = {0x18, 0xC3, 0x53, 0x66, 0x97, 0x76, 0x4F, 0x1A,
                                            0x9C, 0x5B, 0x83, 0x85, 0x7A, 0x87, 0x13, 0x89};
    EXPECT_EQ(0, std::memcmp(vst3::IRunLoop::iid.bytes, runLoopOther, 16));
#endif
}

TEST(Vst3Abi, UidMatchesOnlyEqualBytesAndNeverNull)
{
    EXPECT_TRUE(vst3::IEditController::iid.matches(vst3::IEditController::iid.bytes));
    EXPECT_FALSE(vst3::IEditController::iid.matches(vst3::IComponent::iid.bytes));
    // A null ID must give false and not be read.
    EXPECT_FALSE(vst3::IEditController::iid.matches(nullptr));
}

} // namespace
