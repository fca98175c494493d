#include "resources/Resources.h"

namespace velsa
{
std::vector<std::uint8_t> resource(int id)
{
    for (int i = 0; i < resource_data::entryCount; ++i)
    {
        const auto& entry = resource_data::entries[i];
        if (entry.id == id)
            return {entry.bytes, entry.bytes + entry.size};
    }
    return {};
}
} // namespace velsa
