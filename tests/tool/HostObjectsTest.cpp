/*
 * Drives an in-memory byte stream and a set of parameter queues through their VST 3 interfaces,
 * with no plug-in involved. The stream test is one running sequence: reads, writes and seeks move
 * a shared position that the next check relies on, so its steps cannot be reordered. The queue
 * test fills one queue up to its fixed limit, where a further point is refused.
 */
#include "tools/velsa-denoise/host/HostObjects.h"

#include <gtest/gtest.h>

using namespace velsa::host;

TEST(ToolMemoryStream, ReadsStopAtTheEndAndSeeksStayInsideTheStart)
{
    MemoryStream s;
    char text[] = "OVLN1234";
    vst3::int32 n = -1;
    ASSERT_EQ(s.write(text, 8, &n), vst3::kResultOk);
    EXPECT_EQ(n, 8);
    vst3::int64 pos = -1;
    // Three back from the end of eight bytes is position 5, which leaves 234 to read.
    EXPECT_EQ(s.seek(-3, vst3::kIBSeekEnd, &pos), vst3::kResultOk);
    EXPECT_EQ(pos, 5);
    char back[8] = {};
    EXPECT_EQ(s.read(back, 8, &n), vst3::kResultOk);
    EXPECT_EQ(n, 3); // a short read at the end reports what it got
    EXPECT_EQ(std::string(back, 3), "234");
    EXPECT_EQ(s.read(back, 4, &n), vst3::kResultOk);
    EXPECT_EQ(n, 0);
    // The reads left the position at 8, so nine back would be -1. The seek is refused and the
    // position stays at 8.
    EXPECT_EQ(s.seek(-9, vst3::kIBSeekCur, &pos), vst3::kInvalidArgument);
    EXPECT_EQ(s.tell(&pos), vst3::kResultOk);
    EXPECT_EQ(pos, 8);
    EXPECT_EQ(s.read(back, -1, &n), vst3::kInvalidArgument);
    EXPECT_EQ(s.seek(2, vst3::kIBSeekSet, nullptr), vst3::kResultOk);
    // Eight bytes from position 2 reach 10: six replace old ones and two extend the stream.
    EXPECT_EQ(s.write(text, 8, nullptr), vst3::kResultOk); // overwrites, then grows
    EXPECT_EQ(s.bytes().size(), 10u);

    void* obj = nullptr;
    EXPECT_EQ(s.queryInterface(vst3::IBStream::iid.bytes, &obj), vst3::kResultOk);
    EXPECT_EQ(obj, static_cast<vst3::IBStream*>(&s));
    // obj still holds the stream from the call above, so this also shows that a refused interface
    // sets it to null.
    EXPECT_EQ(s.queryInterface(vst3::IParamValueQueue::iid.bytes, &obj), vst3::kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

TEST(ToolParameterChanges, OneQueuePerParameterWithItsPointsInOrder)
{
    ParameterChanges changes;
    ASSERT_TRUE(changes.set(0x54B10879, 0.25));
    ASSERT_TRUE(changes.set(0x515A4D52, 1.0));
    ASSERT_TRUE(changes.set(0x54B10879, 0.5));
    ASSERT_EQ(changes.getParameterCount(), 2);
    auto* q = changes.getParameterData(0);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->getParameterId(), 0x54B10879u);
    ASSERT_EQ(q->getPointCount(), 2);
    vst3::int32 offset = -1;
    vst3::ParamValue v = -1;
    EXPECT_EQ(q->getPoint(1, offset, v), vst3::kResultOk);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(v, 0.5);
    EXPECT_EQ(q->getPoint(2, offset, v), vst3::kInvalidArgument);
    EXPECT_EQ(changes.getParameterData(2), nullptr);
    EXPECT_EQ(changes.getParameterData(-1), nullptr);

    // Together with the two calls after the loop, parameter 7 gets exactly maxPoints points. It
    // has a queue of its own, so the points set above do not count towards the limit.
    for (int i = 0; i < ParamValueQueue::maxPoints - 2; ++i)
        EXPECT_TRUE(changes.set(7, 0.0));
    EXPECT_TRUE(changes.set(7, 0.0));
    EXPECT_TRUE(changes.set(7, 0.0));
    EXPECT_FALSE(changes.set(7, 0.0)); // the queue is full
    changes.clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
}
