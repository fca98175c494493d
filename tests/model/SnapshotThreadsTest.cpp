// The snapshot hand-over between the audio thread and the editor's thread (run under ThreadSanitizer by
// `make tsan`): the reader only ever copies whole snapshots, and the writer never misses a publication for
// it.
#include "model/SnapshotHandOver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{

using namespace velsa;

TEST(SnapshotThreads, AReaderNeverSeesAHalfWrittenSnapshotAndNeverMakesTheWriterSkipOne)
{
    constexpr int publications = 3000;
    constexpr int wantedReads = 200;
    auto handOver = std::make_unique<SnapshotHandOver>();
    std::atomic<bool> writerDone{false};
    std::atomic<int> reads{0};

    std::thread reader(
        [&]
        {
            auto copy = std::make_unique<AudioSnapshot>();
            *copy = {};
            std::uint64_t last = 0;
            int torn = 0, backwards = 0;
            while (!writerDone.load())
            {
                if (!handOver->tryRead(*copy))
                    continue;
                // Publication n carries n in every sample and in its rate.
                const auto n = static_cast<float>(copy->sampleRate);
                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < snapshotLength; ++k)
                        torn += copy->input[c][k] != n || copy->output[c][k] != n ? 1 : 0;
                backwards += copy->sequence <= last ? 1 : 0;
                last = copy->sequence;
                reads.fetch_add(1);
            }
            EXPECT_EQ(torn, 0);
            EXPECT_EQ(backwards, 0);
        });

    int skipped = 0, published = 0;
    // Publication goes on until the reader has had its share, so the two overlap however the threads run.
    while (published < publications || reads.load() < wantedReads)
    {
        const auto n = static_cast<float>(published + 1);
        const bool done = handOver->publish(
            [n](AudioSnapshot& s)
            {
                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < snapshotLength; ++k)
                        s.input[c][k] = s.output[c][k] = n;
                s.sampleRate = n;
            });
        published += done ? 1 : 0;
        skipped += done ? 0 : 1;
    }
    writerDone = true;
    reader.join();

    // With one reader a slot besides the newest and the one it reads is always free.
    EXPECT_EQ(skipped, 0);
    auto last = std::make_unique<AudioSnapshot>();
    *last = {};
    ASSERT_TRUE(handOver->tryRead(*last));
    EXPECT_EQ(last->sequence, static_cast<std::uint64_t>(published));
    EXPECT_EQ(last->sampleRate, static_cast<double>(published));
}

} // namespace
