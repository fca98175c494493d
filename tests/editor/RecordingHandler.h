// The test host's component handler that records every edit the editor reports.
#pragma once

#include "platform/vst3/Vst3.h"
#include "tests/plugin/HostObjects.h"

#include <cstdint>
#include <vector>

namespace velsa::editortest
{

/** One call the editor made to the host. */
struct Edit
{
    char kind; ///< 'b' begin, 'p' perform, 'e' end
    std::uint32_t id;
    double value;
};

/** The test host's component handler, recording the edits as well. */
class RecordingHandler : public testhost::ComponentHandler
{
public:
    vst3::tresult VELSA_VST_CALL beginEdit(vst3::ParamID id) override
    {
        edits.push_back({'b', id, 0.0});
        return vst3::kResultOk;
    }
    vst3::tresult VELSA_VST_CALL performEdit(vst3::ParamID id, double value) override
    {
        edits.push_back({'p', id, value});
        return vst3::kResultOk;
    }
    vst3::tresult VELSA_VST_CALL endEdit(vst3::ParamID id) override
    {
        edits.push_back({'e', id, 0.0});
        return vst3::kResultOk;
    }

    int count(char kind) const
    {
        int n = 0;
        for (const auto& e : edits)
            n += e.kind == kind ? 1 : 0;
        return n;
    }

    std::vector<Edit> edits;
};

} // namespace velsa::editortest
