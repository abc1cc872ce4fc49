/*
 * Synthesises the game's sounds from formulas and writes them as MP3 or CAF files. A name is
 * looked up in a table of functions; each builds float samples by running a voice through render,
 * then shapes and normalises them into a Pcm. The menu tune instead mixes many rendered voices
 * into a circular stereo buffer. Both writers convert the samples to 16-bit integers, build the
 * whole file in memory and rename a temporary file over the target as the last step. Noise comes
 * from fixed seeds, so the order in which voices draw from a generator is part of the result.
 */
#include "Sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <stdexcept>

namespace assetgen {

namespace {

constexpr double kTau = 2 * std::numbers::pi;
constexpr int kRate = 44100;

// Note 69 is 440 Hz and 12 steps double the frequency, so 81 gives 880 Hz; fractions of a step
// work too.
double hz(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12);
}

// The same noise on every run.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    double next() {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The low 8 bits are
        // dropped, and the remaining 24-bit value divided by 2^23 lies in 0 to 2, so the result
        // runs from -1 up to just below 1.
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) / double(1u << 23) - 1.0;
    }

private:
    uint32_t state_;
};

// Calls the voice once per sample in rising time order. Voices that carry a phase, a filter or a
// noise state from one call to the next depend on this.
std::vector<float> render(double seconds, const std::function<double(double)>& voice) {
    std::vector<float> out(static_cast<size_t>(std::lround(seconds * kRate)));
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(voice(double(i) / kRate));
    return out;
}

// Short linear fades at both ends so a sound never starts or stops with a click.
void fadeEnds(std::vector<float>& s, double inSeconds, double outSeconds) {
    const size_t in = static_cast<size_t>(inSeconds * kRate),
                 out = static_cast<size_t>(outSeconds * kRate);
    // The outermost sample is multiplied by 0 and the gain climbs from there; 0.0005 seconds is 22
    // samples. A fade of zero length skips its loop, so it never divides by zero.
    for (size_t i = 0; i < in && i < s.size(); ++i) s[i] *= float(double(i) / in);
    for (size_t i = 0; i < out && i < s.size(); ++i) s[s.size() - 1 - i] *= float(double(i) / out);
}

void normalise(std::vector<float>& s, double peak) {
    float highest = 0;
    for (float v : s) highest = std::max(highest, std::abs(v));
    if (highest <= 0) return;
    for (float& v : s) v = static_cast<float>(v * peak / highest);
}

Pcm mono(std::vector<float> samples) {
    return Pcm{kRate, 1, std::move(samples)};
}

// ------------------------------------------------------------------ instruments
// A bell made by frequency modulation: bright at the strike, mellow as it rings.
double bell(double f, double t, double decay, double brightness) {
    // The first factor rises from 0 within a few milliseconds to avoid a click, and the second
    // lets the note die away. It expects t >= 0; before the strike the exponentials would grow
    // instead.
    const double env = (1 - std::exp(-t / 0.002)) * std::exp(-t * decay);
    // The modulation depth sets the brightness. With brightness 1.5 it starts at 1.75 and settles
    // towards 0.25, so a little colour remains in the tail.
    const double index = brightness * std::exp(-t * 8) + 0.25;
    return env * (std::sin(kTau * f * t + index * std::sin(kTau * 2 * f * t)) +
                  0.2 * std::sin(kTau * 3 * f * t) * std::exp(-t * 14));
}

// A soft mallet: a sine with a quickly dying overtone.
double mallet(double f, double t) {
    // The overtone two octaves up has its own decay on top of this one, so it fades at 32 per
    // second against 7 for the fundamental.
    const double env = (1 - std::exp(-t / 0.003)) * std::exp(-t * 7);
    return env * (std::sin(kTau * f * t) + 0.35 * std::sin(kTau * 4 * f * t) * std::exp(-t * 25));
}

// ------------------------------------------------------------------ effects
Pcm click() {
    Noise noise(3);
    double phase = 0, lowpassed = 0;
    auto s = render(0.075, [&](double t) {
        const double f = 900 + 500 * std::exp(-t * 45);
        // The pitch glides from 1400 Hz towards 900 Hz, so the phase is summed sample by sample;
        // sin(kTau * f * t) with a changing f would give the wrong pitch.
        phase += kTau * f / kRate;
        // A one-pole low-pass: the value moves a quarter of the way to the new noise sample, which
        // takes the hiss out of the short burst at the strike.
        lowpassed += 0.25 * (noise.next() - lowpassed);
        const double env = (1 - std::exp(-t / 0.0006)) * std::exp(-t * 60);
        return env * (0.6 * std::sin(phase) + 0.15 * std::sin(2 * phase) * std::exp(-t * 120)) +
               0.25 * lowpassed * std::exp(-t * 700);
    });
    fadeEnds(s, 0.0005, 0.006);
    normalise(s, 0.7);
    return mono(std::move(s));
}

Pcm chime() {
    const double first = hz(83), second = hz(88);  // B5 then E6
    auto s = render(0.8, [&](double t) {
        double v = 0.5 * bell(first, t, 6, 1.5);
        // The second bell needs its own clock starting at 0, and must stay out until then because
        // bell is not meant for negative time.
        if (t >= 0.11) v += 0.55 * bell(second, t - 0.11, 4.5, 1.6);
        return v;
    });
    fadeEnds(s, 0.0005, 0.04);
    normalise(s, 0.85);
    return mono(std::move(s));
}

Pcm buzz() {
    const double length = 0.36;
    double phaseA = 0, phaseB = 0, lowpassed = 0;
    auto s = render(length, [&](double t) {
        // The pitch sags from 118 Hz to 94 Hz over the sound. The second oscillator runs 2.8
        // percent sharp, so the two beat against each other and sound rough.
        const double f = 118 - 24 * t / length;
        phaseA += kTau * f / kRate;
        phaseB += kTau * f * 1.028 / kRate;
        double saw = 0;
        // Fourteen harmonics at strength 1/k approximate a sawtooth. The highest stays under 1700
        // Hz, far below half the sample rate, so nothing folds back as aliasing.
        for (int k = 1; k <= 14; ++k) saw += (std::sin(k * phaseA) + std::sin(k * phaseB)) / k;
        lowpassed += 0.22 * (saw - lowpassed);
        // The volume swings between 1 and 0.7, 22 times a second.
        const double tremolo = 1 - 0.3 * (0.5 + 0.5 * std::sin(kTau * 22 * t));
        const double release = std::clamp((length - t) / 0.09, 0.0, 1.0);
        return lowpassed * tremolo * (1 - std::exp(-t / 0.004)) * release;
    });
    fadeEnds(s, 0.001, 0.005);
    normalise(s, 0.7);
    return mono(std::move(s));
}

Pcm alarm() {
    // Three pairs of rising beeps.
    struct Beep {
        double at, f;
    };
    std::vector<Beep> beeps;
    // Pairs start at 0, 0.6 and 1.2 seconds, with the higher beep 0.17 after the lower. The last
    // one ends at 1.5, which leaves a quarter second of silence in the 1.75 rendered.
    for (int pair = 0; pair < 3; ++pair) {
        beeps.push_back({pair * 0.6, hz(84)});
        beeps.push_back({pair * 0.6 + 0.17, hz(88)});
    }
    const double beepLength = 0.13;
    auto s = render(1.75, [&](double t) {
        double v = 0;
        for (const Beep& b : beeps) {
            const double local = t - b.at;
            if (local < 0 || local > beepLength) continue;
            // The smallest of the three wins: a 4 ms rise, a level of 1, then a 20 ms fall. Beeps
            // therefore begin and end at zero, and no fadeEnds is needed.
            const double env = std::min({1.0, local / 0.004, (beepLength - local) / 0.02});
            v += env * (std::sin(kTau * b.f * local) + 0.25 * std::sin(kTau * 3 * b.f * local));
        }
        return v;
    });
    normalise(s, 0.8);
    return mono(std::move(s));
}

// ------------------------------------------------------------------ the menu tune
// Sixteen bars at 120 beats a minute, in C major. Every note is written into a circular buffer,
// so what rings past the end sounds again at the start and the loop has no seam.
class LoopMix {
public:
    explicit LoopMix(double seconds)
        : frames_(static_cast<size_t>(std::lround(seconds * kRate))),
          left_(frames_),
          right_(frames_) {}

    void add(double startSeconds, const std::vector<float>& voice, double gain, double pan) {
        // Maps pan -1..1 to an angle of 0..90 degrees, so left and right gains keep a constant
        // total power: -1 is all left, and 0 gives about 0.707 of the gain on both sides.
        const double angle = (pan + 1) * std::numbers::pi / 4;
        const double l = std::cos(angle) * gain, r = std::sin(angle) * gain;
        const size_t start = static_cast<size_t>(std::lround(startSeconds * kRate));
        for (size_t i = 0; i < voice.size(); ++i) {
            // The modulo carries a tail past the last frame round to the beginning, where it is
            // added to what is already there.
            const size_t at = (start + i) % frames_;
            left_[at] += static_cast<float>(voice[i] * l);
            right_[at] += static_cast<float>(voice[i] * r);
        }
    }

    Pcm finish() {
        std::vector<float> both;
        both.reserve(frames_ * 2);
        for (size_t i = 0; i < frames_; ++i) {
            // tanh bends overlapping peaks smoothly below 1 instead of cutting them off. It must
            // come before normalise, which then sets the final level for both channels together
            // and so keeps the stereo balance.
            both.push_back(static_cast<float>(std::tanh(left_[i] * 1.2)));
            both.push_back(static_cast<float>(std::tanh(right_[i] * 1.2)));
        }
        normalise(both, 0.89);
        return Pcm{kRate, 2, std::move(both)};
    }

private:
    size_t frames_;
    std::vector<float> left_, right_;
};

struct Note {
    double beat, beats;
    int midi;
};

Pcm menuLoop() {
    constexpr double kBeat = 0.5;
    constexpr int kBars = 16;
    // 16 bars of 4 beats at half a second make 32 seconds, or 1,411,200 frames per channel.
    LoopMix mix(kBars * 4 * kBeat);
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};  // C Am F G
    // Kick, clap and both hats draw from this one generator in turn, so reordering them or
    // changing a length alters the noise in those that follow.
    Noise noise(17);

    const auto kick = render(0.35, [&](double t) {
        // This is the integral of a frequency of 50 + 100 * exp(-30t), so the drum drops from 150
        // Hz towards 50 Hz without a jump in phase.
        const double phase = kTau * (50 * t + 100 / 30.0 * (1 - std::exp(-t * 30)));
        return std::sin(phase) * std::exp(-t * 9) + 0.3 * noise.next() * std::exp(-t * 400);
    });
    double hp = 0, previous = 0, lp = 0;
    const auto clap = render(0.25, [&](double t) {
        const double n = noise.next();
        // A one-pole high-pass: steady input cancels in n - previous, which removes the rumble.
        // The low-pass below then trims the top, leaving a band of noise in the middle.
        hp = 0.8 * (hp + n - previous);
        previous = n;
        lp += 0.5 * (hp - lp);
        return lp * std::exp(-t * 22) + 0.3 * std::sin(kTau * 200 * t) * std::exp(-t * 30);
    });
    double last = 0;
    auto hatOf = [&](double decay, double length) {
        return render(length, [&, decay](double t) {
            const double n = noise.next();
            // The difference between neighbouring noise samples favours high frequencies, which
            // gives the metallic hiss.
            const double v = n - last;
            last = n;
            return v * std::exp(-t * decay);
        });
    };
    const auto hat = hatOf(70, 0.05);
    const auto openHat = hatOf(12, 0.25);

    for (int bar = 0; bar < kBars; ++bar) {
        const double t0 = bar * 4 * kBeat;
        const auto& chord = chords[bar % 4];
        // Drums.
        mix.add(t0, kick, 0.42, 0);
        mix.add(t0 + 2 * kBeat, kick, 0.42, 0);
        // In odd bars an extra, softer kick on the half beat after 3 leads into the next bar, and
        // the last hat of the bar is the open one.
        if (bar % 2 == 1) mix.add(t0 + 3.5 * kBeat, kick, 0.28, 0);
        mix.add(t0 + kBeat, clap, 0.2, -0.05);
        mix.add(t0 + 3 * kBeat, clap, 0.2, -0.05);
        for (int e = 0; e < 8; ++e) {
            const bool open = bar % 2 == 1 && e == 7;
            mix.add(t0 + e * kBeat / 2, open ? openHat : hat, open ? 0.06 : (e % 2 ? 0.09 : 0.05),
                    0.3);
        }
        // The final bar adds a roll of four claps an eighth of a second apart, with gains 0.10,
        // 0.14, 0.18 and 0.22, to lead back to the start of the loop.
        if (bar == kBars - 1) {
            for (int s = 0; s < 4; ++s)
                mix.add(t0 + 3 * kBeat + s * kBeat / 4, clap, 0.1 + 0.04 * s, 0.1);
        }
        // Bass: root, root, octave, fifth, on a lilting rhythm.
        const int root = chord[0] - 12 - (chord[0] > 57 ? 12 : 0);
        const Note bass[4] = {
            {0, 1.5, root}, {1.5, 0.5, root}, {2, 1, root + 12}, {3, 1, root + 7}};
        for (const Note& n : bass) {
            const double f = hz(n.midi), length = n.beats * kBeat;
            mix.add(t0 + n.beat * kBeat,
                    render(length + 0.05,
                           [&](double t) {
                               // The extra 0.05 seconds after the written length is a release ramp
                               // to zero, so a note cut short by the next does not click.
                               const double env = (1 - std::exp(-t / 0.005)) * std::exp(-t * 3) *
                                                  std::clamp((length + 0.05 - t) / 0.05, 0.0, 1.0);
                               return env *
                                      (std::sin(kTau * f * t) + 0.35 * std::sin(kTau * 2 * f * t) +
                                       0.1 * std::sin(kTau * 3 * f * t));
                           }),
                    0.28, 0);
        }
        // Mallet arpeggio in eighths.
        const int arp[8] = {chord[0], chord[1], chord[2],      chord[0] + 12,
                            chord[2], chord[1], chord[0] + 12, chord[2]};
        // An octave above the chord: C major plays 72, 76, 79, 84, 79, 76, 84, 79, with even steps
        // to the left and odd ones to the right.
        for (int e = 0; e < 8; ++e) {
            const double f = hz(arp[e] + 12);
            mix.add(t0 + e * kBeat / 2, render(0.6, [&](double t) { return mallet(f, t); }), 0.1,
                    e % 2 ? 0.35 : -0.35);
        }
        // A soft pad holds the chord across the bar.
        for (int v = 0; v < 3; ++v) {
            const double f = hz(chord[v]);
            // The pad rings half a second beyond its two-second bar, so its fade-out overlaps the
            // quarter-second fade-in of the next chord. In the last bar that overlap wraps round
            // to the first.
            const double length = 4 * kBeat;
            mix.add(t0,
                    render(length + 0.5,
                           [&](double t) {
                               const double env = std::min(1.0, t / 0.25) *
                                                  std::clamp((length + 0.5 - t) / 0.5, 0.0, 1.0);
                               return env * (std::sin(kTau * f * t) +
                                             std::sin(kTau * f * 1.003 * t + 1) / 3 +
                                             std::sin(kTau * 3 * f * t) / 12);
                           }),
                    0.045, -0.5 + 0.5 * v);
        }
    }

    // Beats count from the start of the loop and must stay within its 64. The last note starts at
    // beat 63, and its release and echo run past the end into the opening bar.
    static const std::vector<Note> melody = {
        {0, 1, 76},     {1, 1, 79},     {2, .5, 81},    {2.5, .5, 79},  {3, 1, 76},
        {4, 1, 72},     {5, 1, 76},     {6, 2, 74},     {8, 1, 77},     {9, 1, 81},
        {10, .5, 79},   {10.5, .5, 77}, {11, 1, 76},    {12, 1, 74},    {13, 1, 79},
        {14, 2, 71},    {16, 1, 76},    {17, 1, 79},    {18, 1, 84},    {19, .5, 83},
        {19.5, .5, 81}, {20, 1, 81},    {21, 1, 79},    {22, 2, 76},    {24, .5, 77},
        {24.5, .5, 79}, {25, 1, 81},    {26, 1, 84},    {27, 1, 81},    {28, 2, 79},
        {30, 1, 74},    {31, 1, 71},    {32, .5, 84},   {32.5, .5, 83}, {33, 1, 84},
        {34, 1, 79},    {35, 1, 76},    {36, .5, 81},   {36.5, .5, 79}, {37, 1, 81},
        {38, 2, 76},    {40, .5, 77},   {40.5, .5, 76}, {41, 1, 77},    {42, 1, 81},
        {43, 1, 84},    {44, 1, 83},    {45, 1, 81},    {46, 2, 79},    {48, 1, 88},
        {49, .5, 86},   {49.5, .5, 84}, {50, 1, 79},    {51, 1, 84},    {52, 1, 84},
        {53, .5, 83},   {53.5, .5, 81}, {54, 2, 76},    {56, 1, 77},    {57, 1, 81},
        {58, 1, 84},    {59, 1, 86},    {60, 1, 83},    {61, 1, 79},    {62, 1, 86},
        {63, 1, 83},
    };
    for (const Note& n : melody) {
        const double f = hz(n.midi), length = n.beats * kBeat;
        const auto voice = render(length + 0.25, [&](double t) {
            const double vibrato = t > 0.2 ? 0.003 * std::sin(kTau * 5.5 * t) : 0;
            const double release = std::clamp((length + 0.25 - t) / 0.25, 0.0, 1.0);
            // A quick attack, then a fall from full level to a sustain of 0.6, closed by the
            // release after the written length.
            const double env =
                (1 - std::exp(-t / 0.006)) * (0.6 + 0.4 * std::exp(-t * 5)) * release;
            const double index = 1.1 * std::exp(-t * 4) + 0.3;
            return env * std::sin(kTau * f * (1 + vibrato) * t + index * std::sin(kTau * f * t));
        });
        mix.add(n.beat * kBeat, voice, 0.24, 0);
        // A dotted-eighth echo to the side.
        mix.add(n.beat * kBeat + 0.75 * kBeat, voice, 0.06, 0.6);
    }
    return mix.finish();
}

// Built on the first call and kept for the life of the program, so the returned reference and
// iterators into it stay valid. A new sound needs an entry here to be found by name.
const std::map<std::string, std::function<Pcm()>>& synths() {
    static const std::map<std::string, std::function<Pcm()>> table = {
        {"click", click},        {"chime", chime}, {"buzz", buzz},
        {"menu_loop", menuLoop}, {"alarm", alarm},
    };
    return table;
}

// Full scale maps to 32767 on both sides; the clamp stops louder samples from wrapping round to
// the opposite sign.
int16_t toInt16(float v) {
    return static_cast<int16_t>(std::clamp(std::lround(v * 32767.0), -32768L, 32767L));
}

// Inside single quotes the shell treats all other characters literally. A single quote closes the
// string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The temporary name is the target plus a suffix, so both lie in the same directory and the rename
// needs no copying across file systems.
void replace(const std::string& temporary, const std::string& path) {
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) throw std::runtime_error("cannot write " + path + ": " + error.message());
}

}  // namespace

// Runs the synthesis afresh on each call; nothing is cached, so callers should keep the result of
// a long sound such as the menu loop.
Pcm synthesise(const std::string& name) {
    auto it = synths().find(name);
    if (it == synths().end()) throw std::runtime_error("no sound named " + name);
    return it->second();
}

// Names come out in alphabetical order, because the table is a sorted map.
std::vector<std::string> soundNames() {
    std::vector<std::string> names;
    for (const auto& [name, synth] : synths()) names.push_back(name);
    return names;
}

void writeMp3(const Pcm& pcm, const std::string& path, const std::string& lame, int kbps) {
    // lame reads a WAV file more dependably than raw samples on a pipe.
    const std::string wave = path + ".wav.part", temporary = path + ".part";
    {
        std::vector<uint8_t> out;
        // Writes the lowest byte first, as WAV requires; writeCaf has a counterpart in the
        // opposite order.
        auto put = [&](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        };
        auto tag = [&](const char* four) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(four[i]));
        };
        const uint32_t dataBytes = static_cast<uint32_t>(pcm.samples.size() * 2);
        tag("RIFF");
        // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format
        // chunk and 8 for the data header make 36, plus the samples.
        put(36 + dataBytes, 4);
        tag("WAVE");
        tag("fmt ");
        put(16, 4);
        put(1, 2);  // linear PCM
        put(static_cast<uint32_t>(pcm.channels), 2);
        put(static_cast<uint32_t>(pcm.rate), 4);
        // Bytes per second, then bytes per frame: at 44100 Hz, mono gives 88200 and 2, stereo
        // 176400 and 4.
        put(static_cast<uint32_t>(pcm.rate * pcm.channels * 2), 4);
        put(static_cast<uint32_t>(pcm.channels * 2), 2);
        put(16, 2);
        tag("data");
        put(dataBytes, 4);
        for (float v : pcm.samples) put(static_cast<uint16_t>(toInt16(v)), 2);
        // The stream closes at the end of this block, so the data is flushed before lame opens the
        // file.
        std::ofstream file(wave, std::ios::binary);
        file.write(reinterpret_cast<const char*>(out.data()),
                   static_cast<std::streamsize>(out.size()));
        if (!file) throw std::runtime_error("cannot write " + wave);
    }
    // Mono input is encoded as mono and anything else as joint stereo. The paths and the program
    // name are quoted because the command passes through a shell.
    const std::string command = shellQuote(lame) + " --quiet --noreplaygain -m " +
                                (pcm.channels == 1 ? "m" : "j") + " -b " + std::to_string(kbps) +
                                " " + shellQuote(wave) + " " + shellQuote(temporary);
    const int status = std::system(command.c_str());
    // The WAV is removed before the status is checked, so it goes away on failure as well. A
    // failed encode throws before the rename and leaves an existing target as it was.
    std::filesystem::remove(wave);
    if (status != 0) throw std::runtime_error("lame failed on " + path);
    replace(temporary, path);
}

void writeCaf(const Pcm& pcm, const std::string& path) {
    std::vector<uint8_t> out;
    // Writes the highest byte first, the order CAF uses for its headers and, with the format flags
    // below, for the samples too.
    auto put = [&](uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    auto tag = [&](const char* four) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(four[i]));
    };
    tag("caff");
    put(1, 2);  // file version
    put(0, 2);  // flags
    tag("desc");
    // The size of the description: an 8-byte rate, then six 4-byte fields.
    put(32, 8);
    double rate = pcm.rate;
    uint64_t rateBits = 0;
    static_assert(sizeof(rate) == sizeof(rateBits));
    // Copies the bits of the double into an integer so that put can write them in big-endian order
    // whatever the order of the host.
    std::memcpy(&rateBits, &rate, sizeof rate);
    put(rateBits, 8);
    tag("lpcm");
    put(0, 4);                 // flags: big-endian signed integers
    put(2 * pcm.channels, 4);  // bytes per packet
    put(1, 4);                 // frames per packet
    put(pcm.channels, 4);      // channels per frame
    put(16, 4);                // bits per channel
    tag("data");
    // The chunk size includes the 4-byte edit count that precedes the samples.
    put(4 + pcm.samples.size() * 2, 8);
    put(0, 4);  // edit count
    for (float v : pcm.samples) put(static_cast<uint16_t>(toInt16(v)), 2);
    const std::string temporary = path + ".part";
    {
        std::ofstream file(temporary, std::ios::binary);
        file.write(reinterpret_cast<const char*>(out.data()),
                   static_cast<std::streamsize>(out.size()));
        if (!file) throw std::runtime_error("cannot write " + path);
    }
    replace(temporary, path);
}

}  // namespace assetgen
