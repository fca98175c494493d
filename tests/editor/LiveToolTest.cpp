// velsa-editor-live: frames of the editor while a file plays, at the chosen interval and scale.
#include "tools/velsa-denoise/audio/AudioFiles.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{

// Starts the velsa-editor-live program as a separate process and checks its exit status, the
// frames it writes and the text it prints. One helper goes through the shell and keeps only the
// status, or -1 when the tool did not exit normally; the other captures both output streams as
// well. The first test writes a short tone file, has the tool render it and reads one image back;
// the second goes through wrong command lines.
int runTool(const juce::String& arguments)
{
    const juce::String command = juce::String("\"") + VELSA_EDITOR_LIVE + "\" " + arguments + " 2>/dev/null";
    const int status = std::system(command.toRawUTF8());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Finished
{
    // Stays -1 when the tool cannot be started; a run that outlasts the wait gives -1 too.
    int status = -1;
    juce::String out, err;
};

/** Runs the tool with the words of `arguments`: its exit status, standard output and standard error. */
Finished finishTool(const juce::String& arguments)
{
    Finished f;
    juce::StringArray command(VELSA_EDITOR_LIVE);
    command.addTokens(arguments, true);
    // One run per stream, as each run captures just one of them: first standard output, then
    // standard error. The status that remains is that of the second run.
    for (const bool stdErr : {false, true})
    {
        juce::ChildProcess tool;
        if (!tool.start(command, stdErr ? juce::ChildProcess::wantStdErr : juce::ChildProcess::wantStdOut))
            return {};
        (stdErr ? f.err : f.out) = tool.readAllProcessOutput();
        // Reading comes before waiting: a tool that filled the pipe with nobody reading would
        // block and not finish.
        f.status = tool.waitForProcessToFinish(60000) ? static_cast<int>(tool.getExitCode()) : -1;
    }
    return f;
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
    // The leading space lets the paths follow any options directly, and the quotes keep each path
    // one word in the shell.
    const juce::String quoted = " \"" + input.getFullPathName() + "\" \"" + frames.getFullPathName() + "\"";
    // 0.35 s of audio: frames at 100, 200 and 300 ms.
    ASSERT_EQ(runTool("--frame-ms 100 --scale 1.25 --theme light" + quoted), 0);
    EXPECT_EQ(frames.getNumberOfChildFiles(juce::File::findFiles), 3);
    const auto image = juce::ImageFileFormat::loadFrom(frames.getChildFile("frame-000300.png"));
    ASSERT_TRUE(image.isValid());
    // The base size of 1068 by 600 times 1.25.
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

TEST(EditorLiveTool, EachWrongWordIsToldInOneLineAndEndsTheToolWithStatus2)
{
    // A scale of 1.6 lies above the largest one and gets the general message; 1.3 lies between
    // allowed scales and gets the list of them. The pointer cases go one past the base width of
    // 1068 and height of 600, and the message names only the coordinate at fault.
    const struct
    {
        const char* arguments;
        // Without the program name and the line end, which the comparison adds.
        const char* line;
    } cases[] = {
        {"--frame-ms", "--frame-ms needs a value"},
        {"--frame-ms 0 in.wav out", "bad value for --frame-ms: 0"},
        {"--frame-ms 60001 in.wav out", "bad value for --frame-ms: 60001"},
        {"--reduction 100.5 in.wav out", "bad value for --reduction: 100.5"},
        {"--reduction loud in.wav out", "bad value for --reduction: loud"},
        {"--scale 1.6 in.wav out", "bad value for --scale: 1.6"},
        {"--scale 1.3 in.wav out", "--scale is 1, 1.25 or 1.5"},
        {"--mode loud in.wav out", "--mode is talk, sing or balance"},
        {"--theme grey in.wav out", "--theme is dark or light"},
        {"--language fr in.wav out", "--language is zh or en"},
        {"--pointer 100 in.wav out", "--pointer needs X,Y"},
        {"--pointer 1069,10 in.wav out", "bad value for --pointer: 1069"},
        {"--pointer 10,601 in.wav out", "bad value for --pointer: 601"},
        {"--colour red in.wav out", "unknown option --colour (see --help)"},
        {"in.wav", "needs INPUT and DIR (see --help)"},
        {"in.wav out extra", "needs INPUT and DIR (see --help)"},
    };
    for (const auto& c : cases)
    {
        const auto r = finishTool(c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments;
        // Compares the whole of standard error, so an extra line would fail; carriage returns are
        // dropped first.
        EXPECT_EQ(r.err.removeCharacters("\r"), juce::String("velsa-editor-live: ") + c.line + "\n")
            << c.arguments;
    }
    // --help ends the reading: what follows it is not looked at.
    const auto help = finishTool("--help --colour red");
    // Without --help before it, --colour red gives status 2, as in the table above.
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("usage: velsa-editor-live [OPTIONS] INPUT DIR")) << help.out;
    EXPECT_TRUE(help.out.contains("  --pointer X,Y             mouse position")) << help.out;
}

} // namespace
