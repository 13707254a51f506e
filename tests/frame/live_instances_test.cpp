// The process-wide list of live instances under host threads that create and destroy instances
// while another thread walks the list. The entries are stand-in addresses: the list never looks
// behind them, and a real instance cannot be made without a host.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "BasePlugin.h"

namespace {

KVX::BasePlugin* standIn(std::array<char, 64>& slots, std::size_t index) {
    return reinterpret_cast<KVX::BasePlugin*>(slots.data() + index);
}

std::vector<KVX::BasePlugin*> snapshot() {
    std::vector<KVX::BasePlugin*> live;
    KVX::forEachLivePluginInstance([&live](KVX::BasePlugin* instance) { live.push_back(instance); });
    return live;
}

TEST(LivePluginInstances, RemovalTakesTheFirstOccurrenceAndKeepsTheOrder) {
    std::array<char, 64> slots{};
    KVX::BasePlugin* a = standIn(slots, 0);
    KVX::BasePlugin* b = standIn(slots, 1);
    KVX::BasePlugin* c = standIn(slots, 2);
    for (KVX::BasePlugin* instance : {a, b, c, a}) {
        KVX::addLivePluginInstance(instance);
    }
    KVX::removeLivePluginInstance(a);
    EXPECT_EQ(snapshot(), (std::vector<KVX::BasePlugin*>{b, c, a}));
    KVX::removeLivePluginInstance(standIn(slots, 9));  // not listed: nothing changes
    EXPECT_EQ(snapshot(), (std::vector<KVX::BasePlugin*>{b, c, a}));
    for (KVX::BasePlugin* instance : {b, a, c}) {
        KVX::removeLivePluginInstance(instance);
    }
    EXPECT_EQ(KVX::livePluginInstanceCount(), 0u);
}

// Unguarded, the walker would read a vector that another thread is growing or shrinking; the
// address sanitizer build reports that as a use after free. Each host thread now and then keeps its
// instances listed until the walker has begun a walk after they were added, so walks provably happen
// while the other hosts add and remove, however the threads are scheduled.
TEST(LivePluginInstances, CreationAndDestructionOnOtherThreadsDoNotDisturbAWalk) {
    constexpr std::size_t kHosts = 4;
    constexpr std::size_t kPerHost = 8;
    constexpr int kRounds = 2000;
    constexpr int kWaitEvery = 250;  // rounds between the host's waits for a walk
    std::array<char, 64> slots{};
    static_assert(kHosts * kPerHost <= sizeof(slots));
    std::atomic<bool> stop{false};
    std::atomic<long> walksDone{0};
    std::atomic<long> walksThatSawInstances{0};
    std::atomic<long> strangers{0};
    std::thread walker([&] {
        while (!stop) {
            long seen = 0;
            KVX::forEachLivePluginInstance([&](KVX::BasePlugin* instance) {
                const char* address = reinterpret_cast<const char*>(instance);
                if (address >= slots.data() && address < slots.data() + slots.size()) {
                    ++seen;
                } else {
                    ++strangers;
                }
            });
            if (seen > 0) {
                ++walksThatSawInstances;
            }
            ++walksDone;
        }
    });
    std::vector<std::thread> hosts;
    for (std::size_t thread = 0; thread < kHosts; ++thread) {
        hosts.emplace_back([&, thread] {
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t i = 0; i < kPerHost; ++i) {
                    KVX::addLivePluginInstance(standIn(slots, thread * kPerHost + i));
                }
                if (round % kWaitEvery == 0) {
                    // The walk that ends the count at `before` + 1 may have begun before the
                    // additions; the one after it cannot have.
                    const long before = walksDone.load();
                    while (walksDone.load() < before + 2) {
                        std::this_thread::yield();
                    }
                }
                for (std::size_t i = 0; i < kPerHost; ++i) {
                    KVX::removeLivePluginInstance(standIn(slots, thread * kPerHost + i));
                }
            }
        });
    }
    for (std::thread& host : hosts) {
        host.join();
    }
    stop = true;
    walker.join();
    EXPECT_EQ(KVX::livePluginInstanceCount(), 0u);
    EXPECT_EQ(strangers.load(), 0);
    // Each wait of one host is followed by a walk of its own that found that host's instances.
    EXPECT_GE(walksThatSawInstances.load(), static_cast<long>(kRounds / kWaitEvery));
}

}  // namespace
