#pragma once

// An independent writer of processor states, byte by byte from the format's tables and not
// through the plug-in's writers: the version, the slots block (choke matrix, slot order, slot
// states with their sample entries), the mixer block (15 strips, 2 buses, main, 2 inserts each)
// and the trigger block, each behind its length, then an optional host trailer. It notes where
// each length and count lies, so that a test can damage exactly that word.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tindrel::test
{
struct StateBytes
{
    std::vector<uint8_t> b;
    std::map<std::string, size_t> at; // the offset of each named word

    void u8 (uint8_t v) { b.push_back (v); }
    void u16 (uint16_t v)
    {
        u8 ((uint8_t) v);
        u8 ((uint8_t) (v >> 8));
    }
    void i32 (int32_t v)
    {
        const auto u = (uint32_t) v;
        for (int k = 0; k < 4; ++k)
            u8 ((uint8_t) (u >> (8 * k)));
    }
    void i64 (int64_t v)
    {
        i32 ((int32_t) (uint32_t) (uint64_t) v);
        i32 ((int32_t) (uint32_t) ((uint64_t) v >> 32));
    }
    void f32 (float v)
    {
        uint32_t u;
        std::memcpy (&u, &v, 4);
        i32 ((int32_t) u);
    }
    void f64 (double v)
    {
        uint64_t u;
        std::memcpy (&u, &v, 8);
        i64 ((int64_t) u);
    }
    void str (const char* s)
    {
        while (*s != 0)
            u8 ((uint8_t) *s++);
        u8 (0);
    }
    void raw (const void* p, size_t n)
    {
        auto* c = static_cast<const uint8_t*> (p);
        b.insert (b.end(), c, c + n);
    }
    void mark (const std::string& name) { at[name] = b.size(); }

    int32_t wordAt (size_t pos) const
    {
        uint32_t u = 0;
        for (int k = 0; k < 4; ++k)
            u |= (uint32_t) b[pos + (size_t) k] << (8 * k);
        return (int32_t) u;
    }
    void putAt (size_t pos, int32_t v)
    {
        for (int k = 0; k < 4; ++k)
            b[pos + (size_t) k] = (uint8_t) ((uint32_t) v >> (8 * k));
    }

    // A block behind its length word: `name` marks the length word, `name` + " start" the first
    // byte of the block and `name` + " end" the byte after it.
    void block (const std::string& name, const std::function<void()>& content)
    {
        mark (name);
        i32 (0);
        mark (name + " start");
        content();
        mark (name + " end");
        putAt (at[name], (int32_t) (b.size() - at[name + " start"]));
    }
};

// What a golden state holds beyond its fixed content.
struct GoldenStateOptions
{
    int32_t version = 1;
    int triggers = 2;
    bool triggerMarker = true;
    int trailerBytes = 0;          // 8 is the host's preset reference; more are bytes after it
    int extraSampleEntries = 0;    // more minimal sample entries in slot 14, to make a large state
};

// A sample entry: its id, the noPath flag, the source path when there is one, then the sample
// reference (id, source path, name, play range, aux values).
inline void writeGoldenEntry (StateBytes& s, int64_t id, const char* source, const char* name, int32_t start, int32_t end,
                              const std::vector<int32_t>& aux, const char* auxMark = nullptr)
{
    s.i64 (id);
    s.u8 (source == nullptr ? 1 : 0);
    if (source != nullptr)
        s.str (source);
    s.i64 (id);
    s.str (source != nullptr ? source : "");
    s.str (name);
    s.i32 (start);
    s.i32 (end);
    if (auxMark != nullptr)
        s.mark (auxMark);
    s.i32 ((int32_t) aux.size());
    for (auto v : aux)
        s.i32 (v);
}

// 15 slots: slot 0 bound to a factory slot file with one sample taken from it by id (aux values)
// and one re-imported from its source; slot 3 bound to a user slot file with one sample; the rest
// empty. A choke matrix of distinct values and an order of three slots.
inline void writeGoldenSlotsBlock (StateBytes& s, const GoldenStateOptions& o)
{
    constexpr int n = 15;
    s.mark ("slot count");
    s.i32 (n);
    for (int i = 0; i < n * n; ++i)
    {
        s.f32 (i % (n + 1) == 0 ? 0.0f : 0.01f * (float) (i % 9)); // time
        s.f32 (i % 7 == 0 ? 1.0f : 0.0f);                         // amount
        s.f32 (0.5f);                                             // velocity sensitivity
    }
    s.mark ("order count");
    s.i32 (3);
    for (int slot : { 0, 3, 14 })
        s.i32 (slot);

    for (int slot = 0; slot < n; ++slot)
    {
        if (slot == 0)
            s.mark ("slot version");
        s.i32 (1);                                          // version
        if (slot == 0)
            s.mark ("path type");
        s.i32 (slot == 0 ? 0 : slot == 3 ? 1 : 2);          // path type
        s.str (slot == 0 ? "Kick.slot" : slot == 3 ? "Snares/Snare Top.slot" : "");
        s.f32 (0.25f);                                      // velocity spread
        s.str (slot == 0 ? "Kick" : slot == 3 ? "Snare \xc3\xa9" : "Unnamed");
        s.i32 (1);                                          // random order
        s.i32 (slot == 3 ? 1 : 0);                          // normalise
        s.i32 (0);                                          // mono
        s.i32 (1);                                          // swap channels
        if (slot == 0)
        {
            s.mark ("sample count");
            s.i32 (2);
            writeGoldenEntry (s, 11, nullptr, "Kick soft", 0, 900, { 7, -3 }, "aux count");
            writeGoldenEntry (s, 12, "/tmp/kick hard.wav", "Kick hard", 10, 1700, {});
        }
        else if (slot == 3)
        {
            s.i32 (1);
            writeGoldenEntry (s, 31, "/tmp/snare.flac", "Snare", 0, 4000, { 1 });
        }
        else if (slot == n - 1)
        {
            s.i32 (o.extraSampleEntries);
            for (int k = 0; k < o.extraSampleEntries; ++k)
                writeGoldenEntry (s, 1000 + k, nullptr, "", 0, 0, {});
        }
        else
        {
            s.i32 (0);
        }
    }
}

// An occupied insert position: type code, the effect's state of n bytes, bypass word.
inline void writeGoldenInsert (StateBytes& s, const char (&code)[5], int32_t n, int32_t bypass, const char* sizeMark = nullptr)
{
    // The code as an int32 whose first character is the most significant byte.
    s.i32 ((int32_t) ((uint32_t) (uint8_t) code[0] << 24 | (uint32_t) (uint8_t) code[1] << 16
                      | (uint32_t) (uint8_t) code[2] << 8 | (uint32_t) (uint8_t) code[3]));
    if (sizeMark != nullptr)
        s.mark (sizeMark);
    s.i32 (n);
    for (int32_t k = 0; k < n; ++k)
        s.u8 ((uint8_t) (k * 37 + 5));
    s.i32 (bypass);
}

// Effects on channel 0 (bypassed), 2 (a type no version knows), 5, bus 2 and main insert 2.
inline void writeGoldenMixerBlock (StateBytes& s)
{
    for (int c = 0; c < 15; ++c)
    {
        for (int row = 0; row < 5; ++row)
            s.f32 ((float) (c * 5 + row + 1) / 80.0f);
        if (c == 0)
            writeGoldenInsert (s, "eq01", 24, 1, "insert size");
        else if (c == 2)
            writeGoldenInsert (s, "zzzz", 3, 0);
        else
            s.i32 (-1);
        if (c == 5)
            writeGoldenInsert (s, "dly1", 0, 0);
        else
            s.i32 (-1);
        s.i32 (c % 2);  // mute
        s.i32 (c == 4); // solo
        s.i32 (c % 9);  // output
    }
    for (int bus = 0; bus < 2; ++bus)
    {
        s.f32 (0.7f);
        if (bus == 1)
            writeGoldenInsert (s, "rvrb", 8, 0);
        else
            s.i32 (-1);
        s.i32 (-1);
    }
    s.f32 (0.9f);
    s.i32 (-1);
    writeGoldenInsert (s, "tubr", 4, 1);
}

// A trigger record of 176 bytes: id, slot, note range, then 40 words of settings.
inline void writeGoldenTrigger (StateBytes& s, int k)
{
    s.i32 (100 + k);
    s.i32 (k % 15);
    s.i32 (36 + k);
    s.i32 (36 + k);
    for (int w = 0; w < 40; ++w)
        s.f32 (0.5f + 0.25f * (float) (w % 5));
}

inline void writeGoldenTriggerBlock (StateBytes& s, const GoldenStateOptions& o)
{
    s.mark ("trigger count");
    s.i32 (o.triggers);
    for (int k = 0; k < o.triggers; ++k)
        writeGoldenTrigger (s, k);
    if (o.triggerMarker)
    {
        s.mark ("marker");
        s.i32 (1);
    }
}

inline StateBytes goldenState (const GoldenStateOptions& o = {},
                               const std::function<void (StateBytes&)>& triggerBlock = {})
{
    StateBytes s;
    s.mark ("version");
    s.i32 (o.version);
    s.block ("slots", [&] { writeGoldenSlotsBlock (s, o); });
    s.block ("mixer", [&] { writeGoldenMixerBlock (s); });
    s.block ("triggers", [&] {
        if (triggerBlock)
            triggerBlock (s);
        else
            writeGoldenTriggerBlock (s, o);
    });
    for (int k = 0; k < o.trailerBytes; ++k)
        s.u8 ((uint8_t) (0xa5 ^ k));
    return s;
}
}
