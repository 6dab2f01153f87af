/*
 * A scalar, sample-by-sample two-band dynamics processor with a gain curve, a crossover, a 4x
 * oversampled soft clip and block metering, sharing its halfband coefficients with
 * StereoSimdOversampler4x. prepare zeroes every state and sizes the dry buffers, and it must run
 * before process, which asserts that the block fits them. In process, the detector input is split
 * into bands to drive smoothed gains. These gains apply to a lookahead-delayed copy split by a
 * second crossover. The result may be clipped in two oversamplers, one for wet and one for dry, is
 * mixed with the dry signal, and feeds the meter ballistics.
 */
#include "dsp/ReferenceDynamics.h"

#include "dsp/StereoSimdOversampler4x.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
float clampTo (float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// The test also sends NaN and non-positive levels to the floor, because a NaN fails level > 0.
float linkedDb (float level)
{
    if (level < 1.0e-8f || ! (level > 0.0f))
        return -120.0f;
    return std::max (20.0f * std::log10 (level), -120.0f);
}

// 6.0206 is 20·log10(2), so this gives decibels from a fast log2. The input is floored at 1e-8,
// which gives about -160 dB, and no NaN check is made.
float unlinkedDb (float magnitude)
{
    return 6.0206f * ReferenceDynamics::fastLog2 (std::max (magnitude, 1.0e-8f));
}

// Meter values are floored at -100 dB, and zero or negative values map straight to the floor.
float meterDb (float value)
{
    return value > 0.0f ? std::max (20.0f * std::log10 (value), -100.0f) : -100.0f;
}
} // namespace

// The float's bits are read as an integer. Scaled by 2^-23 they grow by one per octave, and the
// mantissa, forced into [0.5, 1) by the exponent bits of 0.5, feeds a rational correction term.
float ReferenceDynamics::fastLog2 (float x)
{
    std::int32_t i;
    std::memcpy (&i, &x, sizeof (i));
    const std::uint32_t mantissaBits = ((std::uint32_t) i & 0x007fffffu) | 0x3f000000u;
    float m;
    std::memcpy (&m, &mantissaBits, sizeof (m));
    const float y = (float) i * 1.1920928955078125e-7f;
    return y - 124.22552f - 1.4980303f * m - 1.72588f / (0.35208872f + m);
}

// The value below -126 is clamped so that the bit pattern built on the next lines stays a valid
// positive float. z is the fractional part, shifted by one for negative inputs because the int
// cast truncates toward zero.
float ReferenceDynamics::fastPow2 (float p)
{
    const float offset = p < 0.0f ? 1.0f : 0.0f;
    const float clipped = p < -126.0f ? -126.0f : p;
    const int whole = (int) clipped;
    const float z = clipped - (float) whole + offset;
    const auto bits = (std::uint32_t) (std::int32_t) (8388608.0f * (clipped + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z));
    float result;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}

float ReferenceDynamics::softClip (float x)
{
    // Input is clamped to ±16, so every larger magnitude returns the same ceiling, about 1.0019.
    // The curve is odd because d is multiplied through and the remaining terms use |d|.
    const float d = clampTo (x, -16.0f, 16.0f);
    const float m = std::abs (d);
    return ((0.82122666f * m + 0.89322984f) * (d * d) + 2.4555075f * m + 2.4555075f) * d
           / ((d * d + 2.4450665f) * std::abs (0.8146427f * d * m + d) + 2.4450665f);
}

// Returns a gain change in dB for a level in dB. Example: a downward compressor with ratio 4,
// threshold -20, no knee and level -10 gives x = 10, m = 0.75, s = -1, so -7.5 dB.
float ReferenceDynamics::curve (const Parameters& p, float level)
{
    const bool expand = p.shape > 0.5f;
    const bool up = p.direction > 0.5f;
    // Downward compression and upward expansion act above the threshold, and the other two act
    // below it. x is always measured as the distance into the active side.
    const bool above = (! expand && ! up) || (expand && up);
    const float h = p.knee > 0.0f ? p.knee / 2.0f : 0.0f;
    // An expander's slope is ratio - 1 and a compressor's is 1 - 1/ratio. Ratios below one give a
    // slope of zero.
    const float m = expand ? std::max (p.ratio - 1.0f, 0.0f) : 1.0f - 1.0f / std::max (1.0f, p.ratio);
    const float s = expand ? (above ? 1.0f : -1.0f) : (above ? -1.0f : 1.0f);

    const float x = above ? level - p.threshold : p.threshold - level;
    if (x <= -h)
        return 0.0f;
    float k = x;
    // Inside the knee, -h < x < h, the gain is quadratic. At x = h it gives (2h)²/(2·2h) = h,
    // which meets the straight line.
    if (h > 0.0f && x < h)
        k = (x + h) * (x + h) / (2.0f * p.knee);
    return s * m * k;
}

//==============================================================================
void ReferenceDynamics::Crossover::update (float crossoverHz, double fs)
{
    // The cutoff is clamped to 20–2000 Hz. A change under 0.001 Hz skips the recalculation, so
    // calling this every block costs little.
    const float fc = clampTo (crossoverHz, 20.0f, 2000.0f);
    if (std::abs (fc - cutoff) < 0.001f)
        return;
    const float w0 = fc * 6.2831855f / (float) fs;
    const float sn = std::sin (w0), cs = std::cos (w0);
    // alpha = sin(w0)/(2Q) with Q = 1/√2 gives second-order Butterworth low- and high-pass
    // sections that share their denominators.
    const float alpha = sn * 1.4142135f * 0.5f;
    const float a0 = 1.0f + alpha;
    lowPass.b0 = (1.0f - cs) * 0.5f / a0;
    lowPass.b1 = (1.0f - cs) / a0;
    lowPass.b2 = (1.0f - cs) * 0.5f / a0;
    highPass.b0 = 0.5f * (1.0f + cs) / a0;
    highPass.b1 = -(1.0f + cs) / a0;
    highPass.b2 = 0.5f * (1.0f + cs) / a0;
    lowPass.a1 = highPass.a1 = -2.0f * cs / a0;
    lowPass.a2 = highPass.a2 = (1.0f - alpha) / a0;
    cutoff = fc;
}

// Each section is a transposed direct form II biquad with two state values per channel. Sections 0
// and 1 cascade the low-pass and sections 2 and 3 the high-pass, which makes a fourth-order split.
void ReferenceDynamics::Crossover::split (int channel, float x, float& low, float& high)
{
    const auto section = [this, channel] (const Biquad& c, int index, float in)
    {
        float* s = state[index][channel];
        const float y = c.b0 * in + s[0];
        s[0] = c.b1 * in - c.a1 * y + s[1];
        s[1] = c.b2 * in - c.a2 * y;
        return y;
    };
    low = section (lowPass, 1, section (lowPass, 0, x));
    high = section (highPass, 3, section (highPass, 2, x));
}

//==============================================================================
void ReferenceDynamics::Halfband::prepare (float upWidth, float upDb, float downWidth, float downDb)
{
    // Takes the first coefficient of each allpass section from JUCE's polyphase design, direct
    // path first. The delayed path's first element is a plain one-sample delay with no
    // coefficient, so it is skipped, and direct records where the delayed sections start.
    const auto design = [] (float width, float db, std::vector<float>& c, int& direct)
    {
        auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (width, db);
        c.clear();
        for (auto* section : structure.directPath)
            c.push_back (section->getRawCoefficients()[0]);
        for (int i = 1; i < structure.delayedPath.size(); ++i)
            c.push_back (structure.delayedPath[i]->getRawCoefficients()[0]);
        direct = structure.directPath.size();
    };
    design (upWidth, upDb, up, upDirect);
    design (downWidth, downDb, down, downDirect);
    for (int ch = 0; ch < 2; ++ch)
    {
        // Each channel gets one state value per allpass section, sized to match the coefficient
        // lists.
        upState[ch].assign (up.size(), 0.0f);
        downState[ch].assign (down.size(), 0.0f);
    }
    clear();
}

void ReferenceDynamics::Halfband::clear()
{
    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (upState[ch].begin(), upState[ch].end(), 0.0f);
        std::fill (downState[ch].begin(), downState[ch].end(), 0.0f);
        downDelay[ch] = 0.0f;
    }
}

// Runs x through sections from..to-1 of one path. Each is a one-multiply allpass, y = c·x + s,
// keeping s = x − c·y for the next call.
float ReferenceDynamics::Halfband::path (const std::vector<float>& c, std::vector<float>& s, int from, int to, float x)
{
    for (int i = from; i < to; ++i)
    {
        const float y = c[(size_t) i] * x + s[(size_t) i];
        s[(size_t) i] = x - c[(size_t) i] * y;
        x = y;
    }
    return x;
}

float ReferenceDynamics::Oversampler::processSample (int ch, float x, bool clip)
{
    const int n1u = (int) stage1.up.size(), n2u = (int) stage2.up.size();
    const int n1d = (int) stage1.down.size(), n2d = (int) stage2.down.size();

    // The direct and delayed paths of stage 1 both take the same input and give two samples at
    // twice the rate. The upState array serves both, because each path uses its own index range.
    const float e = Halfband::path (stage1.up, stage1.upState[ch], 0, stage1.upDirect, x);
    const float o = Halfband::path (stage1.up, stage1.upState[ch], stage1.upDirect, n1u, x);
    float q[4];
    // Stage 2 runs on e and then on o through the same state, in time order, which gives the four
    // samples at four times the rate.
    q[0] = Halfband::path (stage2.up, stage2.upState[ch], 0, stage2.upDirect, e);
    q[1] = Halfband::path (stage2.up, stage2.upState[ch], stage2.upDirect, n2u, e);
    q[2] = Halfband::path (stage2.up, stage2.upState[ch], 0, stage2.upDirect, o);
    q[3] = Halfband::path (stage2.up, stage2.upState[ch], stage2.upDirect, n2u, o);
    if (clip)
        for (auto& v : q)
            v = softClip (v);

    // Down-sampling averages the direct path of the even sample with downDelay, which holds the
    // delayed-path output of the previous odd sample. This stands in for the delayed path's
    // one-sample delay.
    const float p = 0.5f * (Halfband::path (stage2.down, stage2.downState[ch], 0, stage2.downDirect, q[0]) + stage2.downDelay[ch]);
    stage2.downDelay[ch] = Halfband::path (stage2.down, stage2.downState[ch], stage2.downDirect, n2d, q[1]);
    const float r = 0.5f * (Halfband::path (stage2.down, stage2.downState[ch], 0, stage2.downDirect, q[2]) + stage2.downDelay[ch]);
    stage2.downDelay[ch] = Halfband::path (stage2.down, stage2.downState[ch], stage2.downDirect, n2d, q[3]);

    // Stage 1 down combines p and r the same way, so one input sample always returns one output
    // sample, after the filters' delay.
    const float out = 0.5f * (Halfband::path (stage1.down, stage1.downState[ch], 0, stage1.downDirect, p) + stage1.downDelay[ch]);
    stage1.downDelay[ch] = Halfband::path (stage1.down, stage1.downState[ch], stage1.downDirect, n1d, r);
    return out;
}

void ReferenceDynamics::Oversampler::clear()
{
    stage1.clear();
    stage2.clear();
}

//==============================================================================
void ReferenceDynamics::prepare (double sampleRate, int blockSize)
{
    // The crossovers are replaced with new objects, so their cutoffs and states start again and
    // the next update recomputes their coefficients.
    rate = sampleRate;
    detector = Crossover();
    audio = Crossover();
    delayLeft.fill (0.0f);
    delayRight.fill (0.0f);
    writeIndex = 0;
    stateIsMidSide = false;
    for (auto& d : dry)
        d.assign ((size_t) blockSize, 0.0f);
    // clipped and dryPath use identical filters, so the dry signal gets the same delay as the
    // clipped wet signal.
    for (auto* o : { &clipped, &dryPath })
    {
        constexpr auto d = DualBandDynamics::StereoSimdOversampler4x::clipDesign;
        o->stage1.prepare (d.stage1UpWidth, d.stage1UpDb, d.stage1DownWidth, d.stage1DownDb);
        o->stage2.prepare (d.stage2UpWidth, d.stage2UpDb, d.stage2DownWidth, d.stage2DownDb);
    }
    clipWasActive = false;
    std::fill (std::begin (linkedGain), std::end (linkedGain), 0.0f);
    std::fill (std::begin (linkedCorrection), std::end (linkedCorrection), 0.0f);
    std::fill (std::begin (linkedValid), std::end (linkedValid), false);
    std::fill (std::begin (unlinkedGain), std::end (unlinkedGain), 0.0f);
    std::fill (std::begin (unlinkedCorrection), std::end (unlinkedCorrection), 0.0f);
    unlinkedValid = false;
    gainChange = 0.0f;
    havePrevious = false;
}

void ReferenceDynamics::process (const Parameters& p, juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>* key)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int n = std::min (buffer.getNumChannels(), 2);
    const bool stereo = n == 2;
    jassert ((size_t) numSamples <= dry[0].size());

    if (n > 0 && numSamples > 0)
    {
        detector.update (p.crossover, rate);
        audio.update (p.crossover, rate);

        const float b = p.bandFocus;
        // Band focus weights the two bands. Examples: -0.5 gives low 1 and high 0.5, 0.3 gives low
        // 0.7 and high 1, and values past ±1 turn one band fully off.
        const float wLow = b < -1.0f ? 1.0f : (b <= 0.0f ? 1.0f : (b <= 1.0f ? 1.0f - b : 0.0f));
        const float wHigh = b < -1.0f ? 0.0f : (b <= 0.0f ? 1.0f + b : 1.0f);

        const float la = clampTo (p.lookahead, 0.0f, 20.0f) * 0.001f;
        // Lookahead in ms is clamped to 0–20 and rounded to samples, at most 4095, within the
        // 4096-entry ring. At 48 kHz, 20 ms is 960 samples.
        const int lookAhead = (int) clampTo (std::nearbyint (la * (float) rate), 0.0f, 4095.0f);
        const float fs = (float) rate;
        // One-pole coefficients exp(-1/(τ·fs)), with τ floored at 0.1 ms so that the division
        // stays finite.
        const float attack = std::exp (-1.0f / (std::max (p.attack, 0.1f) * 0.001f * fs));
        const float release = std::exp (-1.0f / (std::max (p.release, 0.1f) * 0.001f * fs));

        const float amount = clampTo (p.makeup / 100.0f, 0.0f, 1.0f);
        // Makeup is the negative of the curve at 0 dB, capped at 48 dB and scaled by the makeup
        // fraction. The ratio 4, threshold -20 compressor above gives 15 dB, a factor of about
        // 5.62.
        const float mk = -std::min (curve (p, 0.0f), 48.0f) * amount;
        const float makeupGain = mk > -100.0f ? std::pow (10.0f, mk / 20.0f) : 0.0f;
        const float w = clampTo (p.wet, 0.0f, 1.0f);

        // A value that differs from the previous block's moves to it over this block.
        const float lastLow = previousLow, lastHigh = previousHigh, lastMakeup = previousMakeup, lastWet = previousWet;
        const bool rampFromLast = havePrevious;
        previousLow = wLow;
        previousHigh = wHigh;
        previousMakeup = makeupGain;
        previousWet = w;
        havePrevious = true;
        // Goes linearly in double precision from last to value and reaches value on the block's
        // final sample. The first block after prepare uses value unramped.
        const auto rampedAt = [&] (float last, float value, int i)
        {
            if (! rampFromLast || last == value)
                return value;
            const double from = last, to = value;
            return (float) (from + (to - from) * (double) (i + 1) / (double) numSamples);
        };

        const bool fishy = p.mode > 0.5f;
        const bool linked = p.stereoLink > 0.5f;
        const bool midSide = stereo && p.stereoMode > 0.5f;
        const int keyChannels = p.externalKey > 0.5f && key != nullptr ? std::min (key->getNumChannels(), 2) : 0;
        const bool delta = p.delta > 0.5f;
        const auto encode = [] (float (&v)[2])
        {
            const float l = v[0], r = v[1];
            v[0] = (l + r) * 0.5f;
            v[1] = (l - r) * 0.5f;
        };

        // In the mode where p.mode is above 0.5, half of the previous sample's correction is added
        // once one exists, with a clamp of -96..48 dB. Otherwise only the 48 dB cap applies.
        const auto target = [&] (float level, float correction, bool valid)
        {
            float c = curve (p, level);
            if (fishy && valid)
                return clampTo (c + 0.5f * correction, -96.0f, 48.0f);
            return std::min (c, 48.0f);
        };

        // A switch between the forms converts what the delay line and the crossovers hold.
        if (stereo && midSide != stateIsMidSide)
        {
            // Mid/side is (L+R)/2 and (L−R)/2, and L/R is M+S and M−S. Because the crossovers are
            // linear and the same on both channels, converting their state keeps the filters
            // continuous across the switch.
            const float scale = midSide ? 0.5f : 1.0f;
            const auto convert = [scale] (float& first, float& second)
            {
                const float l = first, r = second;
                first = (l + r) * scale;
                second = (l - r) * scale;
            };
            for (size_t i = 0; i < delayLeft.size(); ++i)
                convert (delayLeft[i], delayRight[i]);
            for (auto* crossover : { &detector, &audio })
                for (auto& section : crossover->state)
                    for (int k = 0; k < 2; ++k)
                        convert (section[0][k], section[1][k]);
            stateIsMidSide = midSide;
        }

        float sums[3] {}, peaks[3] {};
        for (int i = 0; i < numSamples; ++i)
        {
            // The input as it is (for the input meter) and as the chain takes it (mid and side in
            // "M/S"); what the detectors take: the chain's input, or the key.
            const float x[2] = { buffer.getSample (0, i), stereo ? buffer.getSample (1, i) : buffer.getSample (0, i) };
            float chainIn[2] = { x[0], x[1] };
            if (midSide)
                encode (chainIn);
            float detectorIn[2] = { chainIn[0], chainIn[1] };
            if (keyChannels > 0)
            {
                // A mono key on both sides; a stereo key's mid for a mono input.
                const float k0 = key->getSample (0, i);
                const float k1 = keyChannels == 2 ? key->getSample (1, i) : k0;
                detectorIn[0] = stereo || keyChannels == 1 ? k0 : (k0 + k1) * 0.5f;
                detectorIn[1] = stereo ? k1 : detectorIn[0];
                if (midSide)
                    encode (detectorIn);
            }

            float low[2], high[2];
            for (int ch = 0; ch < 2; ++ch)
                detector.split (ch, detectorIn[ch], low[ch], high[ch]);

            // The sums and peaks are for the input, low and high meters. In mono only channel 0
            // counts toward the sums, matching the n·numSamples divisor used later.
            sums[0] += stereo ? x[0] * x[0] + x[1] * x[1] : x[0] * x[0];
            sums[1] += stereo ? low[0] * low[0] + low[1] * low[1] : low[0] * low[0];
            sums[2] += stereo ? high[0] * high[0] + high[1] * high[1] : high[0] * high[0];
            for (int ch = 0; ch < 2; ++ch)
            {
                peaks[0] = std::max (peaks[0], std::abs (x[ch]));
                peaks[1] = std::max (peaks[1], std::abs (low[ch]));
                peaks[2] = std::max (peaks[2], std::abs (high[ch]));
            }

            delayLeft[(size_t) writeIndex] = chainIn[0];
            // In mono delayRight is not written, and the read below takes both sides from
            // delayLeft.
            if (stereo)
                delayRight[(size_t) writeIndex] = chainIn[1];

            // Gains per band (linked) or per band and channel (unlinked), in dB and linear.
            float factor[2][2]; // band, channel
            if (linked)
            {
                for (int band = 0; band < 2; ++band)
                {
                    const float* s = band == 0 ? low : high;
                    // Linked gain follows the louder channel of each band, so both channels get
                    // the same factor.
                    const float c = target (linkedDb (std::max (std::abs (s[0]), std::abs (s[1]))), linkedCorrection[band], linkedValid[band]);
                    float& g = linkedGain[band];
                    // Attack applies when the target has a larger magnitude than the current gain,
                    // and release otherwise. The unlinked branch below uses >= here instead.
                    g = c + (std::abs (c) > std::abs (g) ? attack : release) * (g - c);
                    factor[band][0] = factor[band][1] = g > -100.0f ? std::pow (10.0f, g * 0.05f) : 0.0f;
                }
                gainChange = (linkedGain[0] * wLow + linkedGain[1] * wHigh) / std::max (0.001f, wLow + wHigh);
            }
            else
            {
                const float levels[4] = { low[0], low[1], high[0], high[1] };
                for (int k = 0; k < 4; ++k)
                {
                    const float c = target (unlinkedDb (std::abs (levels[k])), unlinkedCorrection[k], unlinkedValid);
                    float& g = unlinkedGain[k];
                    g = c + (std::abs (c) >= std::abs (g) ? attack : release) * (g - c);
                    // 0.1660964 is 1/6.0206, which turns decibels into the log2 units that
                    // fastPow2 expects.
                    factor[k / 2][k % 2] = fastPow2 (g * 0.1660964f);
                }
                gainChange = ((unlinkedGain[0] + unlinkedGain[1]) * wLow + (unlinkedGain[2] + unlinkedGain[3]) * wHigh)
                             / std::max (0.001f, 2.0f * (wLow + wHigh));
            }

            // writeIndex − lookAhead may be negative, and masking with 4095 wraps it into the
            // ring. A lookahead of 0 reads the sample just written.
            const int readIndex = (writeIndex - lookAhead) & 4095;
            const float delayed[2] = { delayLeft[(size_t) readIndex], stereo ? delayRight[(size_t) readIndex] : delayLeft[(size_t) readIndex] };
            float lowA[2], highA[2];
            for (int ch = 0; ch < 2; ++ch)
                audio.split (ch, delayed[ch], lowA[ch], highA[ch]);

            // Correction, measured on the delayed bands before and after their gain.
            if (linked)
            {
                for (int band = 0; band < 2; ++band)
                {
                    const float* s = band == 0 ? lowA : highA;
                    const float f = factor[band][0];
                    const float in = linkedDb (std::max (std::abs (s[0]), std::abs (s[1])));
                    const float out = linkedDb (std::max (std::abs (s[0] * f), std::abs (s[1] * f)));
                    // Correction is the curve's wanted change minus the change the gain actually
                    // made, in dB. target adds half of it on the next sample.
                    linkedCorrection[band] = curve (p, in) - (out - in);
                    linkedValid[band] = true;
                }
            }
            else
            {
                const float bands[4] = { lowA[0], lowA[1], highA[0], highA[1] };
                for (int k = 0; k < 4; ++k)
                {
                    const float in = unlinkedDb (std::abs (bands[k]));
                    const float out = unlinkedDb (std::abs (bands[k] * factor[k / 2][k % 2]));
                    unlinkedCorrection[k] = curve (p, in) - (out - in);
                }
                unlinkedValid = true;
            }

            float processed[2] {}, drySum[2] {};
            for (int ch = 0; ch < n; ++ch)
            {
                // The dry signal is the sum of the delayed bands, so it goes through the same
                // crossover as the processed signal.
                drySum[ch] = lowA[ch] + highA[ch];
                processed[ch] = (lowA[ch] * factor[0][ch] * rampedAt (lastLow, wLow, i) + highA[ch] * factor[1][ch] * rampedAt (lastHigh, wHigh, i)) * rampedAt (lastMakeup, makeupGain, i);
            }
            // Mid and side back to left and right.
            for (auto* v : { processed, drySum })
                if (midSide)
                {
                    const float m = v[0], s = v[1];
                    v[0] = m + s;
                    v[1] = m - s;
                }
            for (int ch = 0; ch < n; ++ch)
            {
                dry[ch][(size_t) i] = drySum[ch];
                buffer.setSample (ch, i, processed[ch]);
            }

            writeIndex = (writeIndex + 1) & 4095;
        }

        // Soft clip, each oversampler on its own, channel by channel.
        const bool clip = p.clip > 0.5f;
        if (clip)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                for (int ch = 0; ch < n; ++ch)
                {
                    buffer.setSample (ch, i, clipped.processSample (ch, buffer.getSample (ch, i), true));
                    dry[ch][(size_t) i] = dryPath.processSample (ch, dry[ch][(size_t) i], false);
                }
            }
        }
        else if (clipWasActive)
        {
            // Clearing on the block where the clip turns off means a later switch back on starts
            // from silence, not from stale filter state.
            clipped.clear();
            dryPath.clear();
        }
        clipWasActive = clip;

        float wetSum = 0.0f, wetPeak = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            float square = 0.0f;
            for (int ch = 0; ch < n; ++ch)
            {
                const float v = buffer.getSample (ch, i);
                wetPeak = std::max (wetPeak, std::abs (v));
                // The wet meter takes the processed signal before the mix with dry.
                square = ch == 0 ? v * v : square + v * v;
                const float d = dry[ch][(size_t) i];
                // Delta mode outputs only the difference between processed and dry, scaled by the
                // wet amount. Otherwise the result goes from dry at 0 to processed at 1.
                buffer.setSample (ch, i, delta ? (v - d) * rampedAt (lastWet, w, i) : d + (v - d) * rampedAt (lastWet, w, i));
            }
            wetSum += square;
        }

        // The divisor counts every channel sample, and the floor of 1 keeps it nonzero. Meters
        // keep their old values when a block has no samples or channels.
        const float count = (float) std::max (1, n * numSamples);
        const float allSums[4] = { sums[0], sums[1], sums[2], wetSum };
        const float allPeaks[4] = { peaks[0], peaks[1], peaks[2], wetPeak };
        for (int k = 0; k < 4; ++k)
        {
            rms[k] = std::sqrt (allSums[k] / count);
            peak[k] = allPeaks[k];
        }
    }

    // The ballistics run even on empty blocks, where dt is 0 and the level stays the same.
    const float dt = (float) ((double) numSamples / rate);
    for (int k = 0; k < 4; ++k)
    {
        const float rmsDb = meterDb (rms[k]);
        const float peakDbValue = meterDb (peak[k]);
        if (dt > 0.0f)
        {
            // The level rises with a 30 ms constant and falls with 280 ms. For a 480-sample block
            // at 48 kHz, dt is 0.01 s and a fall keeps about 96.5% of the gap.
            const float tau = rmsDb > levelState[k] ? 0.03f : 0.28f;
            levelState[k] = rmsDb + (levelState[k] - rmsDb) * std::exp (-dt / tau);
        }
        const float candidate = std::max (peakDbValue, levelState[k]);
        // A new peak is held for 1 second and then falls at 30 dB per second, never below the
        // current level.
        if (candidate >= peakState[k])
        {
            peakState[k] = candidate;
            holdSeconds[k] = 1.0f;
        }
        else
        {
            holdSeconds[k] -= dt;
            if (holdSeconds[k] <= 0.0f)
                peakState[k] = std::max (peakState[k] - 30.0f * dt, levelState[k]);
        }
        levelDb[(size_t) k] = levelState[k];
        peakDb[(size_t) k] = peakState[k];
    }
    gainChangeDb = gainChange;
}
