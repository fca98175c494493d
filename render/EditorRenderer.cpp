/*
 * Composes the editor frame in layers and runs the mode cross-fade. render reuses or replaces the
 * frame image, then renderStudio copies a cached background into it and draws the controls and the
 * spectrum on top. Decoded images are cached by id. setMode records the weights and time a fade
 * starts from; advanceMode then has to be called as state.time moves on, or the weights stay where
 * they were.
 */
#include "render/EditorRenderer.h"

#include "render/Palette.h"
#include "render/SpectrumPanel.h"
#include "render/StudioDrawing.h"
#include "resources/Resources.h"

#include <algorithm>
#include <cstring>

#if !(JUCE_WINDOWS || JUCE_MAC)
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace ovalin_ui
{

namespace
{

constexpr float baseWidth = 1068.0f, baseHeight = 600.0f;
constexpr float transitionSeconds = 0.18f;

// JUCE's font loader on FreeType platforms crashes on bytes FreeType cannot open, so the
// bytes are tried first; anything that does not open counts as a missing font.
bool fontOpens(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty())
        return false;
#if JUCE_WINDOWS || JUCE_MAC
    return true;
#else
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    // FreeType reads from the caller's buffer without copying it, so the face must be closed while
    // bytes is alive, and before the library that owns it. It stays null when opening fails.
    const bool opens =
        FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0;
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return opens;
#endif
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

void copyPixels(const juce::Image& from, juce::Image& to)
{
    const juce::Image::BitmapData src(from, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst(to, juce::Image::BitmapData::writeOnly);
    // Only the pixels of a row are copied, through line pointers, because the two images may pad
    // their rows differently. Both must have the same size and pixel format.
    const auto bytes = static_cast<size_t>(src.width) * static_cast<size_t>(src.pixelStride);
    for (int y = 0; y < src.height; ++y)
        std::memcpy(dst.getLinePointer(y), src.getLinePointer(y), bytes);
}

} // namespace

EditorRenderer::EditorRenderer(Loader l) : loader(std::move(l))
{
    // The member is called here, as the parameter has already been moved from.
    const auto bytes = loader(velsa::uiFontResource);
    if (fontOpens(bytes))
    {
        typeface = juce::Typeface::createSystemTypefaceFor(bytes.data(), bytes.size());
        // A damaged font gives a typeface without a face: treat it as missing too.
        if (typeface != nullptr && typeface->getName().isEmpty())
            typeface = nullptr;
    }
}

juce::Image EditorRenderer::render(const EditorState& state, int width, int height, Timing* timing)
{
    if (width <= 0 || height <= 0)
        return {};
    // A reference count above 1 means a caller still holds the last frame; drawing into it would
    // change that caller's picture, so a new image is made.
    if (!frameImage.isValid() || frameImage.getWidth() != width || frameImage.getHeight() != height ||
        frameImage.getReferenceCount() > 1)
        frameImage = juce::Image(juce::Image::ARGB, width, height, true);
    // The smaller ratio keeps the whole picture visible: 2136 x 900 gives min(2, 1.5) = 1.5, so
    // the picture is 1602 pixels wide and the rest of the window shows only the background fill.
    renderStudio(state,
                 std::min(static_cast<float>(width) / baseWidth, static_cast<float>(height) / baseHeight),
                 timing);
    return frameImage;
}

void EditorRenderer::renderStudio(const EditorState& state, float scale, Timing* timing)
{
    const double start = nowMs();
    const int width = frameImage.getWidth(), height = frameImage.getHeight();
    const auto& p = palette(state.dark);
    // The scale needs no test of its own, because render derives it from the same width and
    // height.
    if (!backgroundImage.isValid() || backgroundImage.getWidth() != width ||
        backgroundImage.getHeight() != height || backgroundDark != state.dark)
    {
        backgroundImage = juce::Image(juce::Image::ARGB, width, height, true);
        juce::Graphics g(backgroundImage);
        g.fillAll(p.backgroundColour);
        g.addTransform(juce::AffineTransform::scale(scale));
        studio::drawBackground(g, p, state.dark, image(velsa::markResource));
        backgroundDark = state.dark;
    }
    const double composed = nowMs();

    // The background is opaque and as large as the frame: a plain copy replaces a blend.
    copyPixels(backgroundImage, frameImage);
    {
        juce::Graphics g(frameImage);
        g.addTransform(juce::AffineTransform::scale(scale));
        studio::drawControls(g, state, p);
        spectrum::draw(g, state, p, scale);
    }
    if (timing != nullptr)
    {
        timing->background = composed - start;
        timing->compose = nowMs() - composed;
    }
}

juce::Image EditorRenderer::image(int id)
{
    if (const auto found = images.find(id); found != images.end())
        return found->second;
    juce::Image decoded;
    const auto bytes = loader(id);
    if (!bytes.empty())
        decoded = juce::ImageFileFormat::loadFrom(bytes.data(), bytes.size());
    if (decoded.isValid())
        decoded = juce::SoftwareImageType().convert(decoded);
    // Failures are stored as well, so a missing resource is not loaded and decoded again on every
    // request.
    images.emplace(id, decoded);
    return decoded;
}

juce::Rectangle<float> EditorRenderer::studioBounds(const juce::String& name)
{
    for (const ControlInfo& c : controls)
        if (name == c.name)
            return bounds(c.control);
    return {};
}

juce::Rectangle<float> EditorRenderer::settingsBounds()
{
    return bounds(Control::settings);
}

void EditorRenderer::setMode(EditorState& state, int index, bool immediate)
{
    index = std::clamp(index, 0, 2);
    if (!state.modeInitialised)
    {
        state.modeInitialised = true;
        state.mode = index;
    }
    else if (index == state.mode)
    {
        // Selecting the current mode again leaves a running fade alone; only an immediate call
        // cuts it short.
        if (!immediate)
            return;
    }
    else
    {
        // The fade starts from the weights shown now, not from the old mode's final ones, so a
        // change in mid-fade does not jump.
        std::copy(std::begin(state.modeWeights), std::end(state.modeWeights), state.modeWeightsFrom);
        state.modeChangedAt = state.time;
        state.mode = index;
        if (!immediate)
            return;
    }
    // Snap: the transition counts as long finished.
    for (int i = 0; i < 3; ++i)
        state.modeWeights[i] = state.modeWeightsFrom[i] = i == index ? 1.0f : 0.0f;
    // Puts the change far enough back that advanceMode computes 0.261 / 0.18 = 1.45, clamps it to
    // 1 and keeps the snapped weights.
    state.modeChangedAt = state.time - transitionSeconds - 0.081f;
}

void EditorRenderer::advanceMode(EditorState& state)
{
    // The clamp holds the weights at their targets once the fade is over. After 0.045 s t is 0.25
    // and e is 0.0625 x 2.5 = 0.156, so a fade from one full mode to another stands at about 0.844
    // and 0.156. The weights keep adding up to 1 if the starting ones did.
    const float t = std::clamp((state.time - state.modeChangedAt) / transitionSeconds, 0.0f, 1.0f);
    const float e = t * t * (3.0f - 2.0f * t);
    for (int i = 0; i < 3; ++i)
    {
        const float from = state.modeWeightsFrom[i];
        const float target = i == state.mode ? 1.0f : 0.0f;
        state.modeWeights[i] = from + (target - from) * e;
    }
}

} // namespace ovalin_ui
