/*
 * Reports a plug-in in two stages: the factory and class records come straight from the module,
 * then a temporary instance answers for buses, latency, sample sizes and parameters. When that
 * instance cannot be created, the records already written stay in the stream and the error is
 * returned. The instance is never started, so latency and tail are what it reports before any
 * processing set-up. It is destroyed on return, while the caller's module is still loaded.
 */
#include "tools/velsa-denoise/host/PluginInfo.h"

#include "tools/velsa-denoise/host/PluginInstance.h"

#include <cstring>
#include <iomanip>
#include <iterator>
#include <sstream>

namespace velsa::tool
{
namespace
{

using host::PluginInstance;
using host::PluginModule;

// Prints the 16 ID bytes in memory order as 32 digits. setw holds for one output only, so it is
// repeated for each byte. The step through unsigned char stops sign extension: where char is
// signed, byte 0xAB would otherwise print as FFFFFFAB.
std::string hexId(const vst3::char8* bytes)
{
    std::ostringstream s;
    for (int i = 0; i < 16; ++i)
        s << std::hex << std::uppercase << std::setw(2) << std::setfill('0')
          << static_cast<int>(static_cast<unsigned char>(bytes[i]));
    return s.str();
}

// A text that fills its whole array has no terminating zero, so the search for one stops at the
// array's size.
std::string field(const char* text, std::size_t capacity)
{
    return std::string(text, strnlen(text, capacity));
}

} // namespace

Failure printPluginInfo(const PluginModule& module, const vst3::PClassInfo& effect, std::ostream& out)
{
    vst3::PFactoryInfo fi{};
    module.factory()->getFactoryInfo(&fi);
    out << "module: " << module.path() << "\n"
        << "factory: vendor \"" << field(fi.vendor, sizeof fi.vendor) << "\", url \""
        << field(fi.url, sizeof fi.url) << "\", e-mail \"" << field(fi.email, sizeof fi.email) << "\", flags "
        << fi.flags << "\n";
    const auto count = module.factory()->countClasses();
    for (vst3::int32 i = 0; i < count; ++i)
    {
        vst3::PClassInfo2 c2{};
        // The richer record is chosen class by class: without an IPluginFactory2, or when it
        // refuses this index, the basic record is printed.
        if (module.factory2() != nullptr && module.factory2()->getClassInfo2(i, &c2) == vst3::kResultOk)
            out << "class " << i << ": \"" << field(c2.name, sizeof c2.name) << "\", category \""
                << field(c2.category, sizeof c2.category) << "\", sub-categories \""
                << field(c2.subCategories, sizeof c2.subCategories) << "\", vendor \""
                << field(c2.vendor, sizeof c2.vendor) << "\", version \""
                << field(c2.version, sizeof c2.version) << "\", SDK \""
                << field(c2.sdkVersion, sizeof c2.sdkVersion) << "\", flags " << c2.classFlags
                << ", cardinality " << c2.cardinality << ", ID " << hexId(c2.cid) << "\n";
        else
        {
            vst3::PClassInfo c{};
            module.factory()->getClassInfo(i, &c);
            out << "class " << i << ": \"" << field(c.name, sizeof c.name) << "\", category \""
                << field(c.category, sizeof c.category) << "\", cardinality " << c.cardinality << ", ID "
                << hexId(c.cid) << "\n";
        }
    }

    PluginInstance p;
    std::string error;
    if (!p.create(module, effect, error))
        return failed(error);
    for (vst3::int32 dir : {vst3::kInput, vst3::kOutput})
    {
        vst3::BusInfo bus{};
        // Asks for the first bus of each direction only; a direction without one gets no line.
        if (p.component()->getBusInfo(vst3::kAudio, dir, 0, bus) == vst3::kResultOk)
            out << (dir == vst3::kInput ? "input" : "output") << " bus: \""
                << host::toUtf8(bus.name, std::size(bus.name)) << "\", " << bus.channelCount << " channels\n";
    }
    out << "latency: " << p.processor()->getLatencySamples()
        << " samples, tail: " << p.processor()->getTailSamples() << " samples, 32-bit samples: "
        << (p.processor()->canProcessSampleSize(vst3::kSample32) == vst3::kResultOk ? "yes" : "no")
        << ", 64-bit samples: "
        << (p.processor()->canProcessSampleSize(vst3::kSample64) == vst3::kResultOk ? "yes" : "no") << "\n";
    const auto params = p.controller()->getParameterCount();
    out << "parameters: " << params << "\n";
    for (vst3::int32 i = 0; i < params; ++i)
    {
        vst3::ParameterInfo info{};
        // A refused index is skipped, so the printed numbers can have a gap while the total above
        // still counts it.
        if (p.controller()->getParameterInfo(i, info) != vst3::kResultOk)
            continue;
        // Starts as zeros, so a default value the controller gives no text for prints as empty
        // quotes.
        vst3::String128 text{};
        p.controller()->getParamStringByValue(info.id, info.defaultNormalizedValue, text);
        // A separate stream keeps the zero fill and uppercase digits out of `out`. An ID of 26
        // becomes 0x0000001A.
        std::ostringstream id;
        id << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << info.id;
        // The flags switch `out` to hexadecimal; the closing std::dec is needed so that the next
        // index and step count print as decimals.
        out << "  " << i << " " << id.str() << " \"" << host::toUtf8(info.title, std::size(info.title))
            << "\" short \"" << host::toUtf8(info.shortTitle, std::size(info.shortTitle)) << "\" units \""
            << host::toUtf8(info.units, std::size(info.units)) << "\" steps " << info.stepCount << " default "
            << info.defaultNormalizedValue << " (\"" << host::toUtf8(text, std::size(text)) << "\") flags 0x"
            << std::hex << info.flags << std::dec << "\n";
    }
    return {};
}

} // namespace velsa::tool
