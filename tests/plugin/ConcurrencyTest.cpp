// Saving and loading on a control thread while the audio thread keeps processing.
#include "tests/plugin/PluginHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace
{

using namespace velsa::testhost;
using namespace vst3;

// One thread runs process calls back to back on fresh noise while the test thread saves the state,
// loads the same bytes back and moves a parameter. The threads signal each other through three
// atomics: a stop flag, a block count and a failure count. One more save, made after the audio
// thread has ended, must load into a second instance.
TEST(Concurrency, StateCallsDuringProcessingSucceedAndNeverStallTheAudio)
{
    Module module;
    Instance plugin(module);
    plugin.controller->setParamNormalized(Instance::parameterIds[0], 0.8);
    ASSERT_EQ(plugin.start(48000, 512), kResultOk);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<int> failures{0};
    std::thread audio(
        [&]
        {
            Block block(2, 512);
            std::mt19937 random(3);
            std::normal_distribution<float> noise(0.0f, 0.01f);
            while (!stop.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (auto& x : block.in[c])
                        x = noise(random);
                if (plugin.processor->process(block.data) != kResultOk)
                    failures.fetch_add(1);
                blocks.fetch_add(1);
            }
        });

    int saves = 0;
    // Both minimums have to be met: with 100 blocks done but only 4 saves, the loop goes on.
    while (blocks.load() < 100 || saves < 10)
    {
        MemoryStream stream;
        ASSERT_EQ(plugin.component->getState(&stream), kResultOk);
        stream.rewind();
        ASSERT_EQ(plugin.component->setState(&stream), kResultOk);
        plugin.controller->setParamNormalized(Instance::parameterIds[6], (saves % 60) / 60.0);
        ++saves;
    }
    stop = true;
    // Joining first makes the failure count final.
    audio.join();
    EXPECT_EQ(failures.load(), 0);

    MemoryStream last;
    ASSERT_EQ(plugin.component->getState(&last), kResultOk);
    Instance fresh(module);
    last.rewind();
    EXPECT_EQ(fresh.component->setState(&last), kResultOk);
}

} // namespace
