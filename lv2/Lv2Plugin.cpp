// The LV2 plug-ins, mono and stereo: the shared processor behind LV2's ports, options, log and state.
#include "lv2/Messages.h"
#include "lv2/Ports.h"

#include "model/SharedState.h"
#include "processor/MemoryStream.h"
#include "processor/Processor.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/log/logger.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>

namespace velsa::lv2
{

namespace
{

// Used when the host states no maximum block length; longer cycles are split to it.
constexpr int defaultMaxBlock = 4096;
// A stated length outside 1 to this limit is not clamped: instantiate replaces it with
// defaultMaxBlock, so 2000000 gives blocks of 4096.
constexpr int maxSetupBlock = 1048576;

/** The block length the host promises not to exceed, from its options; 0 when it gives none. */
int maxBlockFromOptions(const LV2_Options_Option* options, LV2_URID_Map* map) noexcept
{
    // Without the map the option keys, which are numbers the host assigns, cannot be recognised.
    if (options == nullptr || map == nullptr)
        return 0;
    const LV2_URID key = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
    // The list ends at an entry whose key and value are both zero, so an entry with just one of
    // them zero does not stop the search. Type and size are checked before the value is read as a
    // 32-bit integer.
    for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o)
        if (o->key == key && o->type == intType && o->size == sizeof(std::int32_t) && o->value != nullptr)
            return *static_cast<const std::int32_t*>(o->value);
    return 0;
}

// One plug-in instance. The host's calls arrive through the descriptor's lambdas: instantiate
// constructs it, sets up the processor and loads the optional state file, then connect stores port
// pointers and run does the work of each cycle. State calls reach run through `state` and the flag
// portsFollowLoad.
class Lv2Plugin
{
public:
    Lv2Plugin(int channels, LV2_URID_Map* map, const LV2_Log_Logger& logger) noexcept
        : channels(channels), processor(state), logger(logger)
    {
        // NaN compares unequal to everything, itself included, so the first finite value of each
        // port is applied even when it equals the parameter's default.
        std::fill(std::begin(lastControls), std::end(lastControls), std::numeric_limits<float>::quiet_NaN());
        // Without a URI map `uris` stays empty: messages are neither read nor written and save and
        // restore refuse, while audio and control ports still work.
        if (map != nullptr)
        {
            uris.emplace(*map);
            chunkKey = map->map(map->handle, chunkKeyUri);
            lv2_atom_forge_init(&forge, map);
        }
    }

    /** Prepares the processor; false (after a log line) for a rate it refuses. */
    bool setUp(double sampleRate, int maxBlock)
    {
        if (processor.setUp(sampleRate, channels, maxBlock, false))
            return true;
        lv2_log_error(&logger, "Velsa De-Noise: the sample rate %.0f Hz is not supported (38 to 192 kHz)\n",
                      sampleRate);
        return false;
    }

    // Ports are numbered inputs first, then outputs, then the parameters and the single ports. In
    // stereo, ports 0 and 1 are inputs, 2 and 3 outputs, and port 4 gives p = 0, the first
    // parameter. A number that matches nothing is ignored.
    void connect(std::uint32_t port, void* data) noexcept
    {
        const int audio = 2 * channels;
        if (port < static_cast<std::uint32_t>(audio))
        {
            if (static_cast<int>(port) < channels)
                inputs[port] = static_cast<const float*>(data);
            else
                outputs[port - static_cast<std::uint32_t>(channels)] = static_cast<float*>(data);
            return;
        }
        const int p = static_cast<int>(port) - audio;
        if (p < parameters::count)
            controls[p] = static_cast<const float*>(data);
        else if (p == relearnPort)
            relearn = static_cast<const float*>(data);
        else if (p == latencyPort)
            latency = static_cast<float*>(data);
        else if (p == reductionPort)
            reduction = static_cast<float*>(data);
        else if (p == controlPort)
            control = static_cast<const LV2_Atom_Sequence*>(data);
        else if (p == notifyPort)
            notify = static_cast<LV2_Atom_Sequence*>(data);
    }

    void activate() noexcept { state.displayFeed.reset(); }

    /** The state chunk, as the VST 3 module saves it, under one key. */
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);

    /** Loads the chunk saved under the key; a refused one changes nothing. */
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    /** Loads the state file VELSA_DENOISE_STATE names, for hosts that cannot restore LV2 state. */
    void loadStateFile();

    // One cycle: port values and messages are taken first, so that the audio of this cycle already
    // uses them, and the reports are written last.
    void run(std::uint32_t samples) noexcept;

private:
    /** Loads `size` bytes of a state chunk; after a load the ports count again from their values then. */
    bool loadChunk(const void* bytes, std::size_t size);
    void readControls() noexcept;
    void readMessages() noexcept;
    void writeMessages() noexcept;
    bool audioConnected() const noexcept;

    const int channels;
    State state;         ///< the parameters and what the audio thread reports; run and state calls
    Processor processor; ///< the audio side; set up at instantiation
    LV2_Log_Logger logger;
    std::optional<MessageUris> uris; ///< when the host maps URIs; the atom ports and the state need them
    LV2_URID chunkKey = 0;
    LV2_Atom_Forge forge{}; ///< run: writes the notify port

    // Ports, as connected by the host; run reads only those that are connected.
    const float* inputs[2] = {};
    float* outputs[2] = {};
    const float* controls[parameters::count] = {};
    const float* relearn = nullptr;
    float* latency = nullptr;
    float* reduction = nullptr;
    const LV2_Atom_Sequence* control = nullptr;
    LV2_Atom_Sequence* notify = nullptr;

    // Run only.
    float lastControls[parameters::count]; ///< the port values last applied; NaN: apply the next one
    // Starts below the 0.5 threshold, so a port that is already on in the first cycle counts as a
    // press.
    float lastRelearn = 0.0f;
    std::atomic<bool> portsFollowLoad{false}; ///< state calls set, run clears: take the ports as they are
    AudioSnapshot snapshot{};                 ///< the newest snapshot, copied from the display feed
    // Initialised from `state`, as `processor` is, so both must stay declared after it: members
    // are constructed in the order of declaration.
    SnapshotReader snapshots{state.displayFeed.reader()};
    AudioStatus lastStatus{}; ///< what the UI was last told
    bool statusSent = false;
};

bool Lv2Plugin::audioConnected() const noexcept
{
    // A single missing buffer skips the audio of the whole cycle; controls and messages are still
    // handled.
    for (int c = 0; c < channels; ++c)
        if (inputs[c] == nullptr || outputs[c] == nullptr)
            return false;
    return true;
}

bool Lv2Plugin::loadChunk(const void* bytes, std::size_t size)
{
    // The bytes are copied into the stream, so the caller's buffer is needed only during this
    // call. The copy can throw std::bad_alloc, which the callers, or instantiate further up,
    // catch.
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    MemoryStream stream(std::vector<std::uint8_t>(first, first + size));
    if (!processor.loadChunk(stream))
        return false;
    // Set only after a successful load. Without it, a load before the first cycle would be lost:
    // lastControls still holds NaN, so every finite port value would be applied over the loaded
    // parameters.
    portsFollowLoad.store(true);
    return true;
}

LV2_State_Status Lv2Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle)
{
    // The stored value needs a type URID, which exists only when the host maps URIs.
    if (!uris || store == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    // The host calls through a C interface, so running out of memory is turned into a status
    // instead of leaving as an exception.
    try
    {
        MemoryStream stream;
        if (!processor.saveChunk(stream))
            return LV2_STATE_ERR_UNKNOWN;
        const std::vector<std::uint8_t>& bytes = stream.bytes();
        // The flags tell the host that the value may be copied byte by byte and carried to a
        // machine of another architecture.
        return store(handle, chunkKey, bytes.data(), bytes.size(), uris->atomChunk,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }
    catch (const std::bad_alloc&)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status Lv2Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (!uris || retrieve == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    // The host keeps ownership of the returned bytes; loadChunk makes its own copy.
    const void* bytes = retrieve(handle, chunkKey, &size, &type, &flags);
    if (bytes == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    // The type is checked before any byte is interpreted, so a value of another kind stored under
    // this key never reaches the chunk reader.
    if (type != uris->atomChunk)
        return LV2_STATE_ERR_BAD_TYPE;
    try
    {
        return loadChunk(bytes, size) ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
    }
    catch (const std::bad_alloc&)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

void Lv2Plugin::loadStateFile()
{
    // An unset or empty variable and a file that cannot be opened are passed over silently. Only
    // content that the processor refuses is logged, and even then the instance starts.
    const char* path = std::getenv("VELSA_DENOISE_STATE");
    if (path == nullptr || *path == 0)
        return;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!loadChunk(bytes.data(), bytes.size()))
        lv2_log_error(&logger,
                      "Velsa De-Noise: VELSA_DENOISE_STATE: %s is not a state it can load; starting afresh\n",
                      path);
}

void Lv2Plugin::readControls() noexcept
{
    // The exchange reads and clears the flag in one step, so a load finishing at this moment is
    // either seen now or left for the next cycle. Taking the current port values as already
    // applied makes the loop below skip them until the host moves a port.
    if (portsFollowLoad.exchange(false))
        for (int i = 0; i < parameters::count; ++i)
            if (controls[i] != nullptr)
                lastControls[i] = *controls[i];
    for (int i = 0; i < parameters::count; ++i)
    {
        if (controls[i] == nullptr)
            continue;
        const float value = *controls[i];
        // A value is applied when the port changes, so a restored state is not overwritten by ports the host
        // left where they were.
        if (value == lastControls[i] || !std::isfinite(value))
            continue;
        // Only finite values are remembered. If a port goes from 3 to NaN and back to 3, nothing
        // is applied, because 3 is still the last value.
        lastControls[i] = value;
        state.parameters[i].store(storedFromPort(i, value));
    }
    if (relearn != nullptr)
    {
        const float value = *relearn;
        // Only a rise through 0.5 counts: the values 0, 1, 1, 0, 1 over five cycles make two
        // requests. The negated comparison also treats a previous NaN as off.
        if (value >= 0.5f && !(lastRelearn >= 0.5f))
            state.studyRequests.fetch_add(1);
        lastRelearn = value;
    }
}

void Lv2Plugin::readMessages() noexcept
{
    if (control == nullptr || !uris)
        return;
    // All events are handled before the cycle's audio; their time stamps are not used, so a
    // message takes effect from the first sample.
    LV2_ATOM_SEQUENCE_FOREACH(control, event)
    {
        if (event->body.type != uris->atomObject)
            continue;
        const auto& object = *reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        // The readers are tried in turn and the first that recognises the object handles it; other
        // objects are ignored. The solo number comes from outside and is clamped to 0 up to
        // signalCount - 1 before it is stored.
        std::int32_t signal = 0;
        EditorPreferences preferences;
        if (readSolo(object, *uris, signal))
            state.monitorMode.store(std::clamp(signal, 0, solo::signalCount - 1));
        else if (object.body.otype == uris->relearn)
            state.studyRequests.fetch_add(1);
        else if (readPreferences(object, *uris, preferences))
            storePreferences(state, preferences);
    }
}

void Lv2Plugin::writeMessages() noexcept
{
    if (notify == nullptr)
        return;
    // On entry the host has put the room available into the atom's size field. It must be read
    // before the forge writes its own header over it.
    const std::uint32_t capacity = notify->atom.size;
    if (!uris || capacity < sizeof(LV2_Atom_Sequence))
        return;
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(notify), capacity);
    LV2_Atom_Forge_Frame sequence;
    // The header is written even when no event follows, so the host finds an empty sequence rather
    // than the previous cycle's content.
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    // tryRead comes before the check for room, so a snapshot that does not fit is not sent, but it
    // still counts as fresh and lets the status below go out.
    const bool fresh = snapshots.tryRead(snapshot);
    if (fresh && forge.size - forge.offset >= snapshotMessageSize(snapshot.channelCount))
        writeSnapshot(forge, *uris, snapshot);
    AudioStatus now;
    now.reductionDb = state.reductionDb.load();
    now.learnedModes = state.learnedModes.load();
    for (int m = 0; m < 3; ++m)
        now.learnProgress[m] = state.learnProgress[m].load();
    now.monitorMode = state.monitorMode.load();
    now.preferences = preferencesOf(state);
    // The meter and progress move with the snapshots; learning ends and solo changes are told at once.
    if (fresh || !statusSent || now.learnedModes != lastStatus.learnedModes ||
        now.monitorMode != lastStatus.monitorMode || !(now.preferences == lastStatus.preferences))
        if (writeStatus(forge, *uris, now))
        {
            // Remembered only once written: a changed solo, learned mode or preference that found
            // no room still differs in the next cycle and is tried again.
            lastStatus = now;
            statusSent = true;
        }
    lv2_atom_forge_pop(&forge, &sequence);
}

// Runs on the audio thread. The order matters: a snapshot published while processing can leave in
// the same cycle, because writeMessages comes last.
void Lv2Plugin::run(std::uint32_t samples) noexcept
{
    readControls();
    readMessages();
    if (samples > 0 && audioConnected())
    {
        const int block = processor.maxBlock();
        // The processor accepts at most maxBlock samples at a time. With 4096, a cycle of 10000 is
        // processed as 4096, 4096 and 1808.
        for (std::uint32_t done = 0; done < samples;)
        {
            const int n =
                static_cast<int>(std::min<std::uint32_t>(samples - done, static_cast<std::uint32_t>(block)));
            // The second pointer stays null in mono, since adding an offset to an unconnected port
            // would not give a valid address.
            const float* in[2] = {inputs[0] + done, channels > 1 ? inputs[1] + done : nullptr};
            float* out[2] = {outputs[0] + done, channels > 1 ? outputs[1] + done : nullptr};
            processor.process(in, out, channels, n, false);
            done += static_cast<std::uint32_t>(n);
        }
    }
    if (latency != nullptr)
        *latency = 0.0f;
    if (reduction != nullptr)
        *reduction = state.reductionDb.load();
    writeMessages();
}

// Returns null for a URI that channelsOf does not know, a refused sample rate or lack of memory;
// the host then has no instance to clean up.
LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sampleRate, const char*,
                       const LV2_Feature* const* features)
{
    const int channels = channelsOf(descriptor->URI);
    if (channels == 0)
        return nullptr;
    auto* map = static_cast<LV2_URID_Map*>(lv2_features_data(features, LV2_URID__map));
    const auto* options =
        static_cast<const LV2_Options_Option*>(lv2_features_data(features, LV2_OPTIONS__options));
    // Set up before anything that can fail, so that the errors below have somewhere to go; the
    // instance keeps its own copy.
    LV2_Log_Logger logger{};
    lv2_log_logger_init(&logger, map, static_cast<LV2_Log_Log*>(lv2_features_data(features, LV2_LOG__log)));
    int maxBlock = maxBlockFromOptions(options, map);
    if (maxBlock < 1 || maxBlock > maxSetupBlock)
        maxBlock = defaultMaxBlock;
    try
    {
        auto plugin = std::make_unique<Lv2Plugin>(channels, map, logger);
        if (!plugin->setUp(sampleRate, maxBlock))
            return nullptr;
        // Loaded before the host receives the instance, so a state the host restores later
        // replaces it.
        plugin->loadStateFile();
        // Ownership passes to the host, which gives it back through the descriptor's cleanup
        // entry, where it is deleted.
        return plugin.release();
    }
    catch (const std::bad_alloc&)
    {
        lv2_log_error(&logger, "Velsa De-Noise: out of memory\n");
        return nullptr;
    }
}

Lv2Plugin& pluginOf(LV2_Handle handle)
{
    return *static_cast<Lv2Plugin*>(handle);
}

const LV2_State_Interface stateInterface = {
    [](LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t,
       const LV2_Feature* const*) { return pluginOf(h).save(store, handle); },
    [](LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t,
       const LV2_Feature* const*) { return pluginOf(h).restore(retrieve, handle); }};

// Null tells the host that an extension is not offered; state is the only one here.
const void* extensionData(const char* uri)
{
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
}

// Both descriptors share these functions. The lambdas capture nothing, so they convert to the
// plain function pointers LV2 expects, and the handle alone selects the instance. Deactivation has
// nothing to do; cleanup deletes the instance.
constexpr LV2_Descriptor describe(const char* uri)
{
    return {uri,
            instantiate,
            [](LV2_Handle h, std::uint32_t port, void* data) { pluginOf(h).connect(port, data); },
            [](LV2_Handle h) { pluginOf(h).activate(); },
            [](LV2_Handle h, std::uint32_t n) { pluginOf(h).run(n); },
            [](LV2_Handle) {},
            [](LV2_Handle h) { delete &pluginOf(h); },
            extensionData};
}

// instantiate tells the two apart by the URI in the descriptor it is passed, from which it takes
// the channel count.
const LV2_Descriptor descriptors[2] = {describe(monoUri), describe(stereoUri)};

} // namespace

} // namespace velsa::lv2

// Hosts count the index up from 0 until they get null, so the limit must match the size of the
// array.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index)
{
    return index < 2 ? &velsa::lv2::descriptors[index] : nullptr;
}
