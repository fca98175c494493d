// Where a batch writes its files, decided before any runs.
#include "tests/tool/TemporaryFolder.h"
#include "tools/velsa-denoise/run/Batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace velsa::tool;
namespace fs = std::filesystem;

// Builds a small folder of one-byte files and asks planBatch three times where the inputs would be
// written. The plan entry at an index belongs to the input at that index; its refused text is
// empty when the input may go ahead and otherwise gives the reason. One Options object serves all
// three calls, so a setting such as learnFile stays in force until it is changed.
TEST(ToolBatchPlan, EachInputGoesIntoTheFolderUnderItsOwnNameUnlessThatWouldReplaceAFile)
{
    const auto dir = velsa::testsupport::makeTemporaryFolder("velsa-plan");
    for (const char* name : {"a.wav", "b.flac", "c.mp3", "noise.wav"})
        std::ofstream(dir / name) << "x";
    fs::create_directory(dir / "sub");
    std::ofstream(dir / "sub" / "a.wav") << "x";
    auto path = [&](const std::string& name) { return (dir / name).string(); };

    Options o;
    o.batch = true;
    o.outputFolder = path("out");
    o.learnFile = path("noise.wav");
    // The last two must be refused: sub/a.wav has the file name of the first input and so also
    // wants out/a.wav, and out/noise.wav would land on itself. The test creates no out folder, so
    // that refusal rests on the paths alone.
    o.inputs = {path("a.wav"), path("b.flac"), path("c.mp3"), path("sub/a.wav"), path("out/noise.wav")};
    auto plan = planBatch(o);
    ASSERT_EQ(plan.size(), o.inputs.size());
    EXPECT_EQ(fs::path(plan[0].output), dir / "out" / "a.wav");
    EXPECT_EQ(fs::path(plan[1].output), dir / "out" / "b.flac");
    EXPECT_EQ(fs::path(plan[2].output), dir / "out" / "c.wav"); // MP3 is read only
    EXPECT_TRUE(plan[0].refused.empty() && plan[1].refused.empty() && plan[2].refused.empty());
    EXPECT_NE(plan[3].refused.find("already the output of"), std::string::npos) << plan[3].refused;
    EXPECT_NE(plan[4].refused.find("would replace the input"), std::string::npos) << plan[4].refused;

    // Written as float, everything is WAV.
    o.floatOutput = true;
    o.inputs = {path("a.wav"), path("b.flac")};
    plan = planBatch(o);
    EXPECT_EQ(fs::path(plan[1].output), dir / "out" / "b.wav");

    // Into the inputs' own folder, or onto the noise file.
    o.floatOutput = false;
    o.outputFolder = dir.string();
    // a.wav would be written onto itself. sub/noise.wav would become noise.wav one folder up,
    // which is not an input here but is still the learnFile set at the top.
    o.inputs = {path("a.wav"), path("sub/noise.wav")};
    std::ofstream(dir / "sub" / "noise.wav") << "x";
    plan = planBatch(o);
    EXPECT_NE(plan[0].refused.find("would replace the input"), std::string::npos);
    EXPECT_NE(plan[1].refused.find("would replace " + path("noise.wav")), std::string::npos)
        << plan[1].refused;
    fs::remove_all(dir);
}
