// A small LV2 host on lilv for the tests: the bundle loaded from the build, instances with the features a
// host offers (URID map, log, options), audio files through libsndfile and the command-line tool.
#pragma once

#include "lv2/Ports.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velsa::lv2test
{

/** URIs to numbers and back, as a host maps them. */
class UridMap
{
public:
    UridMap();
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid) const;

    LV2_URID_Map mapFeature{};
    LV2_URID_Unmap unmapFeature{};

private:
    std::vector<std::string> uris;
};

/** Interleaved float audio. */
struct Audio
{
    int channels = 1;
    double sampleRate = 44100.0;
    std::vector<float> samples;
    std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
};

Audio readAudio(const std::string& path);
void writeAudio(const std::string& path, const Audio& audio); ///< 32-bit float WAV
/** The first `frames` frames of `audio`; `channels` 2 makes a stereo copy with the right at 0.7. */
Audio excerpt(const Audio& audio, std::size_t frames, int channels = 1);

/** A folder of its own below /tmp, removed with the object. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    std::string file(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

/** Runs velsa-denoise with `arguments` (each quoted); true when it succeeds. */
bool runTool(const std::vector<std::string>& arguments);

std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

/** The lilv world with the built bundle loaded. */
class World
{
public:
    World();
    ~World();
    const LilvPlugin* plugin(const char* uri) const;
    LilvWorld* world = nullptr;
};

/** One plug-in instance with its ports connected to buffers of its own. */
class Instance
{
public:
    struct Options
    {
        int maxBlock = 0;         ///< bufsz:maxBlockLength offered when above 0
        bool log = true;          ///< log:log offered
        bool connectAtoms = true; ///< the control and notify ports connected
    };

    Instance(World& world, int channels, double sampleRate, Options options);
    Instance(World& world, int channels, double sampleRate) : Instance(world, channels, sampleRate, Options{})
    {
    }
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ok() const { return instance != nullptr; }
    LilvInstance* lilv() const { return instance; }

    /** Control-port values, by lv2::ControlPort (the first ten). */
    float controls[lv2::controlPortCount] = {};

    /** Runs `input` through in cycles of `cycle` frames (the last one shorter) and returns the output. */
    Audio process(const Audio& input, std::size_t cycle);
    void run(std::uint32_t frames) { lilv_instance_run(instance, frames); }

    std::vector<std::uint8_t> saveChunk();
    LV2_State_Status restoreChunk(const std::vector<std::uint8_t>& bytes,
                                  const char* typeUri = LV2_ATOM__Chunk);

    std::vector<std::string> logLines;
    UridMap urids;
    std::vector<float> inputs[2];
    std::vector<float> outputs[2];
    std::vector<std::uint64_t> controlAtoms; ///< the control port's buffer, 8-byte aligned
    std::vector<std::uint64_t> notifyAtoms;  ///< the notify port's buffer

private:
    void connectAll(std::size_t frames);

    int channels;
    Options options;
    std::int32_t maxBlock = 0;
    LV2_Log_Log log{};
    LV2_Options_Option optionList[2] = {};
    LV2_Feature mapFeature{}, unmapFeature{}, logFeature{}, optionsFeature{};
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;
    std::size_t connectedFrames = 0;
};

inline constexpr int lookahead44k1 = 14; ///< the look-ahead at 44.1 and 48 kHz, in samples

} // namespace velsa::lv2test
