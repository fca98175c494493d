/*
 * Runs the frame tool as a separate process and judges it from outside, by its exit status and the
 * images it writes. One helper starts the tool and waits for it; the test calls it with valid
 * argument sets, loads the result and compares its size, and then with arguments that must be
 * refused with status 2.
 */
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
/** Runs the tool with the words of `arguments`, then `output` when given (its standard error dropped); its exit
    status, or -1 when it did not finish. */
int runTool(const juce::String& arguments, const juce::String& output = {})
{
    juce::StringArray command(VELSA_EDITOR_FRAME);
    // Splits at spaces but keeps quoted parts together. The output path is added afterwards as one
    // argument, so spaces in a temporary folder's name do no harm.
    command.addTokens(arguments, true);
    if (output.isNotEmpty())
        command.add(output);
    juce::ChildProcess tool;
    if (!tool.start(command, juce::ChildProcess::wantStdOut))
        return -1;
    // Drains the output before waiting, since a tool writing into a full pipe would otherwise
    // block and not finish.
    tool.readAllProcessOutput();
    return tool.waitForProcessToFinish(60000) ? static_cast<int>(tool.getExitCode()) : -1;
}
} // namespace

TEST(EditorFrameTool, WritesFramesMenusAndTooltipsAtTheRequestedScale)
{
    // This gives just an unused name; the folder has to be created separately.
    const auto folder = juce::File::createTempFile("frames");
    ASSERT_TRUE(folder.createDirectory());
    // The editor is 1068 x 600 at scale 1, so 1.25 gives 1335 x 750. The menu is 266 x 456 and 266
    // x 1.25 = 332.5 is rounded up to 333. A width of 0 skips the size check for the tooltip.
    const struct
    {
        const char* arguments;
        int width, height;
    } cases[] = {{"--theme light --language en --scale 1.25", 1335, 750},
                 {"--scale 1.5 --demo-spectrum --pointer 285.5,300", 1602, 900},
                 {"--menu --scale 1.25 --language en", 333, 570},
                 {"--help-tooltip 4 --scale 1", 0, 0}};
    for (const auto& c : cases)
    {
        const auto out = folder.getChildFile("out.png");
        ASSERT_EQ(runTool(c.arguments, out.getFullPathName()), 0) << c.arguments;
        const auto image = juce::ImageFileFormat::loadFrom(out);
        ASSERT_TRUE(image.isValid()) << c.arguments;
        if (c.width > 0)
        {
            EXPECT_EQ(image.getWidth(), c.width) << c.arguments;
            EXPECT_EQ(image.getHeight(), c.height) << c.arguments;
        }
    }
    // The file still holds the image of the last case, the tooltip, whose rounded corner must be
    // transparent.
    EXPECT_EQ(juce::ImageFileFormat::loadFrom(folder.getChildFile("out.png")).getPixelAt(0, 0).getAlpha(), 0);
    // Help targets are numbered 0 to 12, so 13 is the first one past the end.
    EXPECT_EQ(runTool("--help-tooltip 13 x.png"), 2);
    EXPECT_EQ(runTool("--scale 2 x.png"), 2);
    EXPECT_EQ(runTool("--menu --help-tooltips yes x.png"), 2);
    EXPECT_EQ(runTool("--theme light"), 2); // no output file
    folder.deleteRecursively();
}
