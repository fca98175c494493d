// Every VST 3 interface this project declares.
#pragma once

#include "platform/vst3/AudioProcessor.h"
#include "platform/vst3/Component.h"
#include "platform/vst3/EditController.h"
#include "platform/vst3/FUnknown.h"
#include "platform/vst3/PlugView.h"
#include "platform/vst3/PluginFactory.h"
#include "platform/vst3/RunLoop.h"
#include "platform/vst3/Stream.h"
#include "platform/vst3/Types.h"
