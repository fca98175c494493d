// The seven host parameters: identifiers, descriptions, physical values and text forms.
// Shared by the plug-in object, its audio processing and the editor.
#pragma once

#include <cstdint>

namespace velsa::parameters
{

inline constexpr int count = 7;

inline constexpr int noiseReduction = 0;
inline constexpr int voiceSensitivity = 1;
inline constexpr int sfeThreshold = 2;
inline constexpr int sfeRange = 3;
inline constexpr int denoiseMode = 4;
inline constexpr int bypass = 5;
inline constexpr int maximumReduction = 6;

/** Host parameter IDs by index; all below 0x80000000. */
inline constexpr std::uint32_t ids[count] = {0x54B10879, 0x620CB823, 0x443A2819, 0x6EED83EB,
                                             0x46B92C7C, 0x62797073, 0x515A4D52};
/** Titles by index, UTF-16. */
inline constexpr const char16_t* names[count] = {u"Noise Reduction",  u"Voice Sensitivity", u"SFE Threshold",
                                                 u"SFE Range",        u"Denoise Mode",      u"Bypass",
                                                 u"Maximum Reduction"};
/** Default normalized values by index. */
inline constexpr double defaults[count] = {0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 1.0};

/** Host-facing description of one parameter (the fields of the host's parameter record). */
struct Description
{
    const char16_t* shortTitle;
    const char16_t* units;
    int stepCount;
    std::int32_t flags; ///< host parameter flags (automatable, bypass)
};

/** Description of the parameter at `index` (0..6). */
Description describe(int index);

/** Index of the parameter with host ID `id`, or -1 when the ID is not one of the seven. */
int indexOf(std::uint32_t id);

/** Physical value (0..100, dB, mode number, 0/1, whole dB 0..60) of normalized `n`, which is clamped to
    [0, 1]. Always a whole number. */
float physicalValue(int index, double n);

/** Normalized value of physical `p`, snapped to the parameter's grid and clamped to its range. */
double normalizedFromPhysical(int index, float p);

/** Normalized value of physical `p` on the parameter's linear scale, in double precision, neither snapped
    to the grid nor clamped: (p - minimum) / range, Maximum Reduction p / 60. What a host sends for a value
    its user typed; the plug-in reads it back through physicalValue. */
double normalizedOnScale(int index, double p);

/** Stored form of a normalized value: clamped to [0, 1], Maximum Reduction snapped to 1/60.
    The caller rejects non-finite values first. */
double sanitize(int index, double value);

/** round(v x 60) / 60 with halves away from zero: the Maximum Reduction grid. */
double snapToSixtieths(double v);

/** Plain value of the host interface: Maximum Reduction in whole dB (0..60), the others their normalized
    value unchanged. Non-finite input gives 0. */
double normalizedToPlain(int index, double value);

/** Inverse of normalizedToPlain. Non-finite input gives 0. */
double plainToNormalized(int index, double plain);

/** Writes the text of normalized `value` into the 128-unit UTF-16 field `text` (cleared first, always
    zero-terminated). `chinese` selects the Chinese word for "no limit". */
void valueToText(int index, double value, bool chinese, char16_t* text);

/** Reads a normalized value from zero-terminated UTF-16 `text`. Returns false, leaving `value` untouched,
    when the text is not a valid entry for the parameter. Denoise Mode takes every text: a word that names
    no mode reads as Talk (0). */
bool textToValue(int index, const char16_t* text, double& value);

/** Copies zero-terminated `source` into a 128-unit UTF-16 field: cleared, at most 127 units, terminated. */
void copyString128(char16_t* field, const char16_t* source);

} // namespace velsa::parameters
