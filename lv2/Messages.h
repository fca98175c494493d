// The atom messages between the plug-in and its UI: from the plug-in, the display snapshots and the learning,
// meter and preference status; from the UI, Solo, Relearn and the editor's preferences.
#pragma once

#include "model/SharedState.h"
#include "model/SnapshotHandOver.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <cstdint>

namespace velsa::lv2
{

/** The URIDs of the messages, mapped once per instance. */
struct MessageUris
{
    explicit MessageUris(const LV2_URID_Map& map) noexcept;

    LV2_URID atomFloat, atomInt, atomDouble, atomVector, atomObject, atomSequence, atomChunk;
    LV2_URID snapshot, status, solo, relearn, preferences; ///< message types
    LV2_URID sampleRate, channelCount, validSamples, amount, input0, input1, output0, output1;
    LV2_URID reductionDb, learnedModes, learnProgress, monitorMode, preferenceFlags, uiScale;
};

/** The editor's preferences as the state chunk holds them. */
struct EditorPreferences
{
    std::uint32_t flags = 0; ///< state_chunk::darkThemeFlag, chineseTextFlag, helpTooltipsFlag
    float uiScale = 1.0f;
    bool operator==(const EditorPreferences&) const = default;
};

/** The preferences of `state`, and stored into it (the scale clamped to the editor's 0.5..2). */
EditorPreferences preferencesOf(const Preferences& state) noexcept;
void storePreferences(Preferences& state, const EditorPreferences& preferences) noexcept;

/** What the plug-in tells its UI besides the snapshots. */
struct AudioStatus
{
    float reductionDb = 0.0f;
    std::int32_t learnedModes = 0;
    float learnProgress[3] = {};
    std::int32_t monitorMode = 0; ///< solo::Signal
    EditorPreferences preferences;
};

/** Bytes a snapshot message of `channels` channels needs in a sequence, with its event header. */
std::uint32_t snapshotMessageSize(int channels) noexcept;

/** Writes one event at time 0 into the sequence open in `forge`; false when it ran out of room. */
bool writeSnapshot(LV2_Atom_Forge& forge, const MessageUris& uris, const AudioSnapshot& snapshot) noexcept;
bool writeStatus(LV2_Atom_Forge& forge, const MessageUris& uris, const AudioStatus& status) noexcept;
bool writeSolo(LV2_Atom_Forge& forge, const MessageUris& uris, std::int32_t signal) noexcept;
bool writeRelearn(LV2_Atom_Forge& forge, const MessageUris& uris) noexcept;
bool writePreferences(LV2_Atom_Forge& forge, const MessageUris& uris,
                      const EditorPreferences& preferences) noexcept;

/** Reads a message body into the matching out-parameter; false when `object` is not that message. A
    snapshot keeps its `sequence` unread (the reader's hand-over numbers it). */
bool readSnapshot(const LV2_Atom_Object& object, const MessageUris& uris, AudioSnapshot& snapshot) noexcept;
bool readStatus(const LV2_Atom_Object& object, const MessageUris& uris, AudioStatus& status) noexcept;
bool readSolo(const LV2_Atom_Object& object, const MessageUris& uris, std::int32_t& signal) noexcept;
bool readPreferences(const LV2_Atom_Object& object, const MessageUris& uris,
                     EditorPreferences& preferences) noexcept;

} // namespace velsa::lv2
