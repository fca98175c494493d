// The editor's software renderer: the frame, the settings menu and the help tooltip, drawn with juce_graphics
// from the editor state.
#pragma once

#include "render/Controls.h"
#include "render/EditorState.h"
#include "render/MenuState.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace ovalin_ui
{

/** The editor's software renderer: turns one EditorState into a full-window image, and
    draws the settings menu and the help tooltip. Owned by the View; every method runs on
    the thread that paints (the host's user-interface thread) and never blocks. */
class EditorRenderer
{
public:
    /** Returns the bytes of an embedded resource by id; an empty vector when it does not exist. */
    using Loader = std::function<std::vector<std::uint8_t>(int)>;

    /** Where the time of one `render` went, in milliseconds (for benchmarks and tuning). */
    struct Timing
    {
        double background = 0.0; ///< rebuilding the background layer (0 when cached)
        double compose = 0.0;    ///< copying the background and drawing the live layers
    };

    /** Takes over `loader` and creates the embedded typeface from resource 8099.
        Throws std::bad_function_call when `loader` is empty. */
    explicit EditorRenderer(Loader loader);

    /** The editor frame at `width` x `height` pixels: the 1068 x 600 picture scaled by
        min(width / 1068, height / 600). The returned image shares the renderer's frame
        storage, which is reused by the next call once the caller has let go of it. */
    juce::Image render(const EditorState& state, int width, int height, Timing* timing = nullptr);

    /** Decoded embedded image `id`, cached for the renderer's lifetime; invalid when the
        resource is missing or undecodable (that result is cached too). */
    juce::Image image(int id);

    /** The embedded UI font; null when its resource is missing or empty. */
    juce::Typeface::Ptr uiTypeface() const { return typeface; }

    /** The rectangle of the control of that name (render/Controls.h) in base coordinates; the empty
        rectangle for an unknown name. */
    static juce::Rectangle<float> studioBounds(const juce::String& name);
    /** The "settings" rectangle. */
    static juce::Rectangle<float> settingsBounds();

    /** Selects mode `index` (clamped into 0..2); cross-fades over 0.18 s of `time` unless
        `immediate`, or snaps when the mode fields were not yet initialised. */
    static void setMode(EditorState& state, int index, bool immediate);
    /** Advances the mode cross-fade to `state.time` (smoothstep over 0.18 s). */
    static void advanceMode(EditorState& state);
    /** Marks the relearn button ("study") as held (press) or released; the View calls them from its input. */
    static void pressStudy(EditorState& state) { state.studyPressed = true; }
    static void releaseStudy(EditorState& state) { state.studyPressed = false; }

    /** Rows of the settings menu with their geometry (base pixels of the menu). */
    static std::vector<MenuRow> menuRows(const MenuState& state);
    /** Rows plus the menu size, measured with the row fonts. */
    static MenuLayout menuLayout(const MenuState& state);
    /** The menu as a premultiplied ARGB image of ceil(width x scale) x ceil(height x scale)
        pixels, transparent outside its rounded box; computes the layout when `layout` is null.
        An empty size gives an invalid image. */
    juce::Image renderMenu(const MenuState& state, float scale, const MenuLayout* layout = nullptr) const;
    /** The menu's rounded box, `width` x `height` base pixels: a vertical gradient and a 1-pixel border. */
    static void drawMenuBackground(juce::Graphics& g, int width, int height, bool dark);
    /** One menu row in a `width` x `height` box at the origin; `time` and `delay` in seconds
        drive its fade-in, `highlight` 0..1 its highlight box. */
    static void drawMenuRow(juce::Graphics& g, int width, int height, const juce::String& text, bool enabled,
                            bool ticked, bool dark, float time, float delay, float highlight);

    /** Help text of help target `index` 0..12; empty for any other index. */
    static juce::String helpText(int index, bool chinese);
    /** The help text laid out at `scale`, wrapped to `maxWidth` pixels. */
    juce::TextLayout helpLayout(const juce::String& text, bool chinese, bool dark, float scale,
                                float maxWidth) const;
    /** Screen rectangle of the help tooltip for a pointer resting at `point`: below right of
        it, flipped to the other side in the far half of `workArea`, kept inside it. */
    juce::Rectangle<int> helpBounds(const juce::String& text, bool chinese, bool dark, float scale,
                                    juce::Point<int> point, juce::Rectangle<int> workArea) const;
    /** The help tooltip as a premultiplied ARGB image of `width` x `height` pixels; invalid when
        either is 0 or less. */
    juce::Image renderHelp(const juce::String& text, bool chinese, bool dark, float scale, int width,
                           int height, int workWidth) const;

private:
    /** Draws the studio frame into `frameImage` at `scale`: rebuilds the background layer when
        the size or the theme changed, copies it, then draws the live layers in order. */
    void renderStudio(const EditorState& state, float scale, Timing* timing);
    juce::Font helpFont(bool chinese, float height) const;

    Loader loader;                     // UI thread
    std::map<int, juce::Image> images; // UI thread; invalid results cached too
    juce::Image frameImage;            // UI thread; reused for the next frame when released
    juce::Image backgroundImage;       // UI thread; static layer for one size and theme
    bool backgroundDark = false;       // UI thread; theme `backgroundImage` was drawn for
    juce::Typeface::Ptr typeface;      // UI thread; embedded font, null when missing
};

} // namespace ovalin_ui
