// What the module's entry points share with the rest of the module.
#pragma once

#include "platform/vst3/PluginFactory.h"
#include "platform/win32/Win32.h"

namespace velsa
{

/** The module's own instance handle (the dlopen handle on Linux), for loading embedded resources. Written
    once when the library is attached; null until then. */
extern HINSTANCE module;

/** The module's one class factory: static, never deleted. */
vst3::IPluginFactory2& moduleFactory() noexcept;

} // namespace velsa
