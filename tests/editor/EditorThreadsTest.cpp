// The audio thread never waits for the editor: the plug-in processes on one thread while the editor ticks,
// takes snapshots, analyses and paints on another (run under ThreadSanitizer by `make tsan`).
#include "tests/editor/EditorFixture.h"
#include "tools/velsa-denoise/host/PluginInstance.h"

#include <atomic>
#include <random>
#include <thread>

namespace
{

using namespace velsa;
using namespace velsa::editortest;
using namespace vst3;

// Runs a plug-in instance's processing on a second thread while this thread opens the editor,
// drags a knob, clicks a solo button and takes pictures. An atomic flag ends the audio loop, and
// two atomic counters bring back how many blocks ran and how many failed. A picture taken earlier
// without audio is the reference that the live picture must differ from. The audio thread has to
// be joined before the plug-in is stopped.
TEST(EditorThreads, ProcessingRunsWhileTheEditorTicksTakesSnapshotsAndEdits)
{
    std::vector<std::uint32_t> silent;
    {
        FakeHost fake;
        OpenEditor editor(createEditorView(fake, nullptr));
        OpenEditor::run(30);
        silent = spectrumPanel(editor.picture());
        ASSERT_FALSE(silent.empty());
    }
    vst3::IPluginFactory* factory = GetPluginFactory();
    PClassInfo effect{};
    factory->getClassInfo(0, &effect);
    host::PluginInstance plugin;
    std::string error, failedCall;
    ASSERT_TRUE(plugin.create(*factory, effect, error));
    ASSERT_EQ(plugin.start(48000, 2, 512, false, failedCall), kResultOk);
    plugin.controller()->setParamNormalized(0x54B10879, 0.8);
    RecordingHandler handler;
    plugin.controller()->setComponentHandler(&handler);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0}, failures{0};
    std::thread audio(
        [&]
        {
            std::vector<float> in(512), left(512), right(512);
            float* inputs[2] = {in.data(), in.data()};
            float* outputs[2] = {left.data(), right.data()};
            std::mt19937 random(11);
            std::normal_distribution<float> noise(0.0f, 0.05f);
            // n runs on across the blocks, so the sine keeps its phase instead of restarting every
            // 512 samples.
            long long n = 0;
            while (!stop.load())
            {
                for (int i = 0; i < 512; ++i, ++n)
                    in[i] = noise(random) + 0.2f * static_cast<float>(std::sin(n * 0.07));
                if (!plugin.process(inputs, outputs, 512))
                    failures.fetch_add(1);
                blocks.fetch_add(1);
            }
        });

    {
        OpenEditor editor(plugin.controller()->createView("editor"));
        const double knob[2] = {941, 417}, monitor[2] = {934, 530};
        for (int frame = 0; frame < 40; ++frame)
        {
            OpenEditor::run(17);
            // Gestures write the shared block the audio thread reads.
            if (frame % 10 == 3)
            {
                editor.moveTo(knob[0], knob[1]);
                win32::pressLeft();
                editor.moveTo(knob[0] + frame, knob[1]);
                win32::releaseLeft();
            }
            if (frame % 10 == 7)
                editor.clickAt(monitor[0], monitor[1]);
        }
        // The forty frames may end before much audio is processed, so the editor goes on ticking
        // until 200 blocks are through: 102400 samples, about 2.1 s of sound.
        while (blocks.load() < 200)
            OpenEditor::run(17);
        // An ASSERT here would return while the thread is still joinable, and the thread's
        // destructor would then end the whole program.
        EXPECT_NE(spectrumPanel(editor.picture()), silent) << "the editor shows the audio";
        stop = true;
        audio.join();
        OpenEditor::run(17);
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(handler.count('b'), handler.count('e'));
    // The handler is declared after the plug-in and so destroyed before it; the controller must
    // let go of it first.
    plugin.controller()->setComponentHandler(nullptr);
    plugin.stop();
    factory->release();
}

} // namespace
