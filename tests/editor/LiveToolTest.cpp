// velsa-editor-live: frames of the editor while a file plays, at the chosen interval and scale.
#include "tools/velsa-denoise/audio/AudioFiles.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{

int runTool(const juce::String& arguments)
{
    const juce::String command = juce::String("\"") + VELSA_EDITOR_LIVE + "\" " + arguments + " 2>/dev/null";
    const int status = std::system(command.toRawUTF8());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(EditorLiveTool, WritesOneFramePerIntervalOfPlayback)
{
    const auto folder = juce::File::createTempFile("live");
    ASSERT_TRUE(folder.createDirectory());
    const auto input = folder.getChildFile("tone.wav");
    {
        velsa::tool::AudioFileWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(input.getFullPathName().toStdString(),
                                velsa::tool::Encoding{velsa::tool::FileFormat::wav, 16, false}, 48000, 2,
                                error));
        std::vector<float> left(16800), right(16800);
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = 0.3f * static_cast<float>(std::sin(0.13 * static_cast<double>(i)));
        const float* channels[2] = {left.data(), right.data()};
        ASSERT_TRUE(writer.write(channels, 16800));
        ASSERT_TRUE(writer.commit(error));
    }
    const auto frames = folder.getChildFile("frames");
    const juce::String quoted = " \"" + input.getFullPathName() + "\" \"" + frames.getFullPathName() + "\"";
    // 0.35 s of audio: frames at 100, 200 and 300 ms.
    ASSERT_EQ(runTool("--frame-ms 100 --scale 1.25 --theme light" + quoted), 0);
    EXPECT_EQ(frames.getNumberOfChildFiles(juce::File::findFiles), 3);
    const auto image = juce::ImageFileFormat::loadFrom(frames.getChildFile("frame-000300.png"));
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 1335);
    EXPECT_EQ(image.getHeight(), 750);
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colour(0xfff5f5f7)); // the light theme's background

    EXPECT_EQ(runTool("--frame-ms 0" + quoted), 2);
    EXPECT_EQ(runTool("--scale 2" + quoted), 2);
    EXPECT_EQ(runTool("--mode loud" + quoted), 2);
    EXPECT_EQ(runTool("\"" + input.getFullPathName() + "\""), 2); // no folder
    EXPECT_EQ(runTool("\"" + folder.getChildFile("missing.wav").getFullPathName() + "\" x"), 2);
    folder.deleteRecursively();
}

} // namespace
