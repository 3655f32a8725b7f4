#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>

// Work from many client addresses, taken in turns: each address waits in a queue of
// its own, the next item is the first of the address served longest ago (or never,
// so that an address that comes now and then goes before one that sends back to
// back), and an address has at most runningPerAddress items running at once.
namespace vst::standins {

template <typename T>
class AddressTurns {
public:
    explicit AddressTurns(int runningPerAddress) : m_limit(std::max(1, runningPerAddress)) {}

    void push(const std::string &address, T item)
    {
        m_addresses[address].items.push_back(std::move(item));
        ++m_queued;
    }

    // The next item, which counts as running for its address until finished(); none
    // when every address with items queued has its most running.
    std::optional<std::pair<std::string, T>> take()
    {
        auto best = m_addresses.end();
        for (auto it = m_addresses.begin(); it != m_addresses.end(); ++it)
            if (!it->second.items.empty() && it->second.running < m_limit
                && (best == m_addresses.end() || it->second.served < best->second.served))
                best = it;
        if (best == m_addresses.end())
            return std::nullopt;
        Address &a = best->second;
        std::pair<std::string, T> out{best->first, std::move(a.items.front())};
        a.items.pop_front();
        --m_queued;
        ++a.running;
        a.served = ++m_turns;
        return out;
    }

    void finished(const std::string &address)
    {
        const auto it = m_addresses.find(address);
        if (it == m_addresses.end())
            return;
        --it->second.running;
        forgetIfIdle(it);
    }

    // An item running that waits for something other than its client stops counting
    // among its address's meanwhile (waiting true), and counts again after (false).
    void waits(const std::string &address, bool waiting)
    {
        const auto it = m_addresses.try_emplace(address).first;
        it->second.running += waiting ? -1 : 1;
    }

    // Whether the address has items queued that may run now.
    bool mayRun(const std::string &address) const
    {
        const auto it = m_addresses.find(address);
        return it != m_addresses.end() && !it->second.items.empty() && it->second.running < m_limit;
    }

    // The items that take() would give one after another now.
    int runnable() const
    {
        int n = 0;
        for (const auto &entry : m_addresses)
            n += std::min(static_cast<int>(entry.second.items.size()), std::max(0, m_limit - entry.second.running));
        return n;
    }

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
    void forgetIfIdle(typename std::map<std::string, Address>::iterator it)
    {
        if (it->second.running <= 0 && it->second.items.empty())
            m_addresses.erase(it);
    }

    const int m_limit;
    std::map<std::string, Address> m_addresses;
    int m_queued = 0;
    unsigned long long m_turns = 0;
};

} // namespace vst::standins
