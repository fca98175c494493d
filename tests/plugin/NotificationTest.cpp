// The hidden notification window: its lifetime follows the component handler, and its 100 ms timer tells
// the host about learned-state changes. The plug-in's objects are linked in, so the test drives the same
// window layer the plug-in uses: the headless one on Linux, the system's on Windows.
#include "tests/plugin/ChunkBuilder.h"
#include "tests/plugin/HostObjects.h"
#include "tests/plugin/LinkedInstance.h"

#include "tests/plugin/MessagePump.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using namespace velsa::testhost;
using namespace vst3;

TEST(NotificationWindow, ExistsWhileAHandlerIsInstalled)
{
    const int before = windowCount();
    LinkedInstance plugin;
    ComponentHandler first, second;
    EXPECT_EQ(plugin.controller->setComponentHandler(&first), kResultOk);
    EXPECT_EQ(windowCount(), before + 1);
    EXPECT_EQ(first.references, 2u);

    // A new handler replaces the old one and its window; the class registered again is harmless.
    EXPECT_EQ(plugin.controller->setComponentHandler(&second), kResultOk);
    EXPECT_EQ(windowCount(), before + 1);
    EXPECT_EQ(first.references, 1u);
    EXPECT_EQ(second.references, 2u);

    // Nothing changed, so the timer says nothing.
    pump(250);
    EXPECT_EQ(second.dirtyCalls, 0);

    EXPECT_EQ(plugin.controller->setComponentHandler(nullptr), kResultOk);
    EXPECT_EQ(windowCount(), before);
    EXPECT_EQ(second.references, 1u);

    plugin.controller->setComponentHandler(&first);
    plugin.component->terminate();
    EXPECT_EQ(windowCount(), before);
    plugin.controller->setComponentHandler(&first);
    EXPECT_EQ(windowCount(), before + 1);
}

TEST(NotificationWindow, DestroyingThePluginDestroysTheWindowAndReleasesTheHandler)
{
    const int before = windowCount();
    ComponentHandler handler;
    {
        LinkedInstance plugin;
        plugin.controller->setComponentHandler(&handler);
        EXPECT_EQ(windowCount(), before + 1);
    }
    EXPECT_EQ(windowCount(), before);
    EXPECT_EQ(handler.references, 1u);
}

// A chunk saved with an open relearn request makes the next block relearn, which flags the change.
void loadWithStudyFlag(IComponent& component)
{
    const double values[6] = {0, 0, 0, 1, 1, 0};
    ChunkBuilder tail;
    tail.u32(1).u32(60);
    MemoryStream stream(ChunkBuilder::header(5, values)
                            .u32(7)
                            .f32(1.0f)
                            .text("DST1")
                            .u32(0)
                            .u64(fnv1a(tail.bytes))
                            .u32(1)
                            .u32(60)
                            .bytes);
    ASSERT_EQ(component.setState(&stream), kResultOk);
}

// Starts processing, loads a chunk with an open relearn request and runs the block that carries it out.
void relearnOnce(LinkedInstance& plugin)
{
    ProcessSetup setup{kRealtime, kSample32, 256, 48000};
    ASSERT_EQ(plugin.processor->setupProcessing(setup), kResultOk);
    plugin.component->setActive(1);
    plugin.processor->setProcessing(1);
    loadWithStudyFlag(*plugin.component);
    std::vector<float> left(256), right(256);
    float* channels[2] = {left.data(), right.data()};
    AudioBusBuffers bus{};
    bus.numChannels = 2;
    bus.channelBuffers32 = channels;
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = 256;
    data.numInputs = data.numOutputs = 1;
    data.inputs = data.outputs = &bus;
    ASSERT_EQ(plugin.processor->process(data), kResultOk);
}

TEST(NotificationWindow, AFlaggedChangeReachesTheHostOnceThroughTheTimer)
{
    LinkedInstance plugin;
    ComponentHandler handler;
    plugin.controller->setComponentHandler(&handler);
    relearnOnce(plugin);
#if defined(_WIN32)
    // The system's timer runs in real time, during the set-up too: only the headless clock can show the
    // period not passed yet.
    pump(150);
#else
    pump(50);
    EXPECT_EQ(handler.dirtyCalls, 0); // the 100 ms period has not passed
    pump(60);
#endif
    EXPECT_EQ(handler.dirtyCalls, 1);
    pump(300);
    EXPECT_EQ(handler.dirtyCalls, 1);
    plugin.processor->setProcessing(0);
    plugin.component->setActive(0);
}

TEST(NotificationWindow, AChangeFlaggedWithoutHandlerIsReportedWhenOneIsInstalled)
{
    LinkedInstance plugin;
    relearnOnce(plugin);
    pump(500);
    ComponentHandler handler;
    plugin.controller->setComponentHandler(&handler);
    EXPECT_EQ(handler.dirtyCalls, 1);
    ComponentHandler without;
    without.offersHandler2 = false;
    plugin.controller->setComponentHandler(&without);
    pump(500);
    EXPECT_EQ(without.dirtyCalls, 0);
    plugin.processor->setProcessing(0);
    plugin.component->setActive(0);
}

} // namespace
