#pragma once

// Slot files that must not load, each made from one that must: other kinds of file and zeros under
// a slot file's name, version words no slot file has, cuts inside every field of every record,
// counts and lengths that lie, bytes after the end, sample payloads with one bit flipped or with
// bits the encoder never writes, and sample rates no import stores. The field positions come from
// reading the documented layout here, independently of the plug-in's reader:
//
//   version int32, spread float32, name text, four int32 switches, sample count int32, then per
//   sample: id int64, name text, rate float64, gain float32, start int32, end int32, aux count
//   int32, the aux values, a 16-byte codec header (payload length at +4, frame count at +8, block
//   size int16 at +12, channels at +14, bit depth at +15), the payload, and a skip length int32
//   followed by that many bytes.
//
//   The payload is a bit stream, bit p being bit p % 8 of byte p / 8. Each block of `block size`
//   frames opens with a 5-bit width per channel, most significant bit first, then holds, frame by
//   frame and channel by channel, `width` magnitude bits and a sign bit. The encoder's length
//   counts every block whole; the bits after the last frame are zero.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tindrel::test
{
enum class SlotFileFault { damaged, foreign, newer };

struct DamagedSlotFile
{
    std::string what;
    std::vector<uint8_t> bytes;
    SlotFileFault fault;
};

struct SlotFileLayout
{
    struct Sample
    {
        size_t start = 0, name = 0, auxCount = 0, aux = 0, header = 0, payload = 0, skip = 0;
        uint32_t payloadBytes = 0, auxValues = 0, frames = 0;
        int blockFrames = 0, channels = 0, bitDepth = 0;
    };
    size_t name = 0, count = 0, end = 0;
    std::vector<Sample> samples;
    bool ok = false;
};

inline uint32_t wordAt (const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t) b[at] | (uint32_t) b[at + 1] << 8 | (uint32_t) b[at + 2] << 16 | (uint32_t) b[at + 3] << 24;
}

inline void putWord (std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + (size_t) k] = (uint8_t) (v >> (8 * k));
}

inline SlotFileLayout slotFileLayout (const std::vector<uint8_t>& b)
{
    SlotFileLayout l;
    size_t at = 0;
    const auto need = [&] (size_t n) { return at + n <= b.size(); };
    const auto text = [&]
    {
        while (at < b.size() && b[at] != 0)
            ++at;
        ++at;
        return at <= b.size();
    };
    if (! need (8))
        return l;
    at = 8;
    l.name = at;
    if (! text() || ! need (20))
        return l;
    at += 16;
    l.count = at;
    const auto count = (int32_t) wordAt (b, at);
    at += 4;
    for (int32_t i = 0; i < count; ++i)
    {
        SlotFileLayout::Sample s;
        s.start = at;
        s.name = at + 8;
        at += 8;
        if (! text() || ! need (24))
            return l;
        at += 20;
        s.auxCount = at;
        s.auxValues = wordAt (b, at);
        at += 4;
        s.aux = at;
        at += 4 * (size_t) s.auxValues;
        if (! need (16))
            return l;
        s.header = at;
        s.payloadBytes = wordAt (b, at + 4);
        s.frames = wordAt (b, at + 8);
        s.blockFrames = b[at + 12] | b[at + 13] << 8;
        s.channels = b[at + 14];
        s.bitDepth = b[at + 15];
        at += 16;
        s.payload = at;
        at += s.payloadBytes;
        if (! need (4))
            return l;
        s.skip = at;
        at += 4 + wordAt (b, at);
        l.samples.push_back (s);
    }
    l.end = at;
    l.ok = at == b.size();
    return l;
}

// Where a payload's fields lie: the bit of every block's first width field, and the bit after the
// last frame; and the widest width of any block. Empty for a payload the walk cannot follow.
struct PayloadFields
{
    std::vector<uint64_t> blocks;
    uint64_t end = 0;
    int widest = 0;
};

inline PayloadFields payloadFields (const std::vector<uint8_t>& b, const SlotFileLayout::Sample& s)
{
    PayloadFields f;
    const uint64_t bits = (uint64_t) s.payloadBytes * 8;
    const auto bitAt = [&] (uint64_t p) { return (b[s.payload + p / 8] >> (p % 8)) & 1; };
    if (s.blockFrames <= 0 || s.channels <= 0)
        return {};
    uint64_t p = 0;
    for (uint64_t first = 0; first < s.frames; first += (uint64_t) s.blockFrames)
    {
        f.blocks.push_back (p);
        uint64_t frameBits = 0;
        for (int c = 0; c < s.channels; ++c, p += 5)
        {
            if (p + 5 > bits)
                return {};
            int width = 0;
            for (int k = 0; k < 5; ++k)
                width = width << 1 | bitAt (p + (uint64_t) k);
            frameBits += (uint64_t) width + 1;
            f.widest = std::max (f.widest, width);
        }
        p += std::min<uint64_t> ((uint64_t) s.blockFrames, s.frames - first) * frameBits;
        if (p > bits)
            return {};
    }
    f.end = p;
    return f;
}

// One bit of a sample payload flipped, or a payload the encoder would never write, each in a file
// whose every count and length is still true: only the codec's own rules, and the rule that ties
// a take's level to its gain, can refuse them. The
// width flips take the lowest bit, the smallest change a field can see, in the first, middle and
// last block of the first and the last sample (whose first and last channels they hit).
inline void addDamagedPayloads (const std::vector<uint8_t>& good, const SlotFileLayout& l,
                                std::vector<DamagedSlotFile>& files)
{
    const auto flip = [&] (std::string what, size_t byte, int bit)
    {
        auto b = good;
        b[byte] ^= (uint8_t) (1u << bit);
        files.push_back ({ std::move (what), std::move (b), SlotFileFault::damaged });
    };
    const auto flipStreamBit = [&] (std::string what, const SlotFileLayout::Sample& s, uint64_t bit)
    {
        flip (std::move (what), s.payload + (size_t) (bit / 8), (int) (bit % 8));
    };

    const struct { const char* name; const SlotFileLayout::Sample& s; int channel; } samples[] {
        { "the first sample", l.samples.front(), 0 },
        { "the last sample", l.samples.back(), l.samples.back().channels - 1 },
    };
    for (const auto& x : samples)
    {
        const auto fields = payloadFields (good, x.s);
        if (fields.blocks.size() < 3)
            continue;
        const std::string of = std::string (" of ") + x.name + " (" + std::to_string (x.s.channels) + " channels)";
        const size_t middle = fields.blocks.size() / 2;
        flipStreamBit ("a width flipped in the first block" + of, x.s, fields.blocks.front() + 5 * (uint64_t) x.channel + 4);
        flipStreamBit ("a width flipped in the middle block" + of, x.s, fields.blocks[middle] + 5 * (uint64_t) x.channel + 4);
        flipStreamBit ("a width flipped in the last block" + of, x.s, fields.blocks.back() + 5 * (uint64_t) x.channel + 4);
    }

    // Level: the gain was made from the take's peak, so a gain raised by one bit, or a quiet
    // 24-bit take whose widths all fit 16 bits read at 16 (256 times louder), plays louder than
    // the take itself. The gain's bit is the highest clear one below its exponent's top bit that
    // raises it by 1 % or more (the sign would lower it, the exponent's top bit make it infinite).
    {
        const auto& g = l.samples.front();
        const size_t gainAt = g.auxCount - 12;
        const uint32_t bits = wordAt (good, gainAt);
        float gain;
        std::memcpy (&gain, &bits, sizeof (gain));
        for (int bit = 29; bit >= 0 && gain > 0.0f && gain < 1000.0f; --bit)
        {
            const uint32_t raised = bits | (1u << bit);
            float value;
            std::memcpy (&value, &raised, sizeof (value));
            if (raised != bits && value >= gain * 1.01f)
            {
                flip ("the first sample's gain raised by bit " + std::to_string (bit), gainAt + (size_t) bit / 8, bit % 8);
                break;
            }
        }
    }
    for (const auto& q : l.samples)
    {
        const auto fields = payloadFields (good, q);
        if (q.bitDepth != 24 || fields.blocks.empty())
            continue;
        if (fields.widest > 0 && fields.widest <= 16)
        {
            flip ("a quiet 24-bit sample's depth read as 16", q.header + 15, 3);
            break;
        }
    }

    const auto& s = l.samples.front();
    const auto fields = payloadFields (good, s);
    flip ("the first sample's frame count a block off", s.header + 8, 5);
    flip ("the first sample's block size 32 read as 33", s.header + 12, 0);
    flip ("the first sample's channels with a bit flipped", s.header + 14, 0);
    if (s.bitDepth == 24)
        flip ("the first sample's depth 24 read as 16", s.header + 15, 3);
    if (fields.end > 0 && fields.end < (uint64_t) s.payloadBytes * 8)
        flipStreamBit ("a bit set after the first sample's last frame", s, fields.end);
    {
        // One zero byte more in the payload, its length word saying so: every length in the file
        // is true, but the encoder never writes that length.
        auto b = good;
        putWord (b, s.header + 4, s.payloadBytes + 1);
        b.insert (b.begin() + (std::ptrdiff_t) (s.payload + s.payloadBytes), 0);
        files.push_back ({ "the first sample's payload one zero byte longer", std::move (b), SlotFileFault::damaged });
    }
}

// Rates no import stores, in a file whose every other byte is as written. Import takes 1000 Hz to
// 768 kHz, whole or not, and took whole rates from 1 Hz before; a take holds at most 30 seconds
// at its rate. A rate 256 times lower (one exponent bit) is among them only when it falls below
// 1000 Hz and is not whole: a flip to a rate import takes cannot be told.
inline void addDamagedRates (const std::vector<uint8_t>& good, const SlotFileLayout& l,
                             std::vector<DamagedSlotFile>& files)
{
    const auto rateAt = [] (const SlotFileLayout::Sample& s) { return s.auxCount - 20; };
    const auto withRate = [&] (std::string what, const SlotFileLayout::Sample& s, double rate)
    {
        auto b = good;
        std::memcpy (b.data() + rateAt (s), &rate, sizeof (rate));
        files.push_back ({ std::move (what), std::move (b), SlotFileFault::damaged });
    };
    const auto& first = l.samples.front();
    const auto& last = l.samples.back();
    double written;
    std::memcpy (&written, good.data() + rateAt (first), sizeof (written));

    withRate ("the first sample's rate NaN", first, std::numeric_limits<double>::quiet_NaN());
    withRate ("the first sample's rate infinite", first, std::numeric_limits<double>::infinity());
    withRate ("the first sample's rate 0", first, 0.0);
    withRate ("the first sample's rate negative", first, -written);
    withRate ("the first sample's rate the least denormal", first, std::numeric_limits<double>::denorm_min());
    withRate ("the first sample's rate 999.5 Hz", first, 999.5);
    withRate ("the first sample's rate just above 768 kHz", first, std::nextafter (768000.0, 1.0e9));
    if (first.frames > 30)
        withRate ("the first sample's rate a whole one too low for 30 seconds of its frames", first,
                  (double) ((first.frames - 1) / 30));
    const double lower = written / 256.0;
    if (lower < 1000.0 && lower != std::floor (lower))
    {
        auto b = good;
        b[rateAt (first) + 6] ^= 1u << 7; // the exponent's bit 3, set in any rate from 256 to 65535 Hz
        double flipped;
        std::memcpy (&flipped, b.data() + rateAt (first), sizeof (flipped));
        if (flipped == lower)
            files.push_back ({ "the first sample's rate 256 times lower", std::move (b), SlotFileFault::damaged });
    }
    withRate ("the last sample's rate 2^1024 times lower", last, std::ldexp (written, -1024));
}

// `good` must hold at least two samples with audio (the cuts inside aux values need the first to
// have some); `wave` is an audio file. Empty when `good` does not fit.
inline std::vector<DamagedSlotFile> damagedSlotFiles (const std::vector<uint8_t>& good, const std::vector<uint8_t>& wave)
{
    using F = SlotFileFault;
    const auto l = slotFileLayout (good);
    if (! l.ok || l.samples.size() < 2 || l.samples[0].payloadBytes < 64)
        return {};
    const bool hasAux = l.samples[0].auxValues >= 2;
    const auto& first = l.samples.front();
    const auto& last = l.samples.back();

    std::vector<DamagedSlotFile> files;
    const auto add = [&files] (std::string what, std::vector<uint8_t> bytes, F fault) { files.push_back ({ std::move (what), std::move (bytes), fault }); };
    const auto cut = [&] (const char* what, size_t at) { add (std::string ("cut ") + what, { good.begin(), good.begin() + (std::ptrdiff_t) at }, F::damaged); };
    const auto word = [&] (const char* what, size_t at, uint32_t value, F fault = F::damaged)
    {
        auto b = good;
        putWord (b, at, value);
        add (what, std::move (b), fault);
    };
    const auto plusWord = [&] (const char* what, size_t at, int32_t delta) { word (what, at, wordAt (good, at) + (uint32_t) delta); };

    add ("64 zero bytes", std::vector<uint8_t> (64, 0), F::foreign);
    add ("30 MB of zeros", std::vector<uint8_t> (30u << 20, 0), F::foreign);
    word ("version 0", 0, 0, F::foreign);
    word ("version -1", 0, 0xffffffffu, F::foreign);
    word ("version 1001", 0, 1001, F::foreign);
    word ("version 2", 0, 2, F::newer);
    const std::string text = "Kick on 36, snare on 38\n";
    add ("a text file", { text.begin(), text.end() }, F::foreign);
    add ("a WAV file", wave, F::foreign);

    cut ("inside the version", 2);
    cut ("inside the slot's name", l.name + 1);
    cut ("inside the switches", l.count - 6);
    cut ("right after the sample count", l.count + 4);
    cut ("inside the first sample's id", first.start + 3);
    cut ("inside the first sample's name", first.name + 1);
    cut ("inside the first sample's rate", first.auxCount - 17);
    if (hasAux)
        cut ("inside the first sample's aux values", first.aux + 5);
    cut ("inside the first codec header", first.header + 9);
    cut ("inside the first payload", first.payload + first.payloadBytes / 2);
    cut ("inside the first skip length", first.skip + 2);
    cut ("inside the last payload", last.payload + last.payloadBytes / 2);
    cut ("inside the last skip length", last.skip + 3);
    cut ("100 bytes short", good.size() - 100);
    cut ("1 byte short", good.size() - 1);

    plusWord ("one sample more than it holds", l.count, 1);
    plusWord ("one sample fewer than it holds", l.count, -1);
    word ("no samples, with samples after", l.count, 0);
    word ("a negative sample count", l.count, 0xfffffffeu);
    word ("a sample count beyond the data", l.count, 0x7fffffffu);
    plusWord ("an aux count one too many", first.auxCount, 1);
    if (hasAux)
        plusWord ("an aux count one too few", first.auxCount, -1);
    word ("a negative aux count", first.auxCount, 0xffffffffu);
    word ("an aux count beyond the data", first.auxCount, 0x7fffffffu);
    plusWord ("a payload length one too long", first.header + 4, 1);
    plusWord ("a payload length one too short", first.header + 4, -1);
    word ("a payload length beyond the data", first.header + 4, 0x7fffffffu);
    {
        // A record without audio claiming frames, its bytes turned into the skip that follows.
        auto b = good;
        putWord (b, first.header + 4, 0);
        b.erase (b.begin() + (std::ptrdiff_t) first.payload, b.begin() + (std::ptrdiff_t) first.payload + first.payloadBytes);
        add ("no payload but frames", std::move (b), F::damaged);
    }
    word ("a negative skip length", first.skip, 0xfffffffcu);
    word ("a skip length beyond the end", last.skip, 64);

    auto junk = good;
    for (int k = 0; k < 64; ++k)
        junk.push_back ((uint8_t) (0x5a ^ (k * 37)));
    add ("64 junk bytes after the end", std::move (junk), F::damaged);
    auto zero = good;
    zero.push_back (0);
    add ("one zero byte after the end", std::move (zero), F::damaged);
    add ("the file twice", [&] { auto b = good; b.insert (b.end(), good.begin(), good.end()); return b; }(), F::damaged);

    addDamagedPayloads (good, l, files);
    addDamagedRates (good, l, files);
    return files;
}
}
