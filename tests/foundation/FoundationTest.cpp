/*
 * Checks what the engine builds on: the switches that limit its vector code, and two parts of
 * JUCE, the FFT and WAV files in memory. The processor test changes a setting that outlives it, so
 * it ends by restoring the detected level.
 */
#include "engine/CpuFeatures.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

TEST(CpuFeatures, ForcingALevelCapsTheVectorPathsAndRestores)
{
    using velsa::cpu::Level;
    const auto detected = velsa::cpu::detected();
    // Each line reads as "if the first, then AVX": neither FMA paths nor AVX-512 may be reported
    // without plain AVX.
    EXPECT_TRUE(!detected.avxFma || detected.avx);
    EXPECT_TRUE(!detected.avx512 || detected.avx);
    velsa::cpu::forceScalar(true);
    EXPECT_FALSE(velsa::cpu::active().avx);
    EXPECT_FALSE(velsa::cpu::active().avxFma);
    EXPECT_FALSE(velsa::cpu::active().avx512);
    EXPECT_EQ(velsa::cpu::active().level(), Level::scalar);
    // AVX-512 switched off: the AVX paths stay as detected.
    velsa::cpu::forceLevel(Level::avx);
    EXPECT_FALSE(velsa::cpu::active().avx512);
    EXPECT_EQ(velsa::cpu::active().avx, detected.avx);
    EXPECT_EQ(velsa::cpu::active().avxFma, detected.avxFma);
    EXPECT_EQ(velsa::cpu::active().level(), detected.avx ? Level::avx : Level::scalar);
    // Lifts the AVX cap set by forceLevel as well, since AVX-512 is expected back as detected.
    velsa::cpu::forceScalar(false);
    EXPECT_EQ(velsa::cpu::active().avx, detected.avx);
    EXPECT_EQ(velsa::cpu::active().avxFma, detected.avxFma);
    EXPECT_EQ(velsa::cpu::active().avx512, detected.avx512);
    EXPECT_EQ(velsa::cpu::active().level(), detected.level());
}

TEST(JuceLibrary, FrequencyOnlyFftFindsATone)
{
    // The tone makes exactly 100 cycles in 4096 samples, so its peak falls on bin 100. JUCE's
    // transform needs a buffer of twice the size.
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<float> data(2 * size, 0.0f);
    for (int i = 0; i < size; ++i)
        data[(size_t)i] = std::sin(2.0 * juce::MathConstants<double>::pi * 100.0 * i / size);
    fft.performFrequencyOnlyForwardTransform(data.data());
    const auto peak = std::max_element(data.begin(), data.begin() + size / 2) - data.begin();
    EXPECT_EQ(peak, 100);
}

TEST(JuceLibrary, WavRoundTripThroughMemory)
{
    juce::WavAudioFormat wav;
    juce::MemoryBlock bytes;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::MemoryOutputStream(bytes, false), 48000.0, 1, 24, {}, 0));
    ASSERT_NE(writer, nullptr);
    juce::AudioBuffer<float> buffer(1, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample(0, i, (float)i / 128.0f);
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, 64));
    writer.reset(); // flushes the header into bytes
    auto reader = std::unique_ptr<juce::AudioFormatReader>(
        wav.createReaderFor(new juce::MemoryInputStream(bytes, true), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, 64);
    juce::AudioBuffer<float> back(1, 64);
    reader->read(&back, 0, 64, 0, true, false);
    // 63 / 128 fits 24 bits exactly; the tolerance covers the scaling between float and integer.
    EXPECT_NEAR(back.getSample(0, 63), 63.0f / 128.0f, 1e-6f);
}
