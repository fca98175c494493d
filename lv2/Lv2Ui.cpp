// The LV2 UI: the editor's View in the host's X11 window. It edits the host's control ports, hears the audio
// side through the notify port and asks for Solo, Relearn and preference changes through the control port.
#include "lv2/Messages.h"
#include "lv2/Ports.h"
#include "lv2/ViewFrame.h"

#include "editor/EditorHost.h"
#include "editor/EditorView.h"
#include "model/SharedState.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2_util.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

// Declared ahead because ownModule needs the address of a symbol that certainly lies in this
// library.
extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index);

namespace velsa::lv2
{

namespace
{

/** This library's own dlopen handle, which the View takes as its module, as the VST 3 module's entry
    passes it. */
HINSTANCE ownModule()
{
    // dladdr turns an address inside this library into the library's path, so no file name has to
    // be built in.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&lv2ui_descriptor), &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    // RTLD_NOLOAD returns a handle only if the library is already loaded, but it still raises the
    // reference count, which the dlclose below takes back.
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle); // the host's load keeps it
    return static_cast<HINSTANCE>(handle);
}

/** The children of `parent` on a connection of our own (the host's stays the host's). */
std::vector<::Window> childrenOf(::Window parent)
{
    // Stays empty when the display cannot be opened or the query fails, which callers cannot tell
    // from a window without children.
    std::vector<::Window> result;
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr)
        return result;
    ::Window root = 0, up = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    // The list belongs to Xlib, so it is copied into the result before XFree releases it.
    if (XQueryTree(x, parent, &root, &up, &children, &count) != 0 && children != nullptr)
    {
        result.assign(children, children + count);
        XFree(children);
    }
    XCloseDisplay(x);
    return result;
}

// Joins the View to a plug-in it reaches only through ports. Edits go out at once as port writes;
// solo, relearn and preferences change the local State first, and idle sends what differs from
// `sent`. What comes back enters by portEvent, updates the same State and redraws the View.
class Lv2Ui final : private EditorHost
{
public:
    Lv2Ui(int channels, LV2UI_Write_Function write, LV2UI_Controller controller, const LV2_URID_Map& map,
          ::Window parent, const LV2UI_Resize* resize, const LV2UI_Touch* touch)
        : channels(channels), write(write), controller(controller), map(map), uris(map), parent(parent),
          resize(resize), touch(touch),
          frame(
              [this](int width, int height) {
                  // The host returns 0 for success. Without the resize feature each request counts
                  // as granted. `this->` selects the member, since the constructor's parameter of
                  // the same name is not captured.
                  return this->resize == nullptr ||
                         this->resize->ui_resize(this->resize->handle, width, height) == 0;
              })
    {
        eventTransfer = map.map(map.handle, LV2_ATOM__eventTransfer);
        // Starting out equal keeps the first idle from sending this UI's defaults over the
        // plug-in's preferences before a status has brought them.
        sent.preferences = preferencesOf(state);
    }

    // Closes the View while the frame, the State and the snapshots it was given still exist.
    ~Lv2Ui() { closeView(); }

    /** Opens the View in the parent window; false when it cannot. */
    bool openView();
    // LV2 passes an X11 window as its number cast to a pointer; null means that no child window
    // was found.
    LV2UI_Widget widget() const { return reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(child)); }

    int idle();
    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);

private:
    // EditorHost: what the View asks of the plug-in, on the UI thread.
    EditorShare editorShare() override
    {
        // The View gets this UI's own State, so nothing it writes there reaches the plug-in until
        // sendRequests passes it on.
        return {state.parameters, state, state, state, SnapshotReader(snapshots)};
    }
    void beginEdit(std::uint32_t id) override { touchPort(id, true); }
    void performEdit(std::uint32_t id, double value) override;
    void endEdit(std::uint32_t id) override { touchPort(id, false); }
    void markDirty() override {}
    // Counting references has no use here: the host's cleanup call alone ends this object's life.
    void addHostReference() override {}
    void releaseHostReference() override {}
    void viewClosed(EditorView* closed) override
    {
        if (view == closed)
            view = nullptr;
    }

    void touchPort(std::uint32_t id, bool grabbed);
    void closeView();
    void sendRequests();
    void receive(const LV2_Atom_Object& object);
    template <typename Write> void send(Write writeMessage);

    const int channels;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    // Held by reference, so the host's map must stay valid as long as the UI does; each message
    // sent uses it again.
    const LV2_URID_Map& map;
    MessageUris uris;
    LV2_URID eventTransfer = 0;
    ::Window parent;
    ::Window child = 0;
    const LV2UI_Resize* resize;
    const LV2UI_Touch* touch;
    ViewFrame frame;
    EditorView* view = nullptr;

    // UI thread only: the UI's own copy of the block the View reads and writes, fed from the ports.
    State state;
    SnapshotHandOver snapshots; ///< the UI thread publishes, the View reads
    std::unique_ptr<AudioSnapshot> received = std::make_unique<AudioSnapshot>();
    struct Sent
    {
        std::int32_t monitorMode = 0;
        std::int64_t studyRequests = 0;
        EditorPreferences preferences;
    } sent;                        ///< what the plug-in was told, or told us last
    bool preferencesHeard = false; ///< a status has brought the plug-in's preferences
};

bool Lv2Ui::openView()
{
    view = createEditorView(*this, ownModule());
    if (view == nullptr)
        return false;
    // Set before attaching, so that the frame is already there while the View builds its window.
    view->setFrame(&frame);
    // The child window is found by comparison: whatever the parent has after attaching and did not
    // have before is the View's. If several are new, the last one listed is taken.
    const std::vector<::Window> before = childrenOf(parent);
    if (view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)),
                       vst3::kPlatformTypeX11EmbedWindowID) != vst3::kResultOk)
    {
        closeView();
        return false;
    }
    for (::Window w : childrenOf(parent))
        if (std::find(before.begin(), before.end(), w) == before.end())
            child = w;
    vst3::ViewRect size{};
    if (view->getSize(&size) == vst3::kResultOk && resize != nullptr)
        resize->ui_resize(resize->handle, size.right - size.left, size.bottom - size.top);
    return true;
}

void Lv2Ui::closeView()
{
    if (view == nullptr)
        return;
    // A local copy is used because viewClosed may clear `view` while the calls below run. Release
    // comes last, since the View may not exist after it.
    EditorView* closing = view;
    closing->removed();
    closing->setFrame(nullptr);
    closing->release();
    view = nullptr;
}

void Lv2Ui::touchPort(std::uint32_t id, bool grabbed)
{
    // Ids that belong to no parameter are ignored, and so are all touches when the host lacks the
    // feature.
    const int index = parameters::indexOf(id);
    if (index >= 0 && touch != nullptr)
        touch->touch(touch->handle, static_cast<std::uint32_t>(portIndex(channels, index)), grabbed);
}

void Lv2Ui::performEdit(std::uint32_t id, double value)
{
    const int index = parameters::indexOf(id);
    if (index < 0)
        return;
    // The View works with stored values and the host with port values; portEvent converts the
    // other way. Format 0 marks the data as a plain float.
    const float port = portFromStored(index, value);
    write(controller, static_cast<std::uint32_t>(portIndex(channels, index)), sizeof(float), 0, &port);
}

// Builds one message with the given writer and sends it to the control port. Nothing is sent when
// the writer returns false.
template <typename Write> void Lv2Ui::send(Write writeMessage)
{
    // Atoms must start on an 8-byte boundary, hence the alignment.
    alignas(8) std::uint8_t buffer[256];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, const_cast<LV2_URID_Map*>(&map));
    lv2_atom_forge_set_buffer(&forge, buffer, sizeof(buffer));
    if (!writeMessage(forge))
        return;
    const auto* atom = reinterpret_cast<const LV2_Atom*>(buffer);
    write(controller, static_cast<std::uint32_t>(portIndex(channels, controlPort)), lv2_atom_total_size(atom),
          eventTransfer, atom);
}

// Compares the local State with what was last exchanged and sends only the differences, so it can
// be called at every idle without flooding the port.
void Lv2Ui::sendRequests()
{
    const std::int32_t monitor = state.monitorMode.load();
    if (monitor != sent.monitorMode)
    {
        sent.monitorMode = monitor;
        send([&](LV2_Atom_Forge& f) { return writeSolo(f, uris, monitor); });
    }
    const std::int64_t requests = state.studyRequests.load();
    // One message per request: with 3 counted and 1 sent, two go out, so quick repeated presses
    // are not merged.
    for (; sent.studyRequests < requests; ++sent.studyRequests)
        send([&](LV2_Atom_Forge& f) { return writeRelearn(f, uris); });
    const EditorPreferences preferences = preferencesOf(state);
    if (!(preferences == sent.preferences))
    {
        sent.preferences = preferences;
        send([&](LV2_Atom_Forge& f) { return writePreferences(f, uris, preferences); });
    }
}

void Lv2Ui::receive(const LV2_Atom_Object& object)
{
    AudioStatus status;
    if (object.body.otype == uris.snapshot)
    {
        // Decoded into a buffer of its own first, so a message that cannot be read never replaces
        // the snapshot the View is showing.
        if (readSnapshot(object, uris, *received))
            snapshots.publish([&](AudioSnapshot& s) { s = *received; });
        return;
    }
    if (!readStatus(object, uris, status))
        return;
    state.reductionDb.store(status.reductionDb);
    state.learnedModes.store(status.learnedModes);
    for (int m = 0; m < 3; ++m)
        state.learnProgress[m].store(status.learnProgress[m]);
    // The plug-in ends a solo on its own (bypass, a loaded state): the View follows.
    if (status.monitorMode != sent.monitorMode)
    {
        // The comparison is with `sent`, not with the State: if the user has just chosen 2 and a
        // status still reports the old 0, the choice stays until idle sends it. Updating both
        // values here keeps sendRequests from echoing the plug-in's own change.
        state.monitorMode.store(status.monitorMode);
        sent.monitorMode = status.monitorMode;
    }
    // The View reads the preferences when it opens: the first ones heard that differ open it again.
    if (!preferencesHeard || !(status.preferences == sent.preferences))
    {
        // Must be worked out before the preferences are stored, because afterwards the two sides
        // could no longer be compared.
        const bool reopen = !(status.preferences == preferencesOf(state));
        preferencesHeard = true;
        storePreferences(state, status.preferences);
        // Read back from the State rather than taken from the status, so that sendRequests
        // compares like with like and sends nothing back.
        sent.preferences = preferencesOf(state);
        if (reopen && view != nullptr)
        {
            closeView();
            openView();
        }
    }
    // Checked again because reopening can fail and leave no View.
    if (view != nullptr)
        view->invalidate();
}

void Lv2Ui::portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
    // The audio ports come before parameter 0 and have no events to handle here.
    const int first = portIndex(channels, 0);
    if (buffer == nullptr || port < static_cast<std::uint32_t>(first))
        return;
    const int p = static_cast<int>(port) - first;
    if (format == 0 && size == sizeof(float) && p < parameters::count)
    {
        // Only the local copy changes; nothing is written to the port, so a value from the host is
        // not sent back to it.
        state.parameters[p].store(storedFromPort(p, *static_cast<const float*>(buffer)));
        if (view != nullptr)
            view->invalidate();
    }
    else if (format == eventTransfer && p == notifyPort && size >= sizeof(LV2_Atom))
    {
        // The header is known to fit by now. The size it claims must also lie within the buffer
        // before the body is read: an atom claiming 100 bytes needs a buffer of at least 108.
        const auto* atom = static_cast<const LV2_Atom*>(buffer);
        if (atom->type == uris.atomObject && sizeof(LV2_Atom) + atom->size <= size)
            receive(*reinterpret_cast<const LV2_Atom_Object*>(atom));
    }
}

int Lv2Ui::idle()
{
    // Events come first, so that a request the View makes while handling them leaves in this same
    // call. Returning 0 tells the host that the UI is still open.
    frame.poll();
    sendRequests();
    return 0;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features)
{
    const int channels = channelsOf(pluginUri);
    const auto* map = static_cast<const LV2_URID_Map*>(lv2_features_data(features, LV2_URID__map));
    void* parent = lv2_features_data(features, LV2_UI__parent);
    // The URI map, the parent window and the write function are required; resize and touch may be
    // missing and are checked where they are used.
    if (channels == 0 || map == nullptr || parent == nullptr || write == nullptr)
        return nullptr;
    try
    {
        auto ui = std::make_unique<Lv2Ui>(
            channels, write, controller, *map,
            static_cast<::Window>(reinterpret_cast<std::uintptr_t>(parent)),
            static_cast<const LV2UI_Resize*>(lv2_features_data(features, LV2_UI__resize)),
            static_cast<const LV2UI_Touch*>(lv2_features_data(features, LV2_UI__touch)));
        // On failure the unique_ptr destroys the half-opened UI; closeView has already run or
        // finds no View.
        if (!ui->openView())
            return nullptr;
        if (widget != nullptr)
            *widget = ui->widget();
        // The host now owns the UI and ends it through the descriptor's cleanup entry, which
        // deletes it.
        return ui.release();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

Lv2Ui& uiOf(LV2UI_Handle handle)
{
    return *static_cast<Lv2Ui*>(handle);
}

const LV2UI_Idle_Interface idleInterface = {[](LV2UI_Handle h) { return uiOf(h).idle(); }};

// The idle interface is the only extension offered. The View depends on the host calling it, since
// both its events and its outgoing requests are handled there.
const LV2UI_Descriptor descriptor = {
    uiUri, instantiate, [](LV2UI_Handle h) { delete &uiOf(h); },
    [](LV2UI_Handle h, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    { uiOf(h).portEvent(port, size, format, buffer); },
    [](const char* uri) -> const void*
    { return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr; }};

} // namespace

} // namespace velsa::lv2

// There is one UI for both plug-ins; instantiate tells mono from stereo by the plug-in URI.
extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index)
{
    return index == 0 ? &velsa::lv2::descriptor : nullptr;
}
