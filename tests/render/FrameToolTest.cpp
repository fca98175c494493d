/*
 * Runs the frame tool as a separate process and judges it from outside, by its exit status, the
 * picture it writes and the text it prints. The first test checks pictures through runTool, which
 * reports only the status. The second captures one output stream per run and compares it in full,
 * using the text of a --help run as the expected tail of each error message. Both need the tool
 * built beforehand at the path in VELSA_EDITOR_FRAME.
 */
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
/** Runs the tool with the words of `arguments`, then `output` when given (its standard error dropped); its
   exit status, or -1 when it did not finish. */
int runTool(const juce::String& arguments, const juce::String& output = {})
{
    // The path goes in as one element and the output name is added after the splitting, so blanks
    // in either don't break them into several words.
    juce::StringArray command(VELSA_EDITOR_FRAME);
    command.addTokens(arguments, true);
    if (output.isNotEmpty())
        command.add(output);
    juce::ChildProcess tool;
    if (!tool.start(command, juce::ChildProcess::wantStdOut))
        return -1;
    // Output is drained before the wait, since a tool blocked on a full pipe would never exit.
    tool.readAllProcessOutput();
    return tool.waitForProcessToFinish(60000) ? static_cast<int>(tool.getExitCode()) : -1;
}
} // namespace

TEST(EditorFrameTool, WritesFramesMenusAndTooltipsAtTheRequestedScale)
{
    const auto folder = juce::File::createTempFile("frames");
    ASSERT_TRUE(folder.createDirectory());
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
    // The cases share one file name, so out.png now holds the tooltip of the last case; its corner
    // must be fully transparent.
    EXPECT_EQ(juce::ImageFileFormat::loadFrom(folder.getChildFile("out.png")).getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_EQ(runTool("--help-tooltip 13 x.png"), 2);
    EXPECT_EQ(runTool("--scale 2 x.png"), 2);
    EXPECT_EQ(runTool("--menu --help-tooltips yes x.png"), 2);
    EXPECT_EQ(runTool("--theme light"), 2); // no output file
    folder.deleteRecursively();
}

TEST(EditorFrameTool, EachWrongWordIsToldInALineBeforeTheUsageAndEndsTheToolWithStatus2)
{
    // Each stream read from a run of its own, since reading one to its end while the other fills could stall.
    auto finish = [](const juce::String& arguments, bool stdErr, int& status)
    {
        juce::StringArray command(VELSA_EDITOR_FRAME);
        command.addTokens(arguments, true);
        juce::ChildProcess tool;
        if (!tool.start(command, stdErr ? juce::ChildProcess::wantStdErr : juce::ChildProcess::wantStdOut))
            return juce::String();
        // Windows ends lines with a carriage return too; dropping it lets one expected text serve
        // on each platform.
        const auto text = tool.readAllProcessOutput().removeCharacters("\r");
        status = tool.waitForProcessToFinish(60000) ? static_cast<int>(tool.getExitCode()) : -1;
        return text;
    };
    int status = -1;
    const auto usage = finish("--help", false, status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(usage.startsWith("usage: velsa-editor-frame [OPTIONS] OUT.png\n\nPicture:\n")) << usage;
    const struct
    {
        const char* arguments;
        const char* line;
    } cases[] = {
        {"--theme", "--theme needs a value"},
        {"--theme grey x.png", "--theme is dark or light"},
        {"--scale 1.3 x.png", "--scale is 1, 1.25 or 1.5"},
        {"--solo 4 x.png", "--solo is 0..3"},
        {"--solo -1 x.png", "--solo is 0..3"},
        {"--learn soon x.png", "--learn is waiting, learning or learned"},
        {"--reduction lots x.png", "bad number for --reduction: lots"},
        {"--pointer 3 x.png", "--pointer needs X,Y"},
        {"--work-area 800,tall x.png", "bad number for --work-area: tall"},
        {"--colour red x.png", "unknown option --colour"},
        {"a.png b.png", "only one output file"},
        {"--menu", "no output file"},
        {"--help-tooltip 13 x.png", "--help-tooltip is 0..12"},
    };
    for (const auto& c : cases)
    {
        // If the tool doesn't start, finish leaves status alone, and without this reset the 2 of
        // the previous case would pass for this one.
        status = -1;
        // The whole stream is compared, so a second message or a missing usage text fails as well.
        EXPECT_EQ(finish(c.arguments, true, status),
                  juce::String("velsa-editor-frame: ") + c.line + "\n\n" + usage)
            << c.arguments;
        EXPECT_EQ(status, 2) << c.arguments;
    }
}
