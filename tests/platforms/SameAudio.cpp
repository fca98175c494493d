// velsa_same_audio A B TOLERANCE: exit status 0 when the two audio files hold the same rate, channels and
// frames and no sample differs by more than TOLERANCE (of full scale), 1 otherwise, 2 when one cannot be
// read. Prints the largest difference either way.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
struct Audio
{
    SF_INFO info{};
    std::vector<double> samples;
};

bool read(const char* path, Audio& audio)
{
    SNDFILE* file = sf_open(path, SFM_READ, &audio.info);
    if (file == nullptr)
        return false;
    audio.samples.resize(static_cast<std::size_t>(audio.info.frames) *
                         static_cast<std::size_t>(audio.info.channels));
    const sf_count_t got = sf_readf_double(file, audio.samples.data(), audio.info.frames);
    sf_close(file);
    return got == audio.info.frames;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: velsa_same_audio A B TOLERANCE\n");
        return 2;
    }
    Audio a, b;
    if (!read(argv[1], a) || !read(argv[2], b))
    {
        std::fprintf(stderr, "velsa_same_audio: cannot read %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    if (a.info.samplerate != b.info.samplerate || a.info.channels != b.info.channels ||
        a.info.frames != b.info.frames)
    {
        std::printf("different shape: %d Hz %d ch %lld frames against %d Hz %d ch %lld frames\n",
                    a.info.samplerate, a.info.channels, static_cast<long long>(a.info.frames),
                    b.info.samplerate, b.info.channels, static_cast<long long>(b.info.frames));
        return 1;
    }
    double largest = 0.0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.samples.size(); ++i)
    {
        const double d = std::abs(a.samples[i] - b.samples[i]);
        if (d != 0.0)
            ++differing;
        largest = std::max(largest, d);
    }
    std::printf("%zu of %zu samples differ, by at most %.3g\n", differing, a.samples.size(), largest);
    return largest <= std::atof(argv[3]) ? 0 : 1;
}
