/*
 * Converts snapshots, status reports and the editor's requests into LV2 atom objects and back,
 * with one URID table, MessageUris, naming both message types and property keys. A write function
 * opens an object in the forge, appends key and value pairs and pops the frame. A read function
 * compares the object's type, looks the properties up by key and checks their types before
 * copying. Snapshots and status go out as timed sequence events, the other messages as bare
 * objects. Preferences travel inside a status as well as alone, through the same two helpers.
 */
#include "lv2/Messages.h"

#include "processor/StateChunk.h"

#include <lv2/atom/util.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velsa::lv2
{

namespace
{

constexpr const char* prefix = "urn:orvane:velsa-de-noise#";

// Joins prefix and name on the stack and maps the result. Prefix, name and terminator must
// together fit the 96 bytes: the longest name used here, preferenceFlags, takes 26 + 15 + 1 = 42.
LV2_URID mapped(const LV2_URID_Map& map, const char* name) noexcept
{
    char uri[96];
    std::strcpy(uri, prefix);
    std::strcat(uri, name);
    return map.map(map.handle, uri);
}

bool floatVector(LV2_Atom_Forge& forge, const MessageUris& uris, LV2_URID key, const float* values, int count)
{
    // The forge returns 0 when its buffer is full, and && then skips the value, so no value is
    // written without its key.
    return lv2_atom_forge_key(&forge, key) != 0 &&
           lv2_atom_forge_vector(&forge, sizeof(float), uris.atomFloat, static_cast<std::uint32_t>(count),
                                 values) != 0;
}

// Copies a float vector of exactly `count` elements; false for anything else.
bool readVector(const LV2_Atom* atom, const MessageUris& uris, float* values, int count) noexcept
{
    if (atom == nullptr || atom->type != uris.atomVector)
        return false;
    const auto* vector = reinterpret_cast<const LV2_Atom_Vector*>(atom);
    // An atom's size leaves out its own 8-byte header, so for a count of 3 it must be 8 + 12 = 20
    // bytes. Demanding equality keeps the copy below within both the atom and the caller's `count`
    // floats.
    if (vector->body.child_type != uris.atomFloat || vector->body.child_size != sizeof(float) ||
        atom->size != sizeof(LV2_Atom_Vector_Body) + sizeof(float) * static_cast<std::uint32_t>(count))
        return false;
    // The elements follow the vector's header directly, which is where vector + 1 points.
    std::memcpy(values, vector + 1, sizeof(float) * static_cast<std::size_t>(count));
    return true;
}

// Null stands for a property the object lacked. That or another type gives false and leaves
// `value` as it was; a float is not converted.
bool readInt(const LV2_Atom* atom, const MessageUris& uris, std::int32_t& value) noexcept
{
    if (atom == nullptr || atom->type != uris.atomInt)
        return false;
    value = reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
    return true;
}

bool readFloat(const LV2_Atom* atom, const MessageUris& uris, float& value) noexcept
{
    if (atom == nullptr || atom->type != uris.atomFloat)
        return false;
    value = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    return true;
}

// An empty message of type `type`.
bool writeBare(LV2_Atom_Forge& forge, LV2_URID type) noexcept
{
    LV2_Atom_Forge_Frame frame;
    if (lv2_atom_forge_object(&forge, &frame, 0, type) == 0)
        return false;
    // Popped at once, the object has no properties, so its type is the whole message.
    lv2_atom_forge_pop(&forge, &frame);
    return true;
}

bool preferenceFields(LV2_Atom_Forge& forge, const MessageUris& uris,
                      const EditorPreferences& preferences) noexcept
{
    // Atom integers are signed, so the flags are cast for the trip and readPreferenceFields casts
    // them back. The bits survive even with the top one set: 0x80000000 travels as -2147483648.
    return lv2_atom_forge_key(&forge, uris.preferenceFlags) != 0 &&
           lv2_atom_forge_int(&forge, static_cast<std::int32_t>(preferences.flags)) != 0 &&
           lv2_atom_forge_key(&forge, uris.uiScale) != 0 &&
           lv2_atom_forge_float(&forge, preferences.uiScale) != 0;
}

bool readPreferenceFields(const LV2_Atom* flags, const LV2_Atom* scale, const MessageUris& uris,
                          EditorPreferences& preferences) noexcept
{
    std::int32_t bits = 0;
    // The flags wait in a local until the scale has been read too, so on failure `preferences`
    // keeps both its old values. The scale's range is not checked here; storePreferences limits
    // it.
    if (!readInt(flags, uris, bits) || !readFloat(scale, uris, preferences.uiScale))
        return false;
    preferences.flags = static_cast<std::uint32_t>(bits);
    return true;
}

} // namespace

// Standard atom types are mapped by their LV2 URIs, the rest through mapped(). Some keys serve two
// messages: monitorMode is in Status and Solo, preferenceFlags and uiScale are in Status and
// Preferences. The map is used only during construction and not kept.
MessageUris::MessageUris(const LV2_URID_Map& map) noexcept
    : atomFloat(map.map(map.handle, LV2_ATOM__Float)), atomInt(map.map(map.handle, LV2_ATOM__Int)),
      atomDouble(map.map(map.handle, LV2_ATOM__Double)), atomVector(map.map(map.handle, LV2_ATOM__Vector)),
      atomObject(map.map(map.handle, LV2_ATOM__Object)),
      atomSequence(map.map(map.handle, LV2_ATOM__Sequence)), atomChunk(map.map(map.handle, LV2_ATOM__Chunk)),
      snapshot(mapped(map, "Snapshot")), status(mapped(map, "Status")), solo(mapped(map, "Solo")),
      relearn(mapped(map, "Relearn")), preferences(mapped(map, "Preferences")),
      sampleRate(mapped(map, "sampleRate")), channelCount(mapped(map, "channelCount")),
      validSamples(mapped(map, "validSamples")), amount(mapped(map, "amount")), input0(mapped(map, "input0")),
      input1(mapped(map, "input1")), output0(mapped(map, "output0")), output1(mapped(map, "output1")),
      reductionDb(mapped(map, "reductionDb")), learnedModes(mapped(map, "learnedModes")),
      learnProgress(mapped(map, "learnProgress")), monitorMode(mapped(map, "monitorMode")),
      preferenceFlags(mapped(map, "preferenceFlags")), uiScale(mapped(map, "uiScale"))
{
}

std::uint32_t snapshotMessageSize(int channels) noexcept
{
    // Event and object headers, four scalar properties, and two vectors per channel, all padded to 8.
    const std::uint32_t vector = 8 + sizeof(LV2_Atom_Vector) + sizeof(float) * snapshotLength;
    // A scalar property takes 24 bytes: 8 for key and context, 8 for the atom header and a value
    // padded to 8. Without channels the sum is 16 + 16 + 96 = 128. A new property in writeSnapshot
    // must be added here as well.
    return sizeof(LV2_Atom_Event) + sizeof(LV2_Atom_Object) + 4 * 24 +
           2 * static_cast<std::uint32_t>(channels) * vector;
}

bool writeSnapshot(LV2_Atom_Forge& forge, const MessageUris& uris, const AudioSnapshot& snapshot) noexcept
{
    // Keeps the loop below within the two-entry key arrays.
    const int channels = std::clamp(snapshot.channelCount, 0, 2);
    LV2_Atom_Forge_Frame frame;
    if (lv2_atom_forge_frame_time(&forge, 0) == 0 ||
        lv2_atom_forge_object(&forge, &frame, 0, uris.snapshot) == 0)
        return false;
    // The chain stops at the first value that finds no room. The types must match what
    // readSnapshot demands, above all the double for the sample rate, which it does not accept as
    // a float.
    bool written = lv2_atom_forge_key(&forge, uris.sampleRate) != 0 &&
                   lv2_atom_forge_double(&forge, snapshot.sampleRate) != 0 &&
                   lv2_atom_forge_key(&forge, uris.channelCount) != 0 &&
                   lv2_atom_forge_int(&forge, snapshot.channelCount) != 0 &&
                   lv2_atom_forge_key(&forge, uris.validSamples) != 0 &&
                   lv2_atom_forge_int(&forge, snapshot.validSamples) != 0 &&
                   lv2_atom_forge_key(&forge, uris.amount) != 0 &&
                   lv2_atom_forge_float(&forge, snapshot.amount) != 0;
    const LV2_URID inputs[2] = {uris.input0, uris.input1};
    const LV2_URID outputs[2] = {uris.output0, uris.output1};
    for (int c = 0; c < channels && written; ++c)
        written = floatVector(forge, uris, inputs[c], snapshot.input[c], snapshotLength) &&
                  floatVector(forge, uris, outputs[c], snapshot.output[c], snapshotLength);
    // Popped even after a failed write, because the forge links to this local frame and would
    // otherwise point at it after the return.
    lv2_atom_forge_pop(&forge, &frame);
    return written;
}

bool writeStatus(LV2_Atom_Forge& forge, const MessageUris& uris, const AudioStatus& status) noexcept
{
    LV2_Atom_Forge_Frame frame;
    if (lv2_atom_forge_frame_time(&forge, 0) == 0 ||
        lv2_atom_forge_object(&forge, &frame, 0, uris.status) == 0)
        return false;
    // readStatus accepts learnProgress only with exactly 3 elements, so the length must change in
    // both places together.
    const bool written = lv2_atom_forge_key(&forge, uris.reductionDb) != 0 &&
                         lv2_atom_forge_float(&forge, status.reductionDb) != 0 &&
                         lv2_atom_forge_key(&forge, uris.learnedModes) != 0 &&
                         lv2_atom_forge_int(&forge, status.learnedModes) != 0 &&
                         floatVector(forge, uris, uris.learnProgress, status.learnProgress, 3) &&
                         lv2_atom_forge_key(&forge, uris.monitorMode) != 0 &&
                         lv2_atom_forge_int(&forge, status.monitorMode) != 0 &&
                         preferenceFields(forge, uris, status.preferences);
    lv2_atom_forge_pop(&forge, &frame);
    return written;
}

// Writes no frame time, unlike writeStatus, so the result is an object on its own and not an event
// for an open sequence.
bool writeSolo(LV2_Atom_Forge& forge, const MessageUris& uris, std::int32_t signal) noexcept
{
    LV2_Atom_Forge_Frame frame;
    if (lv2_atom_forge_object(&forge, &frame, 0, uris.solo) == 0)
        return false;
    const bool written =
        lv2_atom_forge_key(&forge, uris.monitorMode) != 0 && lv2_atom_forge_int(&forge, signal) != 0;
    lv2_atom_forge_pop(&forge, &frame);
    return written;
}

bool writeRelearn(LV2_Atom_Forge& forge, const MessageUris& uris) noexcept
{
    return writeBare(forge, uris.relearn);
}

bool writePreferences(LV2_Atom_Forge& forge, const MessageUris& uris,
                      const EditorPreferences& preferences) noexcept
{
    LV2_Atom_Forge_Frame frame;
    if (lv2_atom_forge_object(&forge, &frame, 0, uris.preferences) == 0)
        return false;
    // The same fields as at the end of a status, so both messages can be read by
    // readPreferenceFields.
    const bool written = preferenceFields(forge, uris, preferences);
    lv2_atom_forge_pop(&forge, &frame);
    return written;
}

bool readSnapshot(const LV2_Atom_Object& object, const MessageUris& uris, AudioSnapshot& snapshot) noexcept
{
    if (object.body.otype != uris.snapshot)
        return false;
    // These start as null because the lookup sets only the pointers whose keys it finds; the
    // checks below then treat null as a missing property.
    const LV2_Atom *rate = nullptr, *channels = nullptr, *valid = nullptr, *amount = nullptr;
    const LV2_Atom *in0 = nullptr, *in1 = nullptr, *out0 = nullptr, *out1 = nullptr;
    // The arguments are pairs of key and destination, and the closing 0 ends the list.
    lv2_atom_object_get(&object, uris.sampleRate, &rate, uris.channelCount, &channels, uris.validSamples,
                        &valid, uris.amount, &amount, uris.input0, &in0, uris.input1, &in1, uris.output0,
                        &out0, uris.output1, &out1, 0);
    std::int32_t count = 0;
    // The count must be 0 to 2 before it selects any vectors. From here on a false return can
    // leave `snapshot` partly overwritten, so its contents count only after true.
    if (rate == nullptr || rate->type != uris.atomDouble || !readInt(channels, uris, count) || count < 0 ||
        count > 2 || !readInt(valid, uris, snapshot.validSamples) ||
        !readFloat(amount, uris, snapshot.amount))
        return false;
    snapshot.sampleRate = reinterpret_cast<const LV2_Atom_Double*>(rate)->body;
    snapshot.channelCount = count;
    const LV2_Atom* inputs[2] = {in0, in1};
    const LV2_Atom* outputs[2] = {out0, out1};
    // Both channels are visited whatever the count. With a count of 1, channel 0 is read and
    // channel 1 is zeroed, so samples of an earlier stereo snapshot don't linger in a reused
    // object.
    for (int c = 0; c < 2; ++c)
        if (c < count)
        {
            if (!readVector(inputs[c], uris, snapshot.input[c], snapshotLength) ||
                !readVector(outputs[c], uris, snapshot.output[c], snapshotLength))
                return false;
        }
        else
        {
            std::fill(std::begin(snapshot.input[c]), std::end(snapshot.input[c]), 0.0f);
            std::fill(std::begin(snapshot.output[c]), std::end(snapshot.output[c]), 0.0f);
        }
    return true;
}

bool readStatus(const LV2_Atom_Object& object, const MessageUris& uris, AudioStatus& status) noexcept
{
    if (object.body.otype != uris.status)
        return false;
    const LV2_Atom *reduction = nullptr, *learned = nullptr, *progress = nullptr, *monitor = nullptr;
    const LV2_Atom *flags = nullptr, *scale = nullptr;
    lv2_atom_object_get(&object, uris.reductionDb, &reduction, uris.learnedModes, &learned,
                        uris.learnProgress, &progress, uris.monitorMode, &monitor, uris.preferenceFlags,
                        &flags, uris.uiScale, &scale, 0);
    // Fields are stored as they are read, so a failure midway leaves the earlier ones changed. Use
    // `status` only after true.
    return readFloat(reduction, uris, status.reductionDb) && readInt(learned, uris, status.learnedModes) &&
           readVector(progress, uris, status.learnProgress, 3) &&
           readInt(monitor, uris, status.monitorMode) &&
           readPreferenceFields(flags, scale, uris, status.preferences);
}

bool readSolo(const LV2_Atom_Object& object, const MessageUris& uris, std::int32_t& signal) noexcept
{
    if (object.body.otype != uris.solo)
        return false;
    const LV2_Atom* monitor = nullptr;
    lv2_atom_object_get(&object, uris.monitorMode, &monitor, 0);
    // A Solo without the key leaves monitor null, which readInt turns into false with `signal`
    // unchanged.
    return readInt(monitor, uris, signal);
}

} // namespace velsa::lv2

namespace velsa::lv2
{

bool readPreferences(const LV2_Atom_Object& object, const MessageUris& uris,
                     EditorPreferences& preferences) noexcept
{
    if (object.body.otype != uris.preferences)
        return false;
    const LV2_Atom *flags = nullptr, *scale = nullptr;
    lv2_atom_object_get(&object, uris.preferenceFlags, &flags, uris.uiScale, &scale, 0);
    return readPreferenceFields(flags, scale, uris, preferences);
}

} // namespace velsa::lv2

namespace velsa::lv2
{

EditorPreferences preferencesOf(const Preferences& state) noexcept
{
    return {state_chunk::settingsFlagsOf(state), state.uiScale.load()};
}

void storePreferences(Preferences& state, const EditorPreferences& preferences) noexcept
{
    state_chunk::storeSettingsFlags(state, preferences.flags);
    // Finiteness is tested first because clamp would pass a NaN through. So 3.0 becomes 2.0 and
    // 0.1 becomes 0.5, while NaN and both infinities become 1.0.
    state.uiScale.store(std::isfinite(preferences.uiScale) ? std::clamp(preferences.uiScale, 0.5f, 2.0f)
                                                           : 1.0f);
}

} // namespace velsa::lv2
