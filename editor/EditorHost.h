// What the editor needs from the plug-in object, and nothing more: the plug-in implements it, tests fake it.
#pragma once

#include "model/SharedState.h"

#include <cstdint>

namespace velsa
{

class EditorView;

/** The plug-in side of an open editor. Every call comes from the host's user-interface thread. */
class EditorHost
{
public:
    /** What the editor reads and writes of the block shared with the audio thread; lives at least as long
        as the host holds a reference. */
    virtual EditorShare editorShare() = 0;

    /** One gesture on a parameter, reported to the host's component handler (skipped without one). `id` is
        the parameter's host ID, `value` normalized. */
    virtual void beginEdit(std::uint32_t id) = 0;
    virtual void performEdit(std::uint32_t id, double value) = 0;
    virtual void endEdit(std::uint32_t id) = 0;

    /** Marks the project modified: the host hears of it now when it can, else with the next notification. */
    virtual void markDirty() = 0;

    /** The editor's counted reference to the plug-in object, taken when it is created. */
    virtual void addHostReference() = 0;
    /** Drops that reference; may destroy the plug-in object, so the editor calls it last. */
    virtual void releaseHostReference() = 0;

    /** The editor is being destroyed: the plug-in forgets it if it is the open one. */
    virtual void viewClosed(EditorView* view) = 0;

protected:
    ~EditorHost() = default;
};

} // namespace velsa
