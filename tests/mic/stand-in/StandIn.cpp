// A pass-through LV2 plug-in with the de-noiser's URIs and ports, for the microphone tool's tests where the
// real bundle is not built. It tells the test what reached it through lines on stderr (the filter chain's
// log): the state file it was started with and each relearn request.
#include <lv2/core/lv2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{

struct StandIn
{
    int channels = 1;
    const float* in[2] = {};
    float* out[2] = {};
    const float* relearn = nullptr;
    float* latency = nullptr;
    float* reduction = nullptr;
    float lastRelearn = 0.0f;
};

// The control ports in the order both plug-ins list them after their audio ports.
constexpr int relearnOffset = 7;
constexpr int latencyOffset = 8;
constexpr int reductionOffset = 9;

void say(const char* line)
{
    // write(2) rather than stdio: the line arrives whole even from the audio thread, with no buffer held.
    const ssize_t written = write(STDERR_FILENO, line, std::strlen(line));
    (void)written;
}

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double, const char*, const LV2_Feature* const*)
{
    auto* self = new StandIn;
    self->channels = std::strstr(descriptor->URI, ":stereo") ? 2 : 1;
    if (const char* path = std::getenv("VELSA_DENOISE_STATE"); path && *path)
    {
        char line[4200];
        std::snprintf(line, sizeof line, "stand-in: state %s\n", path);
        say(line);
    }
    return self;
}

void connect(LV2_Handle handle, uint32_t port, void* data)
{
    auto* self = static_cast<StandIn*>(handle);
    const int audio = 2 * self->channels;
    const int p = static_cast<int>(port);
    if (p < self->channels)
        self->in[p] = static_cast<const float*>(data);
    else if (p < audio)
        self->out[p - self->channels] = static_cast<float*>(data);
    else if (p == audio + relearnOffset)
        self->relearn = static_cast<const float*>(data);
    else if (p == audio + latencyOffset)
        self->latency = static_cast<float*>(data);
    else if (p == audio + reductionOffset)
        self->reduction = static_cast<float*>(data);
}

void run(LV2_Handle handle, uint32_t frames)
{
    auto* self = static_cast<StandIn*>(handle);
    for (int c = 0; c < self->channels; ++c)
        if (self->in[c] && self->out[c] && self->in[c] != self->out[c])
            std::memmove(self->out[c], self->in[c], frames * sizeof(float));
    if (self->latency)
        *self->latency = 0.0f;
    if (self->reduction)
        *self->reduction = 0.0f;
    if (self->relearn)
    {
        const float value = *self->relearn;
        if (self->lastRelearn <= 0.5f && value > 0.5f)
            say("stand-in: relearn\n");
        self->lastRelearn = value;
    }
}

void cleanup(LV2_Handle handle)
{
    delete static_cast<StandIn*>(handle);
}

const LV2_Descriptor descriptors[2] = {
    {"urn:orvane:velsa-de-noise:mono", instantiate, connect, nullptr, run, nullptr, cleanup, nullptr},
    {"urn:orvane:velsa-de-noise:stereo", instantiate, connect, nullptr, run, nullptr, cleanup, nullptr},
};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index < 2 ? &descriptors[index] : nullptr;
}
