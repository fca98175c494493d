// IEditController with ParameterInfo, and the host's IComponentHandler / IComponentHandler2.
#pragma once

#include "platform/vst3/PlugView.h"
#include "platform/vst3/PluginFactory.h"
#include "platform/vst3/Stream.h"

#include <cstddef>

namespace vst3
{

struct ParameterInfo
{
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Number of steps, not of values: 0 is continuous, 1 a switch, and 3 gives the four normalized
    // values 0, 1/3, 2/3 and 1.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// Each String128 takes 256 bytes: 4 + 3 * 256 = 772 for stepCount, and the double then falls on
// 776, a multiple of 8, so there is no padding.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, shortTitle) == 260 &&
              offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);

class IComponentHandler : public FUnknown
{
public:
    static constexpr Uid iid = Uid::fromWords(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

    // Opens an edit gesture: performEdit calls for the same id follow, and endEdit closes it. The
    // host groups what lies between, for instance when it records automation.
    virtual tresult VELSA_VST_CALL beginEdit(ParamID id) = 0;
    virtual tresult VELSA_VST_CALL performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult VELSA_VST_CALL endEdit(ParamID id) = 0;
    virtual tresult VELSA_VST_CALL restartComponent(int32 flags) = 0;
};

// Derives from FUnknown directly; obtained by queryInterface on the handler.
class IComponentHandler2 : public FUnknown
{
public:
    static constexpr Uid iid = Uid::fromWords(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);

    virtual tresult VELSA_VST_CALL setDirty(TBool state) = 0;
    virtual tresult VELSA_VST_CALL requestOpenEditor(FIDString name) = 0;
    // Must be paired with finishGroupEdit; the edits of several parameters made between the two
    // count as one.
    virtual tresult VELSA_VST_CALL startGroupEdit() = 0;
    virtual tresult VELSA_VST_CALL finishGroupEdit() = 0;
};

// Parameters are listed by index but otherwise addressed by ParamID, with values normalized to
// 0..1 except where a method says plain.
class IEditController : public IPluginBase
{
public:
    static constexpr Uid iid = Uid::fromWords(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

    // Receives the component's state, so that the controller can show the same values; setState
    // and getState below carry the controller's own data.
    virtual tresult VELSA_VST_CALL setComponentState(IBStream* state) = 0;
    virtual tresult VELSA_VST_CALL setState(IBStream* state) = 0;
    virtual tresult VELSA_VST_CALL getState(IBStream* state) = 0;
    virtual int32 VELSA_VST_CALL getParameterCount() = 0;
    virtual tresult VELSA_VST_CALL getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // As a parameter String128 is only a pointer, so sizeof(string) does not give the buffer size;
    // the text must fit 128 characters with its terminating zero.
    virtual tresult VELSA_VST_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                         String128 string) = 0;
    virtual tresult VELSA_VST_CALL getParamValueByString(ParamID id, TChar* string,
                                                         ParamValue& valueNormalized) = 0;
    // The result is the value itself, which leaves no way to report an unknown id, unlike the
    // methods that return a tresult.
    virtual ParamValue VELSA_VST_CALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue VELSA_VST_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue VELSA_VST_CALL getParamNormalized(ParamID id) = 0;
    /** Must not call back into the component handler. */
    virtual tresult VELSA_VST_CALL setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult VELSA_VST_CALL setComponentHandler(IComponentHandler* handler) = 0;
    /** Returns null when no view of that name exists. */
    virtual IPlugView* VELSA_VST_CALL createView(FIDString name) = 0;
};

} // namespace vst3
