// The built module's editor inside a host on a real X server: the host's X window as parent, the host's run
// loop as the only driver, XTest pointer input, and what reaches the server read back from it.
#include <gtest/gtest.h> // before Xlib, whose None would clash with it

#include "tests/editor/RecordingHandler.h"
#include "tests/plugin/ChunkBuilder.h"
#include "tests/plugin/PluginHost.h"
#include "tests/x11/EmbeddingHost.h"
#include "tests/x11/PrivateXServer.h"

#include "render/EditorRenderer.h"
#include "render/Palette.h"
#include "resources/Resources.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace velsa;
using namespace velsa::x11test;
using namespace vst3;
using editortest::Edit;
using editortest::RecordingHandler;
using ovalin_ui::EditorRenderer;
using testhost::Instance;

constexpr int parentX = 100, parentY = 80;
// Where to keep pictures of what the server shows (--picture-dir DIR), for the README; empty: none.
std::string pictureDir;
const ParamID* const ids = Instance::parameterIds;
// Rows of the menu in its base pixels: 0 Light, 1 Dark, 2 English, 3 Chinese, 4..6 the scales, 7 help.
constexpr double rowMiddle[8] = {30, 75, 130, 175, 230, 275, 320, 375};

// The centre of a control of the studio layout, in base coordinates.
juce::Point<float> centreOf(const char* control)
{
    return EditorRenderer::studioBounds(control).getCentre();
}

// What a window on the server shows, as 0xAARRGGBB words (the alpha only for a 32-bit window).
std::vector<std::uint32_t> readBack(Display* x, ::Window window, int& width, int& height, int& depth)
{
    XWindowAttributes a{};
    XGetWindowAttributes(x, window, &a);
    width = a.width;
    height = a.height;
    depth = a.depth;
    std::vector<std::uint32_t> out;
    XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return out;
    out.reserve(static_cast<std::size_t>(a.width) * a.height);
    const std::uint32_t alpha = a.depth == 32 ? 0 : 0xff000000u;
    for (int y = 0; y < a.height; ++y)
        for (int col = 0; col < a.width; ++col)
            out.push_back(static_cast<std::uint32_t>(XGetPixel(image, col, y)) | alpha);
    XDestroyImage(image);
    return out;
}

// Writes an area of the screen as DIR/name.png when pictures are wanted.
void keepPicture(Display* x, const char* name, int left, int top, int width, int height)
{
    if (pictureDir.empty())
        return;
    XImage* image = XGetImage(x, DefaultRootWindow(x), left, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    juce::Image picture(juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int col = 0; col < width; ++col)
            picture.setPixelAt(
                col, y, juce::Colour(static_cast<juce::uint32>(XGetPixel(image, col, y)) | 0xff000000u));
    XDestroyImage(image);
    const juce::File file = juce::File(pictureDir).getChildFile(juce::String(name) + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    juce::PNGImageFormat().writeImageToStream(picture, out);
}

// Rows of `shown` that differ from the image, the image's pixels passed through `expected`.
template <typename Expected>
int differingRows(const std::vector<std::uint32_t>& shown, const juce::Image& image, Expected expected)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    int rows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto* line = reinterpret_cast<const std::uint32_t*>(data.getLinePointer(y));
        for (int col = 0; col < image.getWidth(); ++col)
            if (shown[static_cast<std::size_t>(y) * image.getWidth() + col] != expected(line[col]))
            {
                ++rows;
                break;
            }
    }
    return rows;
}

// A premultiplied pixel over an opaque background, rounded to nearest.
std::uint32_t over(std::uint32_t p, std::uint32_t background)
{
    const std::uint32_t a = p >> 24;
    std::uint32_t out = 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const double s = (p >> shift) & 0xff, b = (background >> shift) & 0xff;
        out |= static_cast<std::uint32_t>(std::min(255.0, std::floor(s + b * (255 - a) / 255.0 + 0.5)))
               << shift;
    }
    return out;
}

class EmbeddedEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        root = DefaultRootWindow(x);
        // As hosts have it when they attach: a window of 1 x 1, not yet mapped.
        parent = XCreateSimpleWindow(x, root, parentX, parentY, 1, 1, 0, 0, 0);
        XSync(x, False);
        frame = std::make_unique<Frame>(x, parent, &loop);
        pointer.x = x;
        pointer.moveTo(1900, 1070);
        ASSERT_NE(plugin.controller, nullptr);
        plugin.controller->setComponentHandler(&handler);
        view = plugin.controller->createView("editor");
        ASSERT_NE(view, nullptr);
        rootWindowsBefore = childrenOf(x, root).size();
    }

    void TearDown() override
    {
        if (view != nullptr)
        {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        plugin.controller->setComponentHandler(nullptr);
        if (x != nullptr)
        {
            XDestroyWindow(x, parent);
            XCloseDisplay(x);
        }
    }

    /** setFrame, attached, then the host sizes and maps its window, as hosts do after attaching. */
    void attach()
    {
        ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        ViewRect size{};
        view->getSize(&size);
        XResizeWindow(x, parent, static_cast<unsigned>(size.right), static_cast<unsigned>(size.bottom));
        XMapWindow(x, parent);
        XSync(x, False);
        loop.run(250);
    }

    ::Window editorWindow() const
    {
        const auto children = childrenOf(x, parent);
        return children.size() == 1 ? children.front() : 0;
    }

    float scale() const
    {
        ViewRect size{};
        view->getSize(&size);
        return std::min(size.bottom / 600.0f, size.right / 1068.0f);
    }

    /** Root coordinates of a point in the editor's base coordinates. */
    void moveTo(double baseX, double baseY) const
    {
        pointer.moveTo(parentX + static_cast<int>(std::floor(baseX * scale())),
                       parentY + static_cast<int>(std::floor(baseY * scale())));
    }

    void clickAt(double baseX, double baseY)
    {
        moveTo(baseX, baseY);
        pointer.click();
        loop.run(30);
    }

    /** The popups our module shows on the root: override-redirect windows that were not there before. */
    std::vector<::Window> popups() const
    {
        std::vector<::Window> out;
        for (const ::Window w : childrenOf(x, root))
        {
            XWindowAttributes a{};
            if (w != parent && XGetWindowAttributes(x, w, &a) != 0 && a.override_redirect &&
                a.map_state == IsViewable)
                out.push_back(w);
        }
        return out;
    }

    ::Window openMenu()
    {
        loop.run(600); // so that this click is not the second of a double click
        clickAt(999, 72);
        loop.run(30);
        const auto shown = popups();
        return shown.size() == 1 ? shown.front() : 0;
    }

    std::vector<Edit> editsOf(ParamID id) const
    {
        std::vector<Edit> out;
        for (const Edit& e : handler.edits)
            if (e.id == id)
                out.push_back(e);
        return out;
    }

    Display* x = nullptr;
    ::Window root = 0, parent = 0;
    RunLoop loop;
    std::unique_ptr<Frame> frame;
    Pointer pointer{nullptr};
    testhost::Module module;
    Instance plugin{module};
    RecordingHandler handler;
    IPlugView* view = nullptr;
    std::size_t rootWindowsBefore = 0;
};

TEST_F(EmbeddedEditor, AnswersForX11AndDrivesItselfFromTheHostsRunLoop)
{
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    attach();
    const ::Window editor = editorWindow();
    ASSERT_NE(editor, 0u);
    XWindowAttributes a{};
    XGetWindowAttributes(x, editor, &a);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 1068);
    EXPECT_EQ(a.height, 600);
    EXPECT_EQ(a.map_state, IsViewable);
    // One timer at the frame rate and one handler for the connection, which is the module's own.
    ASSERT_EQ(loop.timers.size(), 1u);
    EXPECT_EQ(loop.timers.front().ms, 16u);
    ASSERT_EQ(loop.descriptors.size(), 1u);
    EXPECT_NE(loop.descriptors.front().fd, ConnectionNumber(x));
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID),
              kInvalidArgument);
}

// The frame on the server is the renderer's frame for the state the editor shows, pixel for pixel.
class PaintedFrame : public EmbeddedEditor, public testing::WithParamInterface<float>
{
};

TEST_P(PaintedFrame, ReadBackFromTheServerEqualsTheRenderersImage)
{
    void* obj = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid.bytes, &obj), kResultOk);
    auto* scaling = static_cast<IPlugViewContentScaleSupport*>(obj);
    EXPECT_EQ(scaling->setContentScaleFactor(GetParam()), kResultOk);
    scaling->release();
    const double stored[7] = {0.337, 0.0, 0.25, 0.5, 0.5, 0.0, 0.5};
    for (int i = 0; i < 7; ++i)
        plugin.controller->setParamNormalized(ids[i], stored[i]);
    attach();
    loop.run(200);

    ovalin_ui::EditorState expected;
    expected.dark = expected.chinese = true; // the plug-in's first preferences
    // Noise Reduction shows its whole percent, 34; the others lie on their grids already.
    const double values[7] = {0.34, 0.0, 0.25, 0.5, 0.5, 0.0, 0.5};
    std::copy(std::begin(values), std::end(values), expected.values);
    ovalin_ui::EditorRenderer::setMode(expected, 1, true);
    EditorRenderer renderer(velsa::resource);
    const int width = std::lround(1068 * scale()), height = std::lround(600 * scale());
    const juce::Image image = renderer.render(expected, width, height);

    int shownWidth = 0, shownHeight = 0, depth = 0;
    const auto shown = readBack(x, editorWindow(), shownWidth, shownHeight, depth);
    ASSERT_EQ(shownWidth, image.getWidth());
    ASSERT_EQ(shownHeight, image.getHeight());
    EXPECT_EQ(differingRows(shown, image, [](std::uint32_t p) { return p | 0xff000000u; }), 0)
        << "rows differing from the renderer's frame";
}

// 1.6 is nearest to 1.5; 0.9 to 1.0.
INSTANTIATE_TEST_SUITE_P(HostScales, PaintedFrame, testing::Values(0.9f, 1.6f));

TEST_F(EmbeddedEditor, PointerGesturesGiveTheEditsOfTheirControls)
{
    plugin.controller->setParamNormalized(ids[0], 0.3);
    plugin.controller->setParamNormalized(ids[3], 0.5);
    attach();
    // A drag 50 pixels right and 30 up sweeps 80 of the 200 pixels of the whole range.
    const auto knob = centreOf("mainKnob");
    moveTo(knob.x, knob.y);
    pointer.press();
    loop.run(20);
    for (int step = 1; step <= 5; ++step)
    {
        moveTo(knob.x + 10 * step, knob.y - 6 * step);
        loop.run(10);
    }
    pointer.release();
    loop.run(30);
    auto edits = editsOf(ids[0]);
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front().kind, 'b');
    EXPECT_EQ(edits.back().kind, 'e');
    EXPECT_NEAR(edits[edits.size() - 2].value, 0.7, 1e-12);
    EXPECT_NEAR(plugin.parameter(0), 0.7, 1e-12);

    // A double click puts Noise Reduction back to 0.
    loop.run(600);
    handler.edits.clear();
    moveTo(knob.x, knob.y);
    pointer.click();
    pointer.click();
    loop.run(40);
    edits = editsOf(ids[0]);
    ASSERT_EQ(edits.size(), 5u); // the first press begins and ends a drag, the second resets
    EXPECT_EQ(edits[3].kind, 'p');
    EXPECT_EQ(edits[3].value, 0.0);
    EXPECT_EQ(plugin.parameter(0), 0.0);

    // One wheel notch over the SFE Range knob raises it by 0.01; the notch back lowers it again.
    handler.edits.clear();
    const auto range = centreOf("rightKnob");
    moveTo(range.x, range.y);
    pointer.click(4);
    loop.run(30);
    EXPECT_NEAR(plugin.parameter(3), 0.51, 1e-12);
    pointer.click(5);
    loop.run(30);
    EXPECT_NEAR(plugin.parameter(3), 0.5, 1e-12);
    EXPECT_EQ(editsOf(ids[3]).size(), 6u);
}

TEST_F(EmbeddedEditor, HostsThatNeverReportTheConnectionStillGetInputThroughTheTimer)
{
    loop.reportDescriptors = false;
    plugin.controller->setParamNormalized(ids[0], 0.5);
    attach();
    clickAt(centreOf("plus").x, centreOf("plus").y);
    EXPECT_NEAR(plugin.parameter(0), 0.51, 1e-12);
}

// The menu over the theme's background where nothing composites, or through a 32-bit visual where something
// does; a scale row asks the host for the new size, and the window changes when the host says onSize.
struct MenuCase
{
    bool compositing;
    Frame::Resizing resizing;
    const char* name;
};

class SettingsMenu : public EmbeddedEditor, public testing::WithParamInterface<MenuCase>
{
};

TEST_P(SettingsMenu, OpensBesideTheButtonAndResizesTheEditorThroughTheHost)
{
    const MenuCase c = GetParam();
    frame->resizing = c.resizing;
    // A compositing manager announces itself by owning this selection.
    ::Window manager = 0;
    if (c.compositing)
    {
        manager = XCreateSimpleWindow(x, root, 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(x, XInternAtom(x, "_NET_WM_CM_S0", False), manager, CurrentTime);
        XSync(x, False);
    }
    attach();
    const ::Window editor = editorWindow();
    const ::Window menu = openMenu();
    ASSERT_NE(menu, 0u);
    loop.run(600); // the opening animation is over
    if (!c.compositing && c.resizing == Frame::Resizing::alwaysFromInside)
    {
        XWindowAttributes placed{};
        XGetWindowAttributes(x, menu, &placed);
        keepPicture(x, "x11-editor-menu", parentX, parentY, placed.x + placed.width - parentX, 600);
    }

    ovalin_ui::MenuState m;
    m.dark = m.chinese = m.helpTooltips = true;
    m.scale = 1.0f;
    m.time = 1.0f;
    const auto layout = EditorRenderer::menuLayout(m);
    EditorRenderer renderer(velsa::resource);
    const juce::Image image = renderer.renderMenu(m, 1.0f, &layout).convertedToFormat(juce::Image::ARGB);
    XWindowAttributes a{};
    XGetWindowAttributes(x, menu, &a);
    // Right of the button's right edge (1019) plus 6, level with its top (52).
    EXPECT_EQ(a.x, parentX + 1019 + 6);
    EXPECT_EQ(a.y, parentY + 52);
    EXPECT_EQ(a.width, image.getWidth());
    EXPECT_EQ(a.height, image.getHeight());
    int width = 0, height = 0, depth = 0;
    const auto shown = readBack(x, menu, width, height, depth);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(image.getWidth()) * image.getHeight());
    if (c.compositing)
    {
        EXPECT_EQ(depth, 32);
        EXPECT_EQ(differingRows(shown, image, [](std::uint32_t p) { return p; }), 0);
    }
    else
    {
        EXPECT_EQ(depth, 24);
        const std::uint32_t background = ovalin_ui::palette(true).backgroundColour.getARGB();
        EXPECT_EQ(differingRows(shown, image, [&](std::uint32_t p) { return over(p, background); }), 0);
    }

    // "125%": the host is asked for 1335 x 750 and the same window takes that size.
    pointer.moveTo(a.x + 100, a.y + static_cast<int>(rowMiddle[5]));
    loop.run(30);
    pointer.click();
    loop.run(60);
    EXPECT_TRUE(popups().empty());
    ASSERT_EQ(frame->requests.size(), 1u);
    EXPECT_EQ(frame->requests.front().right, 1335);
    EXPECT_EQ(frame->requests.front().bottom, 750);
    EXPECT_EQ(editorWindow(), editor);
    XGetWindowAttributes(x, editor, &a);
    EXPECT_EQ(a.width, 1335);
    EXPECT_EQ(a.height, 750);
    ViewRect size{};
    view->getSize(&size);
    EXPECT_EQ(size.right, 1335);
    if (manager != 0)
        XDestroyWindow(x, manager);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, SettingsMenu,
    testing::Values(MenuCase{false, Frame::Resizing::alwaysFromInside, "OpaqueResizedFromInside"},
                    MenuCase{false, Frame::Resizing::onlyWhenChanged, "OpaqueResizedOnChange"},
                    MenuCase{true, Frame::Resizing::alwaysFromInside, "Composited"}),
    [](const testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

TEST_F(EmbeddedEditor, AHostThatRefusesTheSizeKeepsTheWindowAsItWas)
{
    frame->resizing = Frame::Resizing::refusing;
    attach();
    const ::Window menu = openMenu();
    ASSERT_NE(menu, 0u);
    XWindowAttributes a{};
    XGetWindowAttributes(x, menu, &a);
    pointer.moveTo(a.x + 100, a.y + static_cast<int>(rowMiddle[6]));
    pointer.click();
    loop.run(60);
    EXPECT_EQ(frame->requests.size(), 1u);
    XGetWindowAttributes(x, editorWindow(), &a);
    EXPECT_EQ(a.width, 1068);
    ViewRect constrained{0, 0, 0, 0};
    view->checkSizeConstraint(&constrained);
    EXPECT_EQ(constrained.right, 1068);
}

TEST_F(EmbeddedEditor, AClickBesideTheMenuClosesIt)
{
    attach();
    ASSERT_NE(openMenu(), 0u);
    clickAt(300, 400);
    EXPECT_TRUE(popups().empty());
    EXPECT_TRUE(handler.edits.empty());
}

// The settings flags of the state chunk the plug-in writes now: bit 0 dark, 1 Chinese, 2 help tooltips.
std::uint32_t settingsFlags(Instance& plugin)
{
    testhost::MemoryStream stream;
    plugin.component->getState(&stream);
    std::uint32_t flags = 0;
    std::memcpy(&flags, stream.bytes().data() + 56, 4);
    return flags;
}

TEST_F(EmbeddedEditor, TheOpenMenuTakesTheKeys)
{
    attach();
    ASSERT_NE(openMenu(), 0u);
    // Up starts at "Help tooltips", the last row that can be chosen.
    pointer.type(XK_Up);
    pointer.type(XK_Return);
    loop.run(40);
    EXPECT_TRUE(popups().empty());
    EXPECT_EQ(settingsFlags(plugin), 0b011u);
    ASSERT_NE(openMenu(), 0u);
    pointer.type(XK_Escape);
    loop.run(40);
    EXPECT_TRUE(popups().empty());
    EXPECT_EQ(settingsFlags(plugin), 0b011u);
}

TEST_F(EmbeddedEditor, TheHelpTooltipLetsThePointerThroughAndGoesWithTheFocus)
{
    attach();
    const auto knob = centreOf("mainKnob");
    moveTo(knob.x, knob.y);
    loop.run(1400);
    const auto shown = popups();
    ASSERT_EQ(shown.size(), 1u);
    // Its input region is empty: the pointer over it is over the editor below.
    int rectangles = -1, ordering = 0;
    XRectangle* input = XShapeGetRectangles(x, shown.front(), ShapeInput, &rectangles, &ordering);
    XFree(input);
    EXPECT_EQ(rectangles, 0);

    // The editor gets the keyboard focus and loses it again: the tooltip closes.
    const ::Window editor = editorWindow();
    XSetInputFocus(x, editor, RevertToParent, CurrentTime);
    XSync(x, False);
    loop.run(40);
    EXPECT_EQ(popups().size(), 1u);
    XSetInputFocus(x, root, RevertToParent, CurrentTime);
    XSync(x, False);
    loop.run(40);
    EXPECT_TRUE(popups().empty());
}

TEST_F(EmbeddedEditor, HiddenItPaintsNothingAndTicksTenTimesASecond)
{
    PutImageCounter puts;
    ASSERT_TRUE(puts.recording());
    loop.idle = [](void* counter) { static_cast<PutImageCounter*>(counter)->poll(); };
    loop.idleContext = &puts;
    attach();
    int before = puts.count();
    loop.run(500);
    EXPECT_GE(puts.count() - before, 20); // about 30 frames

    XUnmapWindow(x, parent);
    XSync(x, False);
    loop.run(250);
    ASSERT_EQ(loop.timers.size(), 1u);
    EXPECT_EQ(loop.timers.front().ms, 100u);
    before = puts.count();
    loop.run(600);
    EXPECT_EQ(puts.count(), before);

    // Shown again: painting resumes, at the frame rate again.
    XMapWindow(x, parent);
    XSync(x, False);
    loop.run(400);
    EXPECT_GT(puts.count(), before);
    ASSERT_EQ(loop.timers.size(), 1u);
    EXPECT_EQ(loop.timers.front().ms, 16u);

    // Fully covered by another window counts as hidden too.
    const ::Window cover = XCreateSimpleWindow(x, root, 0, 0, 1920, 1080, 0, 0, 0);
    XMapRaised(x, cover);
    XSync(x, False);
    loop.run(250);
    before = puts.count();
    loop.run(400);
    EXPECT_EQ(puts.count(), before);
    XDestroyWindow(x, cover);
}

// An embedder that behaves like GTK's socket: it adopts each window created in its socket, maps it only while
// the window's _XEMBED_INFO flags say mapped (following changes of the property), and tells it that it is
// embedded, active and focused.
struct SocketEmbedder
{
    static constexpr long embeddedNotify = 0, windowActivate = 1, focusIn = 4, modalityOn = 10;

    Display* x;
    ::Window socket;
    Atom xembed = XInternAtom(x, "_XEMBED", False);
    Atom xembedInfo = XInternAtom(x, "_XEMBED_INFO", False);
    ::Window client = 0;
    int adopted = 0;

    /** Flags of the client's _XEMBED_INFO, or -1 when it has none of the right form; `version` its first
     * word. */
    long flags(::Window w, long* version = nullptr) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long out = -1;
        if (XGetWindowProperty(x, w, xembedInfo, 0, 2, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            type == xembedInfo && format == 32 && count == 2)
        {
            const auto* words = reinterpret_cast<const long*>(data);
            if (version != nullptr)
                *version = words[0];
            out = words[1];
        }
        if (data != nullptr)
            XFree(data);
        return out;
    }

    void send(long message, long detail = 0)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = client;
        e.xclient.message_type = xembed;
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = message;
        e.xclient.data.l[2] = detail;
        e.xclient.data.l[3] = static_cast<long>(socket);
        e.xclient.data.l[4] = 0; // protocol version
        XSendEvent(x, client, False, NoEventMask, &e);
    }

    void follow()
    {
        if (const long f = flags(client); f >= 0 && (f & 1) != 0)
            XMapWindow(x, client);
        else
            XUnmapWindow(x, client);
    }

    void poll()
    {
        while (XPending(x) > 0)
        {
            XEvent e;
            XNextEvent(x, &e);
            if (e.type == CreateNotify && e.xcreatewindow.parent == socket)
            {
                client = e.xcreatewindow.window;
                ++adopted;
                XSelectInput(x, client, PropertyChangeMask | StructureNotifyMask);
                follow();
                send(embeddedNotify);
                send(windowActivate);
                send(focusIn, 1);
                send(modalityOn);
            }
            else if (e.type == PropertyNotify && e.xproperty.window == client &&
                     e.xproperty.atom == xembedInfo)
                follow();
        }
        XFlush(x);
    }
};

TEST_F(EmbeddedEditor, CarriesXEmbedInformationAndShowsInAnEmbedderThatMapsByIt)
{
    SocketEmbedder embedder{x, parent};
    XSelectInput(x, parent, SubstructureNotifyMask);
    XSync(x, False);
    PutImageCounter puts;
    ASSERT_TRUE(puts.recording());
    struct Watch
    {
        SocketEmbedder* embedder;
        PutImageCounter* puts;
    } watch{&embedder, &puts};
    loop.idle = [](void* context)
    {
        auto* w = static_cast<Watch*>(context);
        w->embedder->poll();
        w->puts->poll();
    };
    loop.idleContext = &watch;

    // attached creates the child, and the information is there before the host has seen a single event.
    ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    const ::Window editor = editorWindow();
    ASSERT_NE(editor, 0u);
    long version = -1;
    EXPECT_EQ(embedder.flags(editor, &version), 1); // XEMBED_MAPPED
    EXPECT_EQ(version, 0);

    ViewRect size{};
    view->getSize(&size);
    XResizeWindow(x, parent, static_cast<unsigned>(size.right), static_cast<unsigned>(size.bottom));
    XMapWindow(x, parent);
    XSync(x, False);
    loop.run(300);
    EXPECT_EQ(embedder.adopted, 1);
    EXPECT_EQ(embedder.client, editor);
    XWindowAttributes a{};
    XGetWindowAttributes(x, editor, &a);
    EXPECT_EQ(a.map_state, IsViewable);
    const int before = puts.count();
    loop.run(300);
    EXPECT_GE(puts.count() - before, 10); // painting at the frame rate, the embedder's messages taken
    EXPECT_EQ(embedder.flags(editor), 1);
}

TEST(HostAtExit, ThatTakesTheEditorAwayFromItsStaticDestructorsEndsCleanly)
{
    // The host's session ends after the module's static objects; under the sanitizers any touch of them
    // would be reported on stderr.
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(errors[1], 2);
        close(errors[0]);
        execl(VELSA_EXITING_HOST, VELSA_EXITING_HOST, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(errors[1]);
    std::string printed;
    char buffer[512];
    for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(n));
    close(errors[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(printed, "");
}

TEST_F(EmbeddedEditor, RemovedLeavesNoWindowTimerOrHandlerBehindAndItAttachesAgain)
{
    attach();
    ASSERT_NE(openMenu(), 0u); // a popup open as well
    const int connection = loop.descriptors.front().fd;
    EXPECT_EQ(view->removed(), kResultOk);
    XSync(x, False);
    EXPECT_TRUE(childrenOf(x, parent).empty());
    EXPECT_EQ(childrenOf(x, root).size(), rootWindowsBefore);
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_TRUE(loop.descriptors.empty());
    EXPECT_EQ(loop.references, 1u);
    errno = 0;
    EXPECT_EQ(fcntl(connection, F_GETFD), -1); // the module's connection is closed
    EXPECT_EQ(errno, EBADF);

    EXPECT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    loop.run(100);
    EXPECT_NE(editorWindow(), 0u);
    EXPECT_EQ(loop.timers.size(), 1u);
}

TEST_F(EmbeddedEditor, WithoutARunLoopOrAHostWindowItDoesNotAttach)
{
    Frame bare(x, parent, nullptr);
    view->setFrame(&bare);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_TRUE(childrenOf(x, parent).empty());
    view->setFrame(frame.get());
    const ::Window gone = XCreateSimpleWindow(x, root, 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(x, gone);
    XSync(x, False);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(gone), kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kInvalidArgument);
    view->setFrame(nullptr);
}

TEST_F(EmbeddedEditor, SurvivesTheHostDestroyingItsWindowFirst)
{
    attach();
    XDestroyWindow(x, parent);
    XSync(x, False);
    loop.run(200);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(loop.timers.empty());
    parent = XCreateSimpleWindow(x, root, parentX, parentY, 1, 1, 0, 0, 0); // for TearDown
}

TEST_F(EmbeddedEditor, TheHostsUiScaleChoosesTheNearestOfTheThreeScales)
{
    void* obj = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid.bytes, &obj), kResultOk);
    auto* scaling = static_cast<IPlugViewContentScaleSupport*>(obj);
    const struct
    {
        float factor;
        int width;
    } cases[] = {{2.0f, 1602}, {1.3f, 1335}, {1.1f, 1068}, {1.2f, 1335}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(scaling->setContentScaleFactor(c.factor), kResultOk);
        ViewRect size{};
        view->getSize(&size);
        EXPECT_EQ(size.right, c.width) << c.factor;
    }
    EXPECT_EQ(scaling->setContentScaleFactor(std::nanf("")), kInvalidArgument);
    EXPECT_EQ(scaling->setContentScaleFactor(0.0f), kInvalidArgument);
    scaling->release();
    attach();
    XWindowAttributes a{};
    XGetWindowAttributes(x, editorWindow(), &a);
    EXPECT_EQ(a.width, 1335);
    EXPECT_EQ(a.height, 750);
}

// A chunk saved with an open relearn request: the first processed block relearns and flags the change.
void relearnOnce(Instance& plugin)
{
    const double values[6] = {0, 0, 0, 1, 1, 0};
    testhost::ChunkBuilder tail;
    tail.u32(1).u32(60);
    testhost::MemoryStream stream(testhost::ChunkBuilder::header(5, values)
                                      .u32(7)
                                      .f32(1.0f)
                                      .text("DST1")
                                      .u32(0)
                                      .u64(testhost::fnv1a(tail.bytes))
                                      .u32(1)
                                      .u32(60)
                                      .bytes);
    plugin.stop();
    ASSERT_EQ(plugin.component->setState(&stream), kResultOk);
    ASSERT_EQ(plugin.start(48000, 256), kResultOk);
    testhost::Block block(2, 256);
    ASSERT_EQ(plugin.processor->process(block.data), kResultOk);
}

TEST_F(EmbeddedEditor, LearnedStateChangesReachTheHostOnItsRunLoopOrAtItsNextCall)
{
    // With the editor open, the module's 100 ms notification runs on the host's run loop.
    attach();
    relearnOnce(plugin);
    EXPECT_EQ(handler.dirtyCalls, 0);
    loop.run(150);
    EXPECT_EQ(handler.dirtyCalls, 1);
    view->removed();

    // Without it nothing ticks: the next call the host makes tells it.
    relearnOnce(plugin);
    loop.run(150);
    EXPECT_EQ(handler.dirtyCalls, 1);
    plugin.controller->getParamNormalized(ids[0]);
    EXPECT_EQ(handler.dirtyCalls, 2);
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--picture-dir") == 0)
            pictureDir = argv[i + 1];
    testing::AddGlobalTestEnvironment(new velsa::x11test::XServerEnvironment);
    return RUN_ALL_TESTS();
}
