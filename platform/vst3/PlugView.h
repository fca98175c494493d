// IPlugView, the editor a controller creates, and the host's IPlugFrame.
#pragma once

#include "platform/vst3/FUnknown.h"

namespace vst3
{

struct ViewRect
{
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

static_assert(sizeof(ViewRect) == 16);

inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

class IPlugView;

class IPlugFrame : public FUnknown
{
public:
    static constexpr Uid iid = Uid::fromWords(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

    /** The host resizes its window, then calls the view's onSize. */
    virtual tresult VELSA_VST_CALL resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IPlugView : public FUnknown
{
public:
    static constexpr Uid iid = Uid::fromWords(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

    virtual tresult VELSA_VST_CALL isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult VELSA_VST_CALL attached(void* parent, FIDString type) = 0;
    virtual tresult VELSA_VST_CALL removed() = 0;
    virtual tresult VELSA_VST_CALL onWheel(float distance) = 0;
    virtual tresult VELSA_VST_CALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VELSA_VST_CALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VELSA_VST_CALL getSize(ViewRect* size) = 0;
    virtual tresult VELSA_VST_CALL onSize(ViewRect* newSize) = 0;
    virtual tresult VELSA_VST_CALL onFocus(TBool state) = 0;
    virtual tresult VELSA_VST_CALL setFrame(IPlugFrame* frame) = 0;
    virtual tresult VELSA_VST_CALL canResize() = 0;
    virtual tresult VELSA_VST_CALL checkSizeConstraint(ViewRect* rect) = 0;
};

/** Optional side of a view: the host tells it the scale of its user interface, before `attached`. */
class IPlugViewContentScaleSupport : public FUnknown
{
public:
    static constexpr Uid iid = Uid::fromWords(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

    virtual tresult VELSA_VST_CALL setContentScaleFactor(float factor) = 0;
};

} // namespace vst3
