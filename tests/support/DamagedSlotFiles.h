#pragma once

// Slot files that must not load, each made from one that must: other kinds of file and zeros under
// a slot file's name, version words no slot file has, cuts inside every field of every record,
// counts and lengths that lie, and bytes after the end. The field positions come from reading the
// documented layout here, independently of the plug-in's reader:
//
//   version int32, spread float32, name text, four int32 switches, sample count int32, then per
//   sample: id int64, name text, rate float64, gain float32, start int32, end int32, aux count
//   int32, the aux values, a 16-byte codec header (payload length at +4, frame count at +8), the
//   payload, and a skip length int32 followed by that many bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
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
        uint32_t payloadBytes = 0, auxValues = 0;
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
    return files;
}
}
