#pragma once

#include <atomic>

// A word that one thread writes while another reads it, with no order between them: the message
// thread changes a setting, the audio thread sees it at its next read. Reads and writes are
// relaxed atomic accesses behind the plain-value syntax the rest of the code uses, so a field can
// change type without its readers and writers changing. Copies read the source once.
template <typename T>
class Relaxed
{
public:
    static_assert (std::atomic<T>::is_always_lock_free, "the audio thread may not wait on a lock");

    constexpr Relaxed() noexcept : value (T {}) {}
    constexpr Relaxed (T v) noexcept : value (v) {}
    Relaxed (const Relaxed& other) noexcept : value (other.load()) {}
    Relaxed& operator= (const Relaxed& other) noexcept { store (other.load()); return *this; }
    Relaxed& operator= (T v) noexcept { store (v); return *this; }

    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (T v) noexcept { value.store (v, std::memory_order_relaxed); }
    operator T() const noexcept { return load(); }

private:
    std::atomic<T> value;
};
