// Mouse gestures on the editor and the edits, solo changes and relearn requests they make.
#include "tests/editor/EditorFixture.h"

#include <functional>

namespace
{

using namespace velsa;
using namespace velsa::editortest;
using namespace vst3;

// Plays mouse and wheel input into an open editor and checks what comes out: parameter values and
// edits at the host, or solo and relearn fields in the shared state. Tests about edits use a
// linked plug-in with a recording handler; tests about the shared fields mostly use a fake host
// whose state can be read directly. The position in this table is the index the gestures use, and
// index 5, bypass, has the same place in the state's parameters.
constexpr ParamID ids[7] = {0x54B10879, 0x620CB823, 0x443A2819, 0x6EED83EB,
                            0x46B92C7C, 0x62797073, 0x515A4D52};

// Centres of controls in base coordinates, from the studio layout.
constexpr double mainKnob[2] = {684, 345}, maxKnob[2] = {853, 468}, rightKnob[2] = {941, 417};
constexpr double plusButton[2] = {781, 438}, minusButton[2] = {588, 438}, singButton[2] = {285, 538};
constexpr double powerButton[2] = {69, 538}, monitorButton[2] = {934, 530}, belowButton[2] = {994, 313};
constexpr double relearnButton[2] = {106, 224}, spectrumPoint[2] = {300, 400};

// Presses at the point, moves once by the offset and releases there; positive dy is down. With an
// offset that leaves a button, it plays a press that is released elsewhere.
void drag(const OpenEditor& e, const double* from, double dx, double dy)
{
    e.moveTo(from[0], from[1]);
    win32::pressLeft();
    e.moveTo(from[0] + dx, from[1] + dy);
    win32::releaseLeft();
}

// The second press follows at the same point with no OpenEditor::run between, so it counts as a
// double click.
void doubleClick(const OpenEditor& e, const double* at)
{
    e.clickAt(at[0], at[1]);
    win32::pressLeft();
    win32::releaseLeft();
}

struct Gesture
{
    const char* name;
    int index;    ///< parameter the gesture acts on
    double start; ///< its value before
    std::function<void(const OpenEditor&)> act;
    double expected;
    int edits; ///< begin / end pairs the host sees
};

const Gesture gestures[] = {
    {"drag right and up", 0, 0.3, [](const OpenEditor& e) { drag(e, mainKnob, 50, -30); }, 0.7, 1},
    {"drag with Shift", 0, 0.3,
     [](const OpenEditor& e)
     {
         win32::setKeyDown(VK_SHIFT, true);
         drag(e, mainKnob, 50, -30);
         win32::setKeyDown(VK_SHIFT, false);
     },
     0.34, 1},
    {"drag past the end", 3, 0.5, [](const OpenEditor& e) { drag(e, rightKnob, -80, 60); }, 0.0, 1},
    {"limit in sixtieths", 6, 0.5, [](const OpenEditor& e) { drag(e, maxKnob, 7, 0); }, 32.0 / 60.0, 1},
    {"plus near the top", 0, 0.995, [](const OpenEditor& e) { e.clickAt(plusButton[0], plusButton[1]); }, 1.0,
     1},
    {"minus near the bottom", 0, 0.004,
     [](const OpenEditor& e) { e.clickAt(minusButton[0], minusButton[1]); }, 0.0, 1},
    // The first click starts and ends a drag that moves nothing; the second resets.
    {"double click resets the reduction", 0, 0.6, [](const OpenEditor& e) { doubleClick(e, mainKnob); }, 0.0,
     2},
    {"double click removes the limit", 6, 0.25, [](const OpenEditor& e) { doubleClick(e, maxKnob); }, 1.0, 2},
    {"wheel notch over the range", 3, 0.5,
     [](const OpenEditor& e)
     {
         e.moveTo(rightKnob[0], rightKnob[1]);
         win32::wheel(120);
     },
     0.51, 1},
    {"wheel over the mode buttons", 4, 1.0,
     [](const OpenEditor& e)
     {
         e.moveTo(singButton[0], singButton[1]);
         win32::wheel(120);
     },
     1.0, 0},
    {"mode button", 4, 1.0, [](const OpenEditor& e) { e.clickAt(singButton[0], singButton[1]); }, 0.5, 1},
    {"mode button left before the release", 4, 1.0, [](const OpenEditor& e) { drag(e, singButton, 0, -100); },
     1.0, 0},
    {"power switches bypass on", 5, 0.0,
     [](const OpenEditor& e) { e.clickAt(powerButton[0], powerButton[1]); }, 1.0, 1},
};

// Each gesture gets its own plug-in, handler and editor, so the counts start at zero and no value
// carries over from the row before. The start value is set through the controller and must not
// show up as an edit.
TEST(EditorInput, GesturesReachTheHostAsCompleteEdits)
{
    for (const Gesture& g : gestures)
    {
        SCOPED_TRACE(g.name);
        LinkedInstance plugin;
        RecordingHandler handler;
        plugin.controller->setComponentHandler(&handler);
        plugin.controller->setParamNormalized(ids[g.index], g.start);
        OpenEditor editor(plugin.controller->createView("editor"));
        g.act(editor);

        EXPECT_NEAR(plugin.controller->getParamNormalized(ids[g.index]), g.expected, 1e-12);
        EXPECT_EQ(handler.count('b'), g.edits);
        EXPECT_EQ(handler.count('e'), g.edits);
        // Every edit is about the gesture's parameter, each perform lies between its begin and end, and the
        // last value performed is the one stored.
        bool open = false;
        // Begins at the start value so that gestures without a perform, such as the wheel over the
        // mode buttons, still pass the last check.
        double performed = g.start;
        for (const Edit& e : handler.edits)
        {
            EXPECT_EQ(e.id, ids[g.index]);
            // A begin needs the edit closed, a perform or an end needs it open. For b, p, e the
            // flag goes false, true, true, false.
            EXPECT_EQ(open, e.kind != 'b');
            open = e.kind == 'b' || (open && e.kind == 'p');
            if (e.kind == 'p')
                performed = e.value;
        }
        EXPECT_FALSE(open);
        EXPECT_NEAR(performed, g.expected, 1e-12);
        // The handler is destroyed before the plug-in, so the controller must drop its pointer
        // first.
        plugin.controller->setComponentHandler(nullptr);
    }
}

TEST(EditorInput, ADragCutShortStillEndsItsEditOnce)
{
    LinkedInstance plugin;
    RecordingHandler handler;
    plugin.controller->setComponentHandler(&handler);
    {
        OpenEditor editor(plugin.controller->createView("editor"));
        editor.moveTo(mainKnob[0], mainKnob[1]);
        win32::pressLeft();
        editor.moveTo(mainKnob[0] + 20, mainKnob[1]);
        SetCapture(editor.host); // another window takes the mouse
        // Losing the capture ends the edit at once, without waiting for the button to be released.
        EXPECT_EQ(handler.count('e'), 1);
        win32::releaseLeft();
        editor.moveTo(mainKnob[0] + 40, mainKnob[1]);
        EXPECT_EQ(handler.count('b'), 1);
        EXPECT_EQ(handler.count('e'), 1);
        // 20 pixels at 1/200 each; the move to 40 came after the drag had ended and adds nothing.
        EXPECT_NEAR(plugin.controller->getParamNormalized(ids[0]), 0.1, 1e-12);
        // The host window still holds the capture; it is given up so that the next press can reach
        // the editor.
        ReleaseCapture();

        // The host closes the editor in the middle of a drag.
        editor.moveTo(rightKnob[0], rightKnob[1]);
        win32::pressLeft();
        editor.view->removed();
        // The counts run on from the first drag, so this is the second pair: removing the view
        // closes the open edit itself.
        EXPECT_EQ(handler.count('b'), 2);
        EXPECT_EQ(handler.count('e'), 2);
    }
    // The host's own wheel forwarding acts on the knob pressed last.
    plugin.controller->setParamNormalized(ids[3], 0.5);
    OpenEditor editor(plugin.controller->createView("editor"));
    // This click moves nothing; it makes the right knob the one pressed last, which is where
    // onWheel looks.
    editor.clickAt(rightKnob[0], rightKnob[1]);
    EXPECT_EQ(editor.view->onWheel(2.0f), kResultTrue);
    // Two notches of 0.01 each on top of 0.5.
    EXPECT_NEAR(plugin.controller->getParamNormalized(ids[3]), 0.52, 1e-9);
    plugin.controller->setComponentHandler(nullptr);
}

// monitorMode is 0 for no solo, 1 for monitorButton and 2 for belowButton. Clicking the active
// button goes back to 0, clicking the other one switches directly, and turning bypass on clears
// the mode.
TEST(EditorInput, SoloButtonsToggleAndSwitchAndBypassEndsThem)
{
    FakeHost fake;
    State& s = *fake.shared;
    OpenEditor editor(createEditorView(fake, nullptr));
    editor.clickAt(monitorButton[0], monitorButton[1]);
    EXPECT_EQ(s.monitorMode.load(), 1);
    editor.clickAt(monitorButton[0], monitorButton[1]);
    EXPECT_EQ(s.monitorMode.load(), 0);
    editor.clickAt(belowButton[0], belowButton[1]);
    EXPECT_EQ(s.monitorMode.load(), 2);
    editor.clickAt(monitorButton[0], monitorButton[1]); // straight from one solo mode to another
    EXPECT_EQ(s.monitorMode.load(), 1);
    drag(editor, monitorButton, 0, -200); // released elsewhere: nothing
    EXPECT_EQ(s.monitorMode.load(), 1);
    // Solo changes go to the shared state only; the host sees no edit for them.
    EXPECT_TRUE(fake.edits.empty());

    editor.clickAt(powerButton[0], powerButton[1]);
    EXPECT_EQ(s.monitorMode.load(), 0);
    EXPECT_EQ(s.parameters[5].load(), 1.0);
    editor.clickAt(belowButton[0], belowButton[1]); // no solo while bypassed
    EXPECT_EQ(s.monitorMode.load(), 0);
    // No click or abandoned press may leave the editor holding the mouse.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(EditorInput, TheRelearnButtonAsksForRelearningOncePerClick)
{
    FakeHost fake;
    State& s = *fake.shared;
    // Everything starts as learned with full progress, so that the clearing done by the click can
    // be seen.
    s.learnedModes.store(0b111111);
    for (auto& p : s.learnProgress)
        p.store(1.0f);
    OpenEditor editor(createEditorView(fake, nullptr));
    drag(editor, relearnButton, 0, 100); // released elsewhere: nothing
    EXPECT_EQ(s.studyRequests.load(), 0);
    editor.clickAt(relearnButton[0], relearnButton[1]);
    EXPECT_EQ(s.studyRequests.load(), 1);
    EXPECT_EQ(s.learnedModes.load(), 0);
    EXPECT_EQ(s.learnProgress[1].load(), 0.0f);
    EXPECT_EQ(fake.dirtyMarks, 1);
    OpenEditor::run(600); // long enough that the next press does not count as a double click
    doubleClick(editor, relearnButton);
    // One from the single click and two from the double click: on this button the second press
    // counts as a click of its own.
    EXPECT_EQ(s.studyRequests.load(), 3);
    EXPECT_TRUE(fake.edits.empty());
}

TEST(EditorInput, ARelearnTellsTheHostAtOnce)
{
    LinkedInstance plugin;
    RecordingHandler handler;
    plugin.controller->setComponentHandler(&handler);
    OpenEditor editor(plugin.controller->createView("editor"));
    editor.clickAt(relearnButton[0], relearnButton[1]);
    // Checked with no OpenEditor::run after the click, so the call may not depend on a later tick.
    EXPECT_EQ(handler.dirtyCalls, 1);
    // A click on the spectrum does nothing at all.
    editor.clickAt(spectrumPoint[0], spectrumPoint[1]);
    EXPECT_EQ(handler.dirtyCalls, 1);
    EXPECT_TRUE(handler.edits.empty());
    plugin.controller->setComponentHandler(nullptr);
}

} // namespace
