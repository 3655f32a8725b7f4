#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

// Work from many client addresses, taken in turns: each address waits in a queue of
// its own, the next item is the first of the address served longest ago (or never,
// so that an address that comes now and then goes before one that sends back to
// back), and an address has at most runningPerAddress items running at once. Each
// step costs the logarithm of the addresses at work, however many they are.
namespace vst::standins {

template <typename T>
class AddressTurns {
public:
    explicit AddressTurns(int runningPerAddress) : m_limit(std::max(1, runningPerAddress)) {}

    void push(const std::string &address, T item)
    {
        const auto it = m_addresses.try_emplace(address).first;
        const Mark before = mark(it);
        it->second.items.push_back(std::move(item));
        ++m_queued;
        update(it, before);
    }

    // The next item, which counts as running for its address until finished(); none
    // when every address with items queued has its most running.
    std::optional<std::pair<std::string, T>> take()
    {
        if (m_ready.empty())
            return std::nullopt;
        const auto it = m_addresses.find(m_ready.begin()->second);
        const Mark before = mark(it);
        Address &a = it->second;
        std::pair<std::string, T> out{it->first, std::move(a.items.front())};
        a.items.pop_front();
        --m_queued;
        ++a.running;
        a.served = ++m_turns;
        update(it, before);
        return out;
    }

    void finished(const std::string &address)
    {
        const auto it = m_addresses.find(address);
        if (it == m_addresses.end())
            return;
        const Mark before = mark(it);
        --it->second.running;
        update(it, before);
    }

    // An item running that waits for something other than its client stops counting
    // among its address's meanwhile (waiting true), and counts again after (false).
    void waits(const std::string &address, bool waiting)
    {
        const auto [it, added] = m_addresses.try_emplace(address);
        // An address forgotten while its one item waited is as if just served.
        if (added)
            it->second.served = m_turns;
        const Mark before = mark(it);
        it->second.running += waiting ? -1 : 1;
        update(it, before);
    }

    // Whether the address has items queued that may run now.
    bool mayRun(const std::string &address) const
    {
        const auto it = m_addresses.find(address);
        return it != m_addresses.end() && ready(it->second);
    }

    // The items that take() would give one after another now.
    int runnable() const { return m_runnable; }
    int queued() const { return m_queued; }
    int running(const std::string &address) const
    {
        const auto it = m_addresses.find(address);
        return it == m_addresses.end() ? 0 : it->second.running;
    }
    // Addresses remembered (queued or running); for the tests.
    int addresses() const { return static_cast<int>(m_addresses.size()); }

private:
    struct Address {
        std::deque<T> items;
        int running = 0;
        unsigned long long served = 0; // the turn it was last served in
    };
    using Iterator = typename std::map<std::string, Address>::iterator;
    // What an address adds to m_ready and m_runnable, before a change.
    struct Mark {
        bool ready;
        unsigned long long served;
        int runnable;
    };

    bool ready(const Address &a) const { return !a.items.empty() && a.running < m_limit; }
    int runnable(const Address &a) const
    {
        return std::min(static_cast<int>(a.items.size()), std::max(0, m_limit - a.running));
    }
    Mark mark(Iterator it) const { return {ready(it->second), it->second.served, runnable(it->second)}; }

    // Brings m_ready and m_runnable up to the address's state, and forgets it when
    // it has nothing queued or running.
    void update(Iterator it, const Mark &before)
    {
        const Address &a = it->second;
        if (before.ready)
            m_ready.erase({before.served, it->first});
        if (ready(a))
            m_ready.insert({a.served, it->first});
        m_runnable += runnable(a) - before.runnable;
        if (a.running <= 0 && a.items.empty())
            m_addresses.erase(it);
    }

    const int m_limit;
    std::map<std::string, Address> m_addresses;
    std::set<std::pair<unsigned long long, std::string>> m_ready; // by their turn
    int m_queued = 0;
    int m_runnable = 0;
    unsigned long long m_turns = 0;
};

} // namespace vst::standins
