#pragma once

#include "processor/FennickAudioProcessor.h"

#include <chrono>
#include <thread>

namespace tindrel::test
{
// Waits up to `ms` for every load begun on `p` to be over, its change message sent, then hands
// that news to the listeners (the editor), unless told to keep it back as a busy message loop
// would. A wait for the loading flag alone is not enough: the flag clears before the news is
// sent, and a listener called in between would take an earlier message for it, or none come.
// Change messages coalesce, so the delivery is one call however many were sent; a listener
// that heard them already (the message loop was run) hears nothing more. Message thread only.
inline bool waitForLoadNews (FennickAudioProcessor& p, int ms = 60000, bool deliverNews = true)
{
    for (int waited = 0; ! p.isLoadOver(); ++waited)
    {
        if (waited >= ms)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    if (deliverNews)
        p.dispatchPendingMessages();
    return true;
}
}
