// The editor view as the host sees it: its interface, its windows and what it paints.
#include "tests/editor/EditorFixture.h"

#include "render/EditorRenderer.h"
#include "resources/Resources.h"

namespace
{

using namespace velsa;
using namespace velsa::editortest;
using namespace vst3;

// One view goes through a whole life here: queries and sizes before any window exists, then
// attaching, resizing, detaching, attaching again and the last release. Later steps rely on the
// state that earlier ones left.
TEST(EditorView, AnswersTheHostInterfaceAsTheViewContractSays)
{
    FakeHost fake;
    // The scale has to be stored before the view is created. It gives the sizes expected until the
    // resize further down: 1068 * 1.25 = 1335 wide and 600 * 1.25 = 750 high.
    fake.shared->uiScale.store(1.25f);
    EditorView* view = createEditorView(fake, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(fake.references, 1);

    // Starts as a non-null pointer, so the null check after the failed query proves that the view
    // cleared it.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(view->queryInterface(IPlugView::iid.bytes, nullptr), kInvalidArgument);
    EXPECT_EQ(view->queryInterface(IPlugFrame::iid.bytes, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // A successful query adds a reference. The release after it gives that one back and leaves 1,
    // the creator's own.
    ASSERT_EQ(view->queryInterface(FUnknown::iid.bytes, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IPlugView*>(view));
    EXPECT_EQ(view->release(), 1u);

#if defined(_WIN32)
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultFalse);
#else
    // Linux hosts embed into X11 windows; the headless layer's windows still come as "HWND".
    EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultFalse);
#endif
    EXPECT_EQ(view->isPlatformTypeSupported("NSView"), kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kResultFalse);
    EXPECT_EQ(view->canResize(), kResultFalse);
    EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
    EXPECT_EQ(view->onKeyUp(u'a', 0, 0), kResultFalse);
    EXPECT_EQ(view->onFocus(1), kResultOk);

    ViewRect size{};
    EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.right, 1335);
    EXPECT_EQ(size.bottom, 750);
    // The view keeps the left and top it is given and derives the far edges from its size: 10 +
    // 1335 = 1345 and 20 + 750 = 770. The zeros passed as right and bottom play no part.
    ViewRect constrained{10, 20, 0, 0};
    EXPECT_EQ(view->checkSizeConstraint(&constrained), kResultOk);
    EXPECT_EQ(constrained.left, 10);
    EXPECT_EQ(constrained.top, 20);
    EXPECT_EQ(constrained.right, 1345);
    EXPECT_EQ(constrained.bottom, 770);
    EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
    // A rectangle without width is refused and must not disturb the stored size, which is why
    // getSize is asked again after both refusals.
    ViewRect zeroWidth{0, 0, 0, 600};
    EXPECT_EQ(view->onSize(&zeroWidth), kInvalidArgument);
    EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
    view->getSize(&size);
    EXPECT_EQ(size.right, 1335);

    HWND host = win32::createHostWindow(0, 0, 1335, 750);
    // None of the refused calls may leave a child window behind. The window search after them
    // checks this before the first attach that succeeds.
    EXPECT_EQ(view->attached(nullptr, "HWND"), kInvalidArgument);
    EXPECT_EQ(view->attached(host, nullptr), kInvalidArgument);
    EXPECT_EQ(view->attached(host, "NSView"), kInvalidArgument);
#if defined(_WIN32)
    EXPECT_EQ(view->attached(host, "X11EmbedWindowID"), kInvalidArgument);
#else
    EXPECT_EQ(view->attached(host, "X11EmbedWindowID"), kResultFalse); // no frame, so no run loop
#endif
    EXPECT_EQ(FindWindowExW(host, nullptr, L"OvalinProfessionalEditor", nullptr), nullptr);
    EXPECT_EQ(view->attached(host, "HWND"), kResultOk);
    // A view that is already attached refuses a second parent, even the same one, until it has
    // been removed.
    EXPECT_EQ(view->attached(host, "HWND"), kInvalidArgument);
    const HWND window = FindWindowExW(host, nullptr, L"OvalinProfessionalEditor", nullptr);
    ASSERT_NE(window, nullptr);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 1335);
    EXPECT_EQ(client.bottom, 750);

    // onSize resizes the child window; removed takes it away, and the view can be attached again.
    ViewRect larger{0, 0, 1602, 900};
    EXPECT_EQ(view->onSize(&larger), kResultOk);
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 1602);
    // Counted just before the removal, so a difference of exactly 1 shows that the child window
    // went and that nothing else was closed or left over.
    const int windows = win32::windowCount();
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(win32::windowCount(), windows - 1);
    EXPECT_EQ(view->attached(host, "HWND"), kResultOk);
    EXPECT_EQ(view->removed(), kResultOk);

    // The frame counts its own reference plus the view's, hence 2. The view is released without
    // setFrame(nullptr) first, so its last release has to return the frame's reference by itself.
    Frame frame;
    EXPECT_EQ(view->setFrame(&frame), kResultOk);
    EXPECT_EQ(frame.references, 2u);
    EXPECT_EQ(view->release(), 0u);
    EXPECT_EQ(frame.references, 1u);
    EXPECT_EQ(fake.references, 0);
    // The host is told which editor closed. By now the view is gone, so its address is compared
    // and must not be followed.
    EXPECT_EQ(fake.closed, view);
    DestroyWindow(host);
}

TEST(EditorView, ReadsAnOldStoredFullScaleAsOneHundredPercent)
{
    FakeHost fake;
    // Taken literally, this scale would give a view of about 993 x 558 pixels. The size must come
    // out as that of scale 1 instead.
    fake.shared->uiScale.store(0.93015873f);
    IPlugView* view = createEditorView(fake, nullptr);
    ViewRect size{};
    view->getSize(&size);
    EXPECT_EQ(size.right, 1068);
    EXPECT_EQ(size.bottom, 600);
    view->release();
}

TEST(EditorView, ThePluginHandsOutOneEditorThatKeepsItAlive)
{
    LinkedInstance plugin;
    EXPECT_EQ(plugin.controller->createView("other"), nullptr);
    EXPECT_EQ(plugin.controller->createView(nullptr), nullptr);
    // The linked plug-in already has references of its own, so the test compares against this
    // reading and not against a fixed number.
    const uint32 before = plugin.references();
    IPlugView* first = plugin.controller->createView("editor");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(plugin.references(), before + 1); // the view holds the plug-in
    IPlugView* second = plugin.controller->createView("editor");
    EXPECT_EQ(second, first);
    // Both requests gave the same object, each with a reference of its own, so it takes two
    // releases to close the editor: 2 to 1, then 1 to 0.
    EXPECT_EQ(second->release(), 1u);
    EXPECT_EQ(first->release(), 0u);
    EXPECT_EQ(plugin.references(), before);
    // The closed editor is forgotten: the next request makes a new one.
    IPlugView* next = plugin.controller->createView("editor");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->release(), 0u);
}

// The frame the view paints is the renderer's frame for the state the view shows.
class PaintedFrame : public testing::TestWithParam<float>
{
};

// The shared state is filled in before the editor opens. The same state is then written out by
// hand for the renderer, and the two pictures are compared pixel by pixel.
TEST_P(PaintedFrame, EqualsTheRenderersImageForTheSameState)
{
    const float scale = GetParam();
    FakeHost fake;
    State& s = *fake.shared;
    s.uiScale.store(scale);
    s.darkTheme.store(false);
    s.chineseText.store(false);
    // 0.337 lies between two whole percents on purpose: the picture matches only if the view
    // rounds it to 0.34 before painting.
    const double stored[7] = {0.337, 0.0, 0.25, 0.5, 0.5, 0.0, 0.5};
    for (int i = 0; i < 7; ++i)
        s.parameters[i].store(stored[i]);
    s.learnedModes.store(0b1100); // Sing has learned on both channels
    // Set together with the learned bits to show which one wins: a mode that has learned is
    // expected at full progress, 1.0, and not at this 0.4.
    s.learnProgress[0].store(0.4f);

    OpenEditor editor(createEditorView(fake, nullptr));
    const double opened = win32::clockMs();
    OpenEditor::run(20);
    const win32::Picture shown = editor.picture();
    ASSERT_GT(shown.updates, 0);

    ovalin_ui::EditorState expected;
    expected.dark = false;
    expected.chinese = false;
    // Noise Reduction shows its whole percent, 34; the others lie on their grids already.
    const double values[7] = {0.34, 0.0, 0.25, 0.5, 0.5, 0.0, 0.5};
    std::copy(std::begin(values), std::end(values), expected.values);
    // The picture depends on time, so the renderer gets the time since the editor opened. The
    // clock is read after the picture was taken, so this comes close to the painted moment without
    // matching it exactly.
    expected.time = static_cast<float>((win32::clockMs() - opened) / 1000.0 + 0.8);
    ovalin_ui::EditorRenderer::setMode(expected, 1, true);
    expected.modeLearned = true;
    expected.learnProgress = 1.0f;
    ovalin_ui::EditorRenderer renderer(velsa::resource);
    const juce::Image image = renderer.render(expected, std::lround(1068 * scale), std::lround(600 * scale));

    // The sizes must agree before pixels can be compared. At scale 1.5 both are 1602 x 900.
    ASSERT_EQ(shown.width, image.getWidth());
    ASSERT_EQ(shown.height, image.getHeight());
    EXPECT_LE(differingShare(shown, image), pictureTolerance) << "pixels differing from the renderer's frame";
}

INSTANTIATE_TEST_SUITE_P(Scales, PaintedFrame, testing::Values(1.0f, 1.5f));

} // namespace
