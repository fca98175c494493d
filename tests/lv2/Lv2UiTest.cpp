// The LV2 UI on a private X server, in a parent window of a small test host that calls its idle interface:
// it paints the renderer's frame for the port values, takes the spectrum from the notify port, and sends
// edits with touch, Solo and Relearn back.
// Google Test and the renderer come before Xlib, whose macros (None, Status) would rename their words.
#include <gtest/gtest.h>

#include "render/EditorRenderer.h"
#include "resources/Resources.h"

#include "lv2/Messages.h"
#include "lv2/Ports.h"
#include "tests/lv2/LilvHost.h"
#include "tests/x11/EmbeddingHost.h"
#include "tests/x11/PrivateXServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace velsa::lv2test
{
namespace
{

using ovalin_ui::EditorRenderer;

// One call of the UI's write function. The bytes are copied because the UI's buffer is valid only
// during that call.
struct PortWrite
{
    std::uint32_t port;
    // 0 means a plain float for a control port; otherwise it is a mapped URID such as that of
    // atom:eventTransfer.
    std::uint32_t format;
    std::vector<std::uint8_t> bytes;
};

// Plays the host's part. SetUp loads the library and prepares the features, open() creates the
// view, run() keeps it alive, and the callbacks record what the UI sends in writes, touches and
// sizes. Time passes for the UI only inside run(), so a test has to call it between an action and
// its check.
class UiHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        // Larger than the 1068 by 600 view, so that the whole view lies inside it and can be read
        // back with XGetImage.
        parent = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1200, 700, 0, 0, 0);
        XMapWindow(x, parent);
        // The pointer starts in the middle of the screen, over a button: it waits outside the editor.
        x11test::Pointer{x}.moveTo(1900, 1000);
        XSync(x, False);
        // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a test;
        // RTLD_LOCAL keeps the library's symbols out of later lookups by other libraries.
        library = dlopen(VELSA_LV2_BUNDLE_DIR "/velsa-de-noise-lv2-ui.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry =
            reinterpret_cast<const LV2UI_Descriptor* (*)(std::uint32_t)>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_STREQ(descriptor->URI, lv2::uiUri);
        // A null at index 1 ends the list: the library offers exactly one UI.
        EXPECT_EQ(entry(1), nullptr);
        idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle, nullptr);
        // Lambdas without captures convert to the C function pointers LV2 wants, so the fixture
        // travels in the handle. Returning 0 reports success.
        resize = {this, [](LV2UI_Feature_Handle h, int w, int hh)
                  {
                      static_cast<UiHost*>(h)->sizes.push_back({w, hh});
                      return 0;
                  }};
        touch = {this, [](LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed) {
                     static_cast<UiHost*>(h)->touches.push_back({port, grabbed});
                 }};
        // The window id itself is the feature's data, not a pointer to it.
        parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(parent)};
        mapFeature = {LV2_URID__map, &urids.mapFeature};
        resizeFeature = {LV2_UI__resize, &resize};
        touchFeature = {LV2_UI__touch, &touch};
        // Built from the same map the UI gets, so that both sides use equal numbers for the same
        // URI.
        uris.emplace(urids.mapFeature);
    }

    void open(const char* plugin = lv2::monoUri)
    {
        // The null entry ends the list. The features it points to are members, so their data
        // outlives this call.
        const LV2_Feature* features[] = {&parentFeature, &mapFeature, &resizeFeature, &touchFeature, nullptr};
        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate(
            descriptor, plugin, VELSA_LV2_BUNDLE_DIR "/",
            [](LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t format,
               const void* buffer)
            {
                const auto* b = static_cast<const std::uint8_t*>(buffer);
                static_cast<UiHost*>(c)->writes.push_back({port, format, {b, b + size}});
            },
            this, &widget, features);
        ASSERT_NE(ui, nullptr);
        // An X11 UI returns its window id in the widget pointer.
        child = static_cast<::Window>(reinterpret_cast<std::uintptr_t>(widget));
    }

    void TearDown() override
    {
        // The UI goes before the parent, since destroying the parent would also destroy the UI's
        // window beneath it. The null checks cover a SetUp that stopped early and a test that has
        // already cleaned up.
        if (ui != nullptr)
            descriptor->cleanup(ui);
        if (x != nullptr)
        {
            XDestroyWindow(x, parent);
            XCloseDisplay(x);
        }
    }

    // Calls the idle interface about every 2 ms until at least `ms` have passed. A non-zero result
    // would mean that the UI has closed; the assertion then leaves this helper, not the calling
    // test.
    void run(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
        {
            ASSERT_EQ(idle->idle(ui), 0);
            // Sends the test's own queued requests and waits until the server has handled them,
            // before the UI's next turn.
            XSync(x, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void setPort(int channels, int port, float value)
    {
        // Format 0 says that the buffer holds one float.
        descriptor->port_event(ui, static_cast<std::uint32_t>(lv2::portIndex(channels, port)), sizeof(float),
                               0, &value);
    }

    // A message from the plug-in through the notify port, as the host hands it on.
    template <typename Write> void notify(int channels, Write write)
    {
        // 64-bit words give the 8-byte alignment atoms need; 256 KiB makes 32768 of them.
        std::vector<std::uint64_t> buffer(256 * 1024 / 8);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &urids.mapFeature);
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size() * 8);
        LV2_Atom_Forge_Frame frame;
        // The writer appends its events inside this open sequence; if it returns false, nothing is
        // delivered.
        lv2_atom_forge_sequence_head(&forge, &frame, 0);
        ASSERT_TRUE(write(forge));
        lv2_atom_forge_pop(&forge, &frame);
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(buffer.data());
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
        {
            // Each event goes out alone, as its atom header and body without the time stamp, which
            // is why the size is sizeof(LV2_Atom) plus the body's size.
            descriptor->port_event(ui, static_cast<std::uint32_t>(lv2::portIndex(channels, lv2::notifyPort)),
                                   sizeof(LV2_Atom) + event->body.size, urids.map(LV2_ATOM__eventTransfer),
                                   &event->body);
        }
    }

    // Reads the window back from the server, row by row, so that pixel (col, yy) is at yy * width
    // + col. If no image comes back the result is empty, though width and height are set.
    std::vector<std::uint32_t> shown(int& width, int& height)
    {
        XWindowAttributes a{};
        XGetWindowAttributes(x, child, &a);
        width = a.width;
        height = a.height;
        std::vector<std::uint32_t> out;
        XImage* image = XGetImage(x, child, 0, 0, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return out;
        // The top byte is forced to ff because it carries no colour; the renderer's pixels get the
        // same treatment before they are compared.
        for (int yy = 0; yy < a.height; ++yy)
            for (int col = 0; col < a.width; ++col)
                out.push_back(static_cast<std::uint32_t>(XGetPixel(image, col, yy)) | 0xff000000u);
        XDestroyImage(image);
        return out;
    }

    // Rows of the editor's window that differ from the renderer's frame of `expected`.
    int rowsDifferingFrom(const ovalin_ui::EditorState& expected)
    {
        EditorRenderer renderer(velsa::resource);
        const juce::Image image = renderer.render(expected, 1068, 600);
        int width = 0, height = 0;
        const std::vector<std::uint32_t> pixels = shown(width, height);
        // -1 cannot pass for the 0 the tests expect, so a wrong window size fails as well.
        if (width != image.getWidth() || height != image.getHeight())
            return -1;
        const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
        int rows = 0;
        for (int yy = 0; yy < height; ++yy)
        {
            // The pointer is fetched for each row, as the image's rows may be padded.
            const auto* line = reinterpret_cast<const std::uint32_t*>(data.getLinePointer(yy));
            for (int col = 0; col < width; ++col)
                if (pixels[static_cast<std::size_t>(yy * width + col)] != (line[col] | 0xff000000u))
                {
                    ++rows;
                    // One differing pixel is enough; the row must not count twice.
                    break;
                }
        }
        return rows;
    }

    // Clicks at a point of the editor given in its base pixels.
    void clickAt(double baseX, double baseY)
    {
        int rootX = 0, rootY = 0;
        ::Window ignored = 0;
        // The pointer moves in root coordinates. Base pixels are taken as window pixels, which
        // holds only while the view is at scale 1.
        XTranslateCoordinates(x, child, DefaultRootWindow(x), static_cast<int>(baseX),
                              static_cast<int>(baseY), &rootX, &rootY, &ignored);
        const x11test::Pointer pointer{x};
        pointer.moveTo(rootX, rootY);
        // Lets the UI handle the motion before the button goes down.
        run(30);
        pointer.click();
        run(60);
    }

    // Uses the mono port layout, so it suits tests that open the mono plug-in. The pointers go
    // into `writes` and become invalid when a later write makes it grow: fetch them after the last
    // run().
    std::vector<const PortWrite*> writesTo(int port, std::uint32_t format) const
    {
        std::vector<const PortWrite*> found;
        for (const PortWrite& w : writes)
            if (w.port == static_cast<std::uint32_t>(lv2::portIndex(1, port)) && w.format == format)
                found.push_back(&w);
        return found;
    }

    Display* x = nullptr;
    ::Window parent = 0, child = 0;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Handle ui = nullptr;
    // One map for the UI, the forge and the checks: a URID has meaning only within the map that
    // gave it.
    UridMap urids;
    std::optional<lv2::MessageUris> uris;
    // These structs and the features are members because the UI may use them for as long as it
    // lives.
    LV2UI_Resize resize{};
    LV2UI_Touch touch{};
    LV2_Feature parentFeature{}, mapFeature{}, resizeFeature{}, touchFeature{};
    std::vector<PortWrite> writes;
    // Port index and state: true when an edit begins, false when it ends.
    std::vector<std::pair<std::uint32_t, bool>> touches;
    std::vector<std::pair<int, int>> sizes;
};

TEST_F(UiHost, TheViewOpensInTheParentWindowAtItsSize)
{
    open();
    ASSERT_NE(child, 0u);
    const std::vector<::Window> children = x11test::childrenOf(x, parent);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0], child);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), std::make_pair(1068, 600));
    descriptor->cleanup(ui);
    // Keeps TearDown from cleaning up the same UI a second time.
    ui = nullptr;
    XSync(x, False);
    EXPECT_TRUE(x11test::childrenOf(x, parent).empty());
}

TEST_F(UiHost, ItPaintsTheRenderersFrameForThePortValues)
{
    open();
    // Physical port values whose stored values are those of the expected frame.
    const float ports[7] = {34.0f, 0.0f, -45.0f, -30.0f, 1.0f, 1.0f, 30.0f};
    for (int i = 0; i < 7; ++i)
        setPort(1, i, ports[i]);
    // Time for the view to settle, since the comparison below is exact.
    run(300);
    ovalin_ui::EditorState expected;
    expected.dark = expected.chinese = true;
    // Pairs with `ports` by index: 34 is stored as 0.34, -45 as 0.25 and -30 as 0.5. The scales
    // differ, as the 1 at index 4 becomes 0.5 and the 1 at index 5 becomes 0.0.
    const double values[7] = {0.34, 0.0, 0.25, 0.5, 0.5, 0.0, 0.5};
    std::copy(std::begin(values), std::end(values), expected.values);
    EditorRenderer::setMode(expected, 1, true);
    EXPECT_EQ(rowsDifferingFrom(expected), 0) << "rows differing from the renderer's frame";
}

TEST_F(UiHost, ItOpensAgainInThePreferencesThePluginTells)
{
    open();
    run(100);
    lv2::AudioStatus status;
    status.preferences = {4u, 1.0f}; // light, English, help on
    notify(1, [&](LV2_Atom_Forge& f) { return lv2::writeStatus(f, *uris, status); });
    // The view is opened anew, so the old window id is stale; exactly one child shows that the
    // former window is gone.
    const std::vector<::Window> children = x11test::childrenOf(x, parent);
    ASSERT_EQ(children.size(), 1u);
    child = children[0];
    run(300);
    ovalin_ui::EditorState expected;
    expected.dark = expected.chinese = false;
    // No port value is sent in this test, so these are the values the view has without one.
    const double values[7] = {0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 1.0};
    std::copy(std::begin(values), std::end(values), expected.values);
    EditorRenderer::setMode(expected, 2, true);
    EXPECT_EQ(rowsDifferingFrom(expected), 0) << "rows differing from the renderer's light English frame";
    // What the plug-in told is not sent back as a change.
    EXPECT_TRUE(writesTo(lv2::controlPort, urids.map(LV2_ATOM__eventTransfer)).empty());
}

TEST_F(UiHost, TheSpectrumFromTheNotifyPortIsPainted)
{
    open();
    setPort(1, lv2::noiseReductionPort, 80.0f);
    run(300);
    int width = 0, height = 0;
    // The picture has to hold still for another 200 ms first; otherwise the count at the end could
    // include changes that have nothing to do with the audio.
    const std::vector<std::uint32_t> before = shown(width, height);
    run(200);
    ASSERT_EQ(shown(width, height), before) << "the frame changes without audio";
    auto snapshot = std::make_unique<AudioSnapshot>();
    for (int s = 0; s < snapshotLength; ++s)
    {
        // At 48000 Hz, 0.13 radians a sample is a tone of about 993 Hz. The output has a sixth of
        // the input's amplitude, about 15.6 dB less.
        snapshot->input[0][s] = 0.3f * static_cast<float>(std::sin(0.13 * s));
        snapshot->output[0][s] = 0.05f * static_cast<float>(std::sin(0.13 * s));
    }
    snapshot->sampleRate = 48000.0;
    snapshot->channelCount = 1;
    snapshot->validSamples = snapshotLength;
    snapshot->amount = 80.0f;
    lv2::AudioStatus status;
    // Telling the preferences the view already has keeps a change of theme or language out of the
    // pixel count.
    status.preferences.flags = 3; // the plug-in's first preferences: dark, Chinese
    status.preferences.uiScale = 1.0f;
    status.reductionDb = 12.0f;
    for (int round = 0; round < 10; ++round)
    {
        // Both messages go into one sequence, which notify() then delivers one by one.
        notify(1, [&](LV2_Atom_Forge& f)
               { return lv2::writeSnapshot(f, *uris, *snapshot) && lv2::writeStatus(f, *uris, status); });
        run(40);
    }
    const std::vector<std::uint32_t> after = shown(width, height);
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i)
        changed += after[i] != before[i] ? 1 : 0;
    // The window has 640800 pixels, so this asks for about 0.3 percent of them.
    EXPECT_GT(changed, 2000) << "pixels the spectrum changed";
}

TEST_F(UiHost, AKnobEditIsWrittenToItsPortWithTouch)
{
    open();
    setPort(1, lv2::noiseReductionPort, 30.0f);
    run(200);
    const double knob[2] = {684, 345};
    int rootX = 0, rootY = 0;
    ::Window ignored = 0;
    // Done by hand instead of through clickAt(), as a drag needs press, motion and release apart,
    // each with time for the UI to see it.
    XTranslateCoordinates(x, child, DefaultRootWindow(x), static_cast<int>(knob[0]),
                          static_cast<int>(knob[1]), &rootX, &rootY, &ignored);
    const x11test::Pointer pointer{x};
    pointer.moveTo(rootX, rootY);
    run(30);
    pointer.press();
    run(30);
    // Right and up both raise the value: 50 + 30 = 80 pixels, 0.4 of the range, adds 40 to the 30
    // set above.
    pointer.moveTo(rootX + 50, rootY - 30);
    run(60);
    pointer.release();
    run(60);
    const auto edits = writesTo(lv2::noiseReductionPort, 0);
    ASSERT_FALSE(edits.empty());
    float last = 0.0f;
    // Copied out because a byte buffer may not be read through a float pointer.
    std::memcpy(&last, edits.back()->bytes.data(), sizeof(float));
    // 80 of the 200 pixels of the whole range, from 30.
    EXPECT_EQ(last, 70.0f);
    const std::uint32_t port = static_cast<std::uint32_t>(lv2::portIndex(1, lv2::noiseReductionPort));
    ASSERT_GE(touches.size(), 2u);
    // Hosts record automation between these two, so the grab has to come first and the release
    // last.
    EXPECT_EQ(touches.front(), std::make_pair(port, true));
    EXPECT_EQ(touches.back(), std::make_pair(port, false));
}

TEST_F(UiHost, SoloAndRelearnGoThroughTheControlPort)
{
    open();
    run(200);
    clickAt(934, 530); // the solo button of the removed noise
    clickAt(106, 224); // relearn
    const std::uint32_t transfer = urids.map(LV2_ATOM__eventTransfer);
    const auto messages = writesTo(lv2::controlPort, transfer);
    bool solo = false, relearn = false;
    for (const PortWrite* m : messages)
    {
        const auto& object = *reinterpret_cast<const LV2_Atom_Object*>(m->bytes.data());
        // Starts at -1 so that the 1 looked for can come only from a message.
        std::int32_t signal = -1;
        if (lv2::readSolo(object, *uris, signal))
            solo = solo || signal == 1;
        // The object's type alone identifies a relearn request. Results are gathered over all the
        // messages, so neither their order nor others among them matter.
        relearn = relearn || object.body.otype == uris->relearn;
    }
    EXPECT_TRUE(solo);
    EXPECT_TRUE(relearn);
}

} // namespace
} // namespace velsa::lv2test

// Its own main, because the environment has to be registered before the tests run. Google Test
// takes ownership of it and deletes it.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new velsa::x11test::XServerEnvironment);
    return RUN_ALL_TESTS();
}
