// The editor as the plug-in object sees it: a VST 3 view it hands to the host, which it can ask to repaint.
#pragma once

#include "editor/EditorHost.h"
#include "platform/vst3/PlugView.h"
#include "platform/win32/Win32.h"

namespace velsa
{

class EditorView : public vst3::IPlugView
{
public:
    /** Repaints the open window soon; nothing while detached. Any thread. */
    virtual void invalidate() = 0;
};

/** A new editor with one reference, holding a reference to `host` until its final release; null when memory
    runs out. `module` is the instance its window classes are registered on. */
EditorView* createEditorView(EditorHost& host, HINSTANCE module);

} // namespace velsa
