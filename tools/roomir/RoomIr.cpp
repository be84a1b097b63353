// Synthesises the room insert's five impulse responses as stereo 44100 Hz PCM WAV files.
//
// Each response is made of
// - early reflections: an image-source model of a shoebox room sized to the room's name, heard by
//   two microphones a little apart; every image arrives through a windowed-sinc fractional delay
//   whose cutoff drops with each wall it met, so the reflections are band-limited and darken
//   with their order;
// - a late tail: independent (decorrelated) noise per channel, split into octave bands, each band
//   decaying exponentially at its own reverberation time, faded in where the early part thins out
//   and matched to its level;
// - a fade-out over the last fifth, so the response ends in silence at its fixed length.
// Everything is seeded: the same tool writes the same bytes on every machine.
//
// Usage: tindrel_roomir <output folder>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr double speedOfSound = 343.0;
constexpr double pi = 3.14159265358979323846;
constexpr int numBands = 8;
constexpr double bandCentres[numBands] = { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0 };

struct Room
{
    const char* name;        // the room's own name, also stored in the file's INFO chunk
    const char* fileName;
    int frames;
    int bits;
    int fileBytes;           // the whole file, padded with a JUNK chunk
    double size[3];          // metres
    double source[3];
    double listener[3];
    double micSpacing;       // metres between the two microphones, along x
    double reflectance;      // pressure reflection coefficient of every wall
    double darkening;        // an image's sinc cutoff is multiplied by this per reflection
    double earlyEnd;         // seconds after the direct sound where the image model hands over
    double rt60[numBands];   // seconds, per octave band
    uint64_t seed;
};

const Room rooms[] = {
    { "SMALL BOOTH", "SmallBooth.wav", 12874, 24, 78440, { 2.1, 1.7, 2.3 }, { 0.7, 0.6, 1.3 }, { 1.4, 1.1, 1.2 }, 0.17,
      0.78, 0.86, 0.030, { 0.22, 0.20, 0.17, 0.15, 0.13, 0.11, 0.09, 0.08 }, 0x5eed0001 },
    { "LARGE BOOTH", "LargeBooth.wav", 15610, 24, 94876, { 3.4, 2.8, 2.6 }, { 1.0, 0.9, 1.4 }, { 2.3, 1.8, 1.3 }, 0.2,
      0.80, 0.89, 0.040, { 0.28, 0.26, 0.23, 0.20, 0.18, 0.15, 0.12, 0.10 }, 0x5eed0002 },
    { "BRIGHT ROOM", "BrightRoom.wav", 12352, 16, 50606, { 4.8, 3.9, 2.9 }, { 1.5, 1.2, 1.5 }, { 3.2, 2.6, 1.6 }, 0.25,
      0.90, 0.985, 0.045, { 0.20, 0.21, 0.22, 0.23, 0.23, 0.22, 0.20, 0.18 }, 0x5eed0003 },
    { "LARGE ROOM", "LargeRoom.wav", 20384, 16, 82874, { 9.5, 7.2, 3.8 }, { 2.5, 2.0, 1.6 }, { 6.4, 4.6, 1.7 }, 0.3,
      0.85, 0.93, 0.070, { 0.42, 0.40, 0.37, 0.34, 0.30, 0.26, 0.21, 0.17 }, 0x5eed0004 },
    { "STUDIO", "Studio.wav", 10792, 16, 44354, { 5.5, 4.4, 3.0 }, { 1.8, 1.6, 1.4 }, { 3.6, 2.9, 1.3 }, 0.2,
      0.62, 0.84, 0.035, { 0.18, 0.16, 0.14, 0.13, 0.12, 0.11, 0.10, 0.09 }, 0x5eed0005 },
};

// SplitMix64: portable and fully specified, unlike the standard library's distributions.
struct Random
{
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); } // [0, 1)
    double gaussian()
    {
        const double u1 = 1.0 - uniform();
        const double u2 = uniform();
        return std::sqrt (-2.0 * std::log (u1)) * std::cos (2.0 * pi * u2);
    }
};

struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    double process (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    // Constant 0 dB peak gain band-pass.
    static Biquad bandPass (double f, double q)
    {
        const double w = 2.0 * pi * f / sampleRate, alpha = std::sin (w) / (2.0 * q), a0 = 1.0 + alpha;
        return { alpha / a0, 0.0, -alpha / a0, -2.0 * std::cos (w) / a0, (1.0 - alpha) / a0 };
    }
    static Biquad highPass (double f, double q)
    {
        const double w = 2.0 * pi * f / sampleRate, alpha = std::sin (w) / (2.0 * q), c = std::cos (w), a0 = 1.0 + alpha;
        return { (1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
    }
    static Biquad lowPass (double f, double q)
    {
        const double w = 2.0 * pi * f / sampleRate, alpha = std::sin (w) / (2.0 * q), c = std::cos (w), a0 = 1.0 + alpha;
        return { (1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
    }
};

// Adds a band-limited impulse of the given gain at a fractional position: a Hann-windowed sinc
// with its cutoff at `cutoff` times half the sample rate.
void addImpulse (std::vector<double>& out, double position, double gain, double cutoff)
{
    constexpr int halfLength = 24;
    const int centre = (int) std::floor (position);
    for (int k = centre - halfLength + 1; k <= centre + halfLength; ++k)
    {
        if (k < 0 || k >= (int) out.size())
            continue;
        const double t = (double) k - position;
        const double x = pi * cutoff * t;
        const double sinc = std::abs (x) < 1e-12 ? 1.0 : std::sin (x) / x;
        const double window = 0.5 + 0.5 * std::cos (pi * t / (double) halfLength);
        out[(size_t) k] += gain * cutoff * sinc * window;
    }
}

double distance (const double a[3], const double b[3])
{
    return std::sqrt ((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

constexpr int leadIn = 24;   // samples before the direct sound, room for the sinc's first half

// Image sources up to the early part's end, for one microphone. Returns the level of the direct
// sound so that both channels share one reference.
void addEarlyReflections (const Room& room, const double mic[3], std::vector<double>& out, double directDistance)
{
    const double maxDistance = directDistance + room.earlyEnd * speedOfSound;
    int maxIndex[3];
    for (int a = 0; a < 3; ++a)
        maxIndex[a] = (int) std::ceil (maxDistance / (2.0 * room.size[a])) + 1;

    for (int kx = -maxIndex[0]; kx <= maxIndex[0]; ++kx)
    for (int ux = 0; ux < 2; ++ux)
    for (int ky = -maxIndex[1]; ky <= maxIndex[1]; ++ky)
    for (int uy = 0; uy < 2; ++uy)
    for (int kz = -maxIndex[2]; kz <= maxIndex[2]; ++kz)
    for (int uz = 0; uz < 2; ++uz)
    {
        const int k[3] = { kx, ky, kz }, u[3] = { ux, uy, uz };
        double image[3];
        int reflections = 0;
        for (int a = 0; a < 3; ++a)
        {
            image[a] = (1 - 2 * u[a]) * room.source[a] + 2.0 * k[a] * room.size[a];
            reflections += std::abs (k[a] - u[a]) + std::abs (k[a]);
        }
        const double d = distance (image, mic);
        if (d > maxDistance)
            continue;
        const double gain = std::pow (room.reflectance, reflections) * directDistance / d;
        const double delay = (d - directDistance) / speedOfSound * sampleRate + leadIn;
        addImpulse (out, delay, gain, 0.92 * std::pow (room.darkening, reflections));
    }
}

std::vector<double> lateTail (const Room& room, uint64_t seed, int frames)
{
    Random random { seed };
    std::vector<double> white ((size_t) frames);
    for (auto& w : white)
        w = random.gaussian();

    std::vector<double> tail ((size_t) frames, 0.0);
    for (int b = 0; b < numBands; ++b)
    {
        auto filter = Biquad::bandPass (bandCentres[b], 1.2);
        const double perSample = std::exp (-6.907755 / (room.rt60[b] * sampleRate));   // -60 dB per rt60
        double envelope = 1.0;
        for (int i = 0; i < frames; ++i)
        {
            tail[(size_t) i] += filter.process (white[(size_t) i]) * (i >= leadIn ? envelope : 0.0);
            if (i >= leadIn)
                envelope *= perSample;
        }
    }

    auto highPass = Biquad::highPass (40.0, 0.707);
    auto lowPass = Biquad::lowPass (18000.0, 0.707);
    for (auto& x : tail)
        x = lowPass.process (highPass.process (x));
    return tail;
}

double energy (const std::vector<double>& v, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += v[(size_t) i] * v[(size_t) i];
    return sum;
}

std::array<std::vector<double>, 2> synthesise (const Room& room)
{
    const int frames = room.frames;
    const int earlyEnd = leadIn + (int) std::lround (room.earlyEnd * sampleRate);
    const int fadeInStart = leadIn + (int) std::lround (room.earlyEnd * 0.45 * sampleRate);
    const int fadeOutStart = frames - frames / 5;
    std::array<std::vector<double>, 2> channels;

    for (int c = 0; c < 2; ++c)
    {
        const double mic[3] = { room.listener[0] + (c == 0 ? -0.5 : 0.5) * room.micSpacing, room.listener[1], room.listener[2] };
        const double directDistance = distance (room.source, mic);
        std::vector<double> early ((size_t) frames, 0.0);
        addEarlyReflections (room, mic, early, directDistance);

        // The tail takes over where the reflections become too dense to model one by one: it
        // fades in across the second half of the early part, at the early part's level there.
        auto tail = lateTail (room, room.seed * 2 + (uint64_t) c, frames);
        for (int i = 0; i < frames; ++i)
        {
            double w = 0.0;
            if (i >= earlyEnd)
                w = 1.0;
            else if (i > fadeInStart)
                w = 0.5 - 0.5 * std::cos (pi * (i - fadeInStart) / (double) (earlyEnd - fadeInStart));
            tail[(size_t) i] *= w;
        }
        const double reference = energy (early, fadeInStart, earlyEnd) / std::max (1.0, (double) (earlyEnd - fadeInStart));
        const double tailLevel = energy (tail, earlyEnd, std::min (frames, earlyEnd + 441)) / 441.0;
        const double tailGain = std::sqrt (reference / std::max (tailLevel, 1e-30));

        // The image model stops at earlyEnd; fade its last reflections out under the tail.
        auto& out = channels[(size_t) c];
        out.resize ((size_t) frames);
        for (int i = 0; i < frames; ++i)
        {
            double e = early[(size_t) i];
            if (i > earlyEnd)
                e = 0.0;
            else if (i > fadeInStart)
                e *= 0.5 + 0.5 * std::cos (pi * (i - fadeInStart) / (double) (earlyEnd - fadeInStart));
            double y = e + tail[(size_t) i] * tailGain;
            if (i >= fadeOutStart)
            {
                const double t = (double) (i - fadeOutStart) / (double) (frames - 1 - fadeOutStart);
                y *= 0.5 + 0.5 * std::cos (pi * t);
            }
            out[(size_t) i] = y;
        }
    }

    double peak = 0.0;
    for (const auto& ch : channels)
        for (const double y : ch)
            peak = std::max (peak, std::abs (y));
    for (auto& ch : channels)
        for (auto& y : ch)
            y *= 0.89 / peak;   // -1 dBFS
    return channels;
}

//==============================================================================
void put16 (std::vector<uint8_t>& b, uint32_t v) { b.push_back ((uint8_t) v); b.push_back ((uint8_t) (v >> 8)); }
void put32 (std::vector<uint8_t>& b, uint32_t v) { put16 (b, v & 0xffff); put16 (b, v >> 16); }
void putTag (std::vector<uint8_t>& b, const char* tag) { b.insert (b.end(), tag, tag + 4); }

void putInfoText (std::vector<uint8_t>& b, const char* tag, const std::string& text)
{
    putTag (b, tag);
    const auto size = (uint32_t) text.size() + 1;
    put32 (b, size);
    b.insert (b.end(), text.begin(), text.end());
    b.push_back (0);
    if (size & 1)
        b.push_back (0);
}

std::vector<uint8_t> encodeWav (const Room& room, const std::array<std::vector<double>, 2>& channels)
{
    const int bytesPerSample = room.bits / 8;
    const auto dataBytes = (uint32_t) (room.frames * 2 * bytesPerSample);
    std::vector<uint8_t> body;

    putTag (body, "WAVE");
    putTag (body, "fmt ");
    put32 (body, 16);
    put16 (body, 1);    // integer PCM
    put16 (body, 2);
    put32 (body, (uint32_t) sampleRate);
    put32 (body, (uint32_t) sampleRate * 2u * (uint32_t) bytesPerSample);
    put16 (body, (uint32_t) (2 * bytesPerSample));
    put16 (body, (uint32_t) room.bits);

    std::vector<uint8_t> info;
    putTag (info, "INFO");
    putInfoText (info, "INAM", room.name);
    putInfoText (info, "ISFT", "Tindrel roomir");
    char comment[256];
    std::snprintf (comment, sizeof (comment), "Image sources in a %.1f x %.1f x %.1f m room, decaying noise tail, seed %llu",
                   room.size[0], room.size[1], room.size[2], (unsigned long long) room.seed);
    putInfoText (info, "ICMT", comment);
    putTag (body, "LIST");
    put32 (body, (uint32_t) info.size());
    body.insert (body.end(), info.begin(), info.end());

    // Pads the file to its fixed size; readers skip it.
    const long junk = (long) room.fileBytes - 8 - (long) body.size() - 8 - 8 - (long) dataBytes;
    if (junk < 0 || (junk & 1))
    {
        std::fprintf (stderr, "%s: the metadata does not fit %d bytes\n", room.name, room.fileBytes);
        return {};
    }
    putTag (body, "JUNK");
    put32 (body, (uint32_t) junk);
    body.insert (body.end(), (size_t) junk, 0);

    putTag (body, "data");
    put32 (body, dataBytes);

    // Triangular dither of one step, from the room's own seed.
    Random dither { room.seed ^ 0xd1d1d1d1ull };
    const double fullScale = room.bits == 24 ? 8388607.0 : 32767.0;
    for (int i = 0; i < room.frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double tpdf = dither.uniform() - dither.uniform();
            const auto value = (int32_t) std::clamp (std::lround (channels[(size_t) c][(size_t) i] * fullScale + tpdf), -(long) fullScale - 1, (long) fullScale);
            for (int byte = 0; byte < bytesPerSample; ++byte)
                body.push_back ((uint8_t) ((uint32_t) value >> (8 * byte)));
        }

    std::vector<uint8_t> file;
    putTag (file, "RIFF");
    put32 (file, (uint32_t) body.size());
    file.insert (file.end(), body.begin(), body.end());
    return file;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    for (const auto& room : rooms)
    {
        const auto bytes = encodeWav (room, synthesise (room));
        if (bytes.size() != (size_t) room.fileBytes)
            return 1;
        const std::string path = std::string (argv[1]) + "/" + room.fileName;
        FILE* f = std::fopen (path.c_str(), "wb");
        if (f == nullptr || std::fwrite (bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose (f) != 0)
        {
            std::fprintf (stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf ("%s: %s, %d frames, %d bits, %zu bytes\n", room.name, path.c_str(), room.frames, room.bits, bytes.size());
    }
    return 0;
}
