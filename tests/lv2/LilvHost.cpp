/*
 * Loads the LV2 bundle through lilv, runs plug-in instances over audio and moves their state in
 * and out as bytes, with helpers for audio files, temporary folders and the command-line tool.
 * Instance's constructor gathers the features, takes the default control values from the World's
 * plug-in, instantiates, connects the ports and activates, in that order. process() then copies
 * audio between interleaved samples and the port buffers around run(). The features, atoms and
 * state share the instance's UridMap, so a URI keeps one number within an instance.
 */
#include "tests/lv2/LilvHost.h"

#include <sndfile.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velsa::lv2test
{

UridMap::UridMap()
{
    // Both features carry this object's address into C callbacks, so a copied or moved UridMap
    // would still hand out the old address.
    mapFeature.handle = this;
    mapFeature.map = [](LV2_URID_Map_Handle h, const char* uri)
    { return static_cast<UridMap*>(h)->map(uri); };
    unmapFeature.handle = this;
    unmapFeature.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID urid)
    { return static_cast<UridMap*>(h)->unmap(urid); };
}

LV2_URID UridMap::map(const char* uri)
{
    // A known URI gets its old number back. Numbers are the index plus one, because LV2 reserves 0
    // for no URI: the first URI gets 1, the second 2, and the first asked again still gives 1.
    for (std::size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

const char* UridMap::unmap(LV2_URID urid) const
{
    // 0 and numbers not handed out yet give null. The text stays owned by the map.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

Audio readAudio(const std::string& path)
{
    // libsndfile wants the format field at 0 when it opens a file to read, which the empty braces
    // provide.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw std::runtime_error("cannot read " + path);
    Audio audio;
    audio.channels = info.channels;
    audio.sampleRate = info.samplerate;
    audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    return audio;
}

void writeAudio(const std::string& path, const Audio& audio)
{
    SF_INFO info{};
    info.channels = audio.channels;
    info.samplerate = static_cast<int>(audio.sampleRate);
    // Float samples go to the file unrounded, so what the tool reads matches the buffer exactly.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path);
    sf_writef_float(file, audio.samples.data(), static_cast<sf_count_t>(audio.frames()));
    sf_close(file);
}

Audio excerpt(const Audio& audio, std::size_t frames, int channels)
{
    Audio part;
    part.channels = channels;
    part.sampleRate = audio.sampleRate;
    frames = std::min(frames, audio.frames());
    for (std::size_t f = 0; f < frames; ++f)
    {
        // Only the first channel of the source is used, so 0.5 becomes 0.5 left and 0.35 right.
        // Taking a stereo excerpt of a stereo excerpt therefore gives the same samples again.
        const float x = audio.samples[f * static_cast<std::size_t>(audio.channels)];
        part.samples.push_back(x);
        if (channels == 2)
            part.samples.push_back(0.7f * x);
    }
    return part;
}

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/velsa-lv2-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp");
    path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The overload with an error code does not throw when the removal fails, which a destructor
    // must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool runTool(const std::vector<std::string>& arguments)
{
    std::string command = "'" VELSA_TOOL_PATH "' -q";
    for (const std::string& a : arguments)
        command += " '" + a + "'";
    // The tool's own output is dropped, and an exit status other than 0 gives false.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::uint8_t> readBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an exception.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

World::World() : world(lilv_world_new())
{
    // lilv expects a bundle's URI to end in a slash. Loading this one bundle keeps plug-ins
    // installed on the machine out of the tests.
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, VELSA_LV2_BUNDLE_DIR "/");
    lilv_world_load_bundle(world, bundle);
    lilv_node_free(bundle);
}

World::~World()
{
    lilv_world_free(world);
}

const LilvPlugin* World::plugin(const char* uri) const
{
    LilvNode* node = lilv_new_uri(world, uri);
    // The plug-in belongs to the world and must not outlive it. It is null when the bundle lacks
    // the URI.
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
    lilv_node_free(node);
    return p;
}

namespace
{
int logPrintf(LV2_Log_Handle h, LV2_URID type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char line[512];
    const int written = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    (void)type;
    // Each call becomes one entry, cut to 511 characters, so tests can count messages. The
    // returned length is that of the uncut text.
    static_cast<Instance*>(h)->logLines.emplace_back(line);
    return written;
}
} // namespace

Instance::Instance(World& world, int channels, double sampleRate, Options options)
    : channels(channels), options(options)
{
    log.handle = this;
    log.printf = logPrintf;
    log.vprintf = [](LV2_Log_Handle h, LV2_URID, const char* format, va_list args)
    {
        char line[512];
        const int n = std::vsnprintf(line, sizeof(line), format, args);
        static_cast<Instance*>(h)->logLines.emplace_back(line);
        return n;
    };
    // The features point at members of this object, so they stay valid as long as the instance
    // does, including for the later state calls.
    mapFeature = {LV2_URID__map, &urids.mapFeature};
    unmapFeature = {LV2_URID__unmap, &urids.unmapFeature};
    logFeature = {LV2_LOG__log, &log};
    features = {&mapFeature, &unmapFeature};
    if (options.log)
        features.push_back(&logFeature);
    if (options.maxBlock > 0)
    {
        maxBlock = options.maxBlock;
        // The option points at the member maxBlock, not at a copy. The second entry of optionList
        // stays zeroed and ends the list.
        optionList[0] = {LV2_OPTIONS_INSTANCE,
                         0,
                         urids.map("http://lv2plug.in/ns/ext/buf-size#maxBlockLength"),
                         sizeof(std::int32_t),
                         urids.map(LV2_ATOM__Int),
                         &maxBlock};
        optionsFeature = {LV2_OPTIONS__options, optionList};
        features.push_back(&optionsFeature);
    }
    // LV2 finds the end of the feature list by this null, so it must come after the last
    // push_back.
    features.push_back(nullptr);
    const LilvPlugin* plugin = world.plugin(channels == 1 ? lv2::monoUri : lv2::stereoUri);
    if (plugin == nullptr)
        throw std::runtime_error("the bundle has no such plug-in");
    // The ports' defaults, as the description gives them.
    const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(count, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    for (int p = 0; p < lv2::controlPortCount; ++p)
        controls[p] = defaults[static_cast<std::size_t>(lv2::portIndex(channels, p))];
    instance = lilv_plugin_instantiate(plugin, sampleRate, features.data());
    controlAtoms.resize(1024);
    notifyAtoms.resize(256 * 1024 / 8);
    // A refused instantiation leaves the pointer null: ok() is false, and connecting and
    // activating are skipped, while lines logged during the attempt remain in logLines.
    if (instance != nullptr)
    {
        connectAll(1);
        lilv_instance_activate(instance);
    }
}

Instance::~Instance()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
}

void Instance::connectAll(std::size_t frames)
{
    // Resizing may move the buffers, so they are connected again after it. Audio inputs come
    // first, then outputs: mono uses ports 0 and 1, stereo 0 and 1 in, 2 and 3 out.
    for (int c = 0; c < channels; ++c)
    {
        inputs[c].resize(frames);
        outputs[c].resize(frames);
        lilv_instance_connect_port(instance, static_cast<std::uint32_t>(c), inputs[c].data());
        lilv_instance_connect_port(instance, static_cast<std::uint32_t>(channels + c), outputs[c].data());
    }
    // The plug-in writes its latency and reduction into the same array from which it reads its
    // settings.
    for (int p = 0; p <= lv2::reductionPort; ++p)
        lilv_instance_connect_port(instance, static_cast<std::uint32_t>(lv2::portIndex(channels, p)),
                                   &controls[p]);
    if (options.connectAtoms)
    {
        lilv_instance_connect_port(instance,
                                   static_cast<std::uint32_t>(lv2::portIndex(channels, lv2::controlPort)),
                                   controlAtoms.data());
        lilv_instance_connect_port(instance,
                                   static_cast<std::uint32_t>(lv2::portIndex(channels, lv2::notifyPort)),
                                   notifyAtoms.data());
    }
    connectedFrames = frames;
}

Audio Instance::process(const Audio& input, std::size_t cycle)
{
    // Buffers only grow here. A shorter cycle uses the front of the larger ones.
    if (cycle > connectedFrames)
        connectAll(cycle);
    Audio output;
    output.channels = channels;
    output.sampleRate = input.sampleRate;
    output.samples.resize(input.frames() * static_cast<std::size_t>(channels));
    const auto sequenceType = urids.map(LV2_ATOM__Sequence);
    for (std::size_t done = 0; done < input.frames(); done += cycle)
    {
        // With 1000 frames and a cycle of 512, the runs are 512 and 488 frames. A cycle of 0 would
        // never advance the loop, so it must be at least 1.
        const std::size_t n = std::min(cycle, input.frames() - done);
        // The remainder feeds a mono input to both sides of a stereo plug-in.
        for (std::size_t f = 0; f < n; ++f)
            for (int c = 0; c < channels; ++c)
                inputs[c][f] = input.samples[(done + f) * static_cast<std::size_t>(input.channels) +
                                             static_cast<std::size_t>(c % input.channels)];
        if (options.connectAtoms)
        {
            // An empty input sequence; the output's capacity, as a host hands them over each cycle.
            auto* in = reinterpret_cast<LV2_Atom_Sequence*>(controlAtoms.data());
            // The size covers the body's own 8 bytes and no events. This rewrite also discards a
            // message queued beforehand, so such a message needs its own run() before process().
            in->atom = {sizeof(LV2_Atom_Sequence_Body), sequenceType};
            in->body = {0, 0};
            auto* out = reinterpret_cast<LV2_Atom_Sequence*>(notifyAtoms.data());
            // The default buffer offers 32768 * 8 - 8 = 262136 bytes. The plug-in overwrites this
            // header, so after process() the buffer holds the last cycle's events alone.
            out->atom = {static_cast<std::uint32_t>(notifyAtoms.size() * 8 - sizeof(LV2_Atom)), 0};
        }
        run(static_cast<std::uint32_t>(n));
        for (std::size_t f = 0; f < n; ++f)
            for (int c = 0; c < channels; ++c)
                output
                    .samples[(done + f) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                    outputs[c][f];
    }
    return output;
}

namespace
{
// Travels through the state callbacks as their handle: saving fills it, restoring reads from it.
struct StoredChunk
{
    UridMap* urids;
    std::vector<std::uint8_t> bytes;
    std::uint32_t type = 0;
    std::uint32_t key = 0;
};
} // namespace

std::vector<std::uint8_t> Instance::saveChunk()
{
    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_STATE__interface));
    if (state == nullptr)
        return {};
    StoredChunk stored{&urids, {}, 0, 0};
    const LV2_State_Status status = state->save(
        lilv_instance_get_handle(instance),
        [](LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type,
           std::uint32_t) -> LV2_State_Status
        {
            auto& s = *static_cast<StoredChunk*>(h);
            s.key = key;
            s.type = type;
            const auto* bytes = static_cast<const std::uint8_t*>(value);
            // The bytes are copied out of the plug-in's memory. Should it store several
            // properties, the last one stays.
            s.bytes.assign(bytes, bytes + size);
            return LV2_STATE_SUCCESS;
        },
        &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    // A failed save, a wrong type or a wrong key all give the empty vector, so callers should
    // check for it before comparing.
    if (status != LV2_STATE_SUCCESS || stored.type != urids.map(LV2_ATOM__Chunk) ||
        stored.key != urids.map(lv2::chunkKeyUri))
        return {};
    return stored.bytes;
}

LV2_State_Status Instance::restoreChunk(const std::vector<std::uint8_t>& bytes, const char* typeUri)
{
    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_STATE__interface));
    if (state == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    // The type is the caller's choice, so a test can offer good bytes under the wrong type.
    StoredChunk stored{&urids, bytes, urids.map(typeUri), urids.map(lv2::chunkKeyUri)};
    return state->restore(
        lilv_instance_get_handle(instance),
        [](LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
           std::uint32_t* flags) -> const void*
        {
            auto& s = *static_cast<StoredChunk*>(h);
            // Null tells the plug-in that the state has no such property.
            if (key != s.key)
                return nullptr;
            *size = s.bytes.size();
            *type = s.type;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            // The pointer leads into `stored`, which lives until restore() has returned.
            return s.bytes.data();
        },
        &stored, 0, features.data());
}

} // namespace velsa::lv2test
