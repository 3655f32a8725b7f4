#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>

// Callers waiting for something scarce (a password hash), shared fairly between
// client addresses: each address has a queue of its own, the addresses take turns
// (the next item is the first of the address served longest ago, or never, so that
// an address that comes now and then goes before one that sends back to back), and
// no address may hold more than its share of the places. Suspect items (checks of
// accounts under attack) wait behind the others of every address, each passed over
// kPassesAllowed times at most: however many addresses guess, a login from one that
// does not is next, and a guess still gets its turn.
namespace vst::standins {

template <typename T>
class FairQueue {
public:
    static constexpr int kPassesAllowed = 4;

    FairQueue(int places, int placesPerAddress) : m_places(std::max(1, places)), m_perAddress(std::max(1, placesPerAddress)) {}

    // Puts the item in its address's queue, ahead of the address's suspect items
    // unless it is suspect itself (a check of an account under attack waits behind
    // its address's other work). When its address holds placesPerAddress items
    // already, a not-suspect item takes the place of the address's last suspect one.
    // When all places are taken, an item whose address holds at least two fewer than
    // the address that holds the most takes the place of that address's last item
    // (the places end up shared more evenly, never passed back and forth). False
    // when it found no place. *displaced: the item that lost its place, if any.
    bool push(const T &item, const std::string &address, bool suspect, std::optional<T> *displaced = nullptr)
    {
        if (displaced)
            displaced->reset();
        std::deque<Entry> &own = m_queues[address];
        const auto dropLast = [&](std::deque<Entry> &queue, const std::string &owner, bool suspectOnly) {
            for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
                if (suspectOnly && !it->suspect)
                    continue;
                if (displaced)
                    *displaced = it->item;
                queue.erase(std::next(it).base());
                --m_size;
                if (queue.empty())
                    forget(owner);
                return true;
            }
            return false;
        };
        if (static_cast<int>(own.size()) >= m_perAddress) {
            if (suspect || !dropLast(own, address, true)) {
                forgetIfEmpty(address);
                return false;
            }
        } else if (m_size >= m_places) {
            auto heaviest = m_queues.end();
            for (auto it = m_queues.begin(); it != m_queues.end(); ++it)
                if (heaviest == m_queues.end() || it->second.size() > heaviest->second.size())
                    heaviest = it;
            if (heaviest == m_queues.end() || own.size() + 1 >= heaviest->second.size()) {
                forgetIfEmpty(address);
                return false;
            }
            const std::string owner = heaviest->first;
            dropLast(heaviest->second, owner, false);
        }
        std::deque<Entry> &queue = m_queues[address]; // again: dropping may have forgotten it
        if (queue.empty())
            m_turns.push_back(address);
        m_served.try_emplace(address, 0);
        const auto at = suspect ? queue.end()
                                : std::find_if(queue.begin(), queue.end(), [](const Entry &e) { return e.suspect; });
        queue.insert(at, Entry{item, suspect});
        ++m_size;
        return true;
    }

    // The next item: the first of the address served longest ago (never: first;
    // among equals, the one that has waited longest); when that is suspect, the
    // first of the address served longest ago among those whose first is not, while
    // the suspect one has been passed over fewer than kPassesAllowed times.
    // suspectToo false: only an item that is not suspect, if any.
    std::optional<T> pop(bool suspectToo = true)
    {
        if (m_turns.empty())
            return std::nullopt;
        auto next = m_turns.end(), clean = m_turns.end();
        for (auto it = m_turns.begin(); it != m_turns.end(); ++it) {
            if (next == m_turns.end() || m_served[*it] < m_served[*next])
                next = it;
            if (!m_queues[*it].front().suspect && (clean == m_turns.end() || m_served[*it] < m_served[*clean]))
                clean = it;
        }
        if (Entry &first = m_queues[*next].front(); first.suspect && clean != m_turns.end()
            && (first.passed < kPassesAllowed || !suspectToo)) {
            ++first.passed;
            next = clean;
        } else if (first.suspect && !suspectToo) {
            return std::nullopt;
        }
        const std::string address = *next;
        m_turns.erase(next);
        std::deque<Entry> &queue = m_queues[address];
        const T item = queue.front().item;
        queue.pop_front();
        --m_size;
        if (queue.empty())
            m_queues.erase(address);
        else
            m_turns.push_back(address);
        m_served[address] = ++m_pops;
        // Addresses served long ago are as good as new: only the latest are kept.
        if (m_served.size() > kServedKept) {
            for (auto it = m_served.begin(); it != m_served.end();)
                it = it->second + kServedKept / 2 < m_pops && !m_queues.count(it->first) ? m_served.erase(it) : std::next(it);
        }
        return item;
    }

    // Takes an item out (one that gave up waiting); false when it is not here.
    bool remove(const T &item)
    {
        for (auto q = m_queues.begin(); q != m_queues.end(); ++q) {
            const auto it = std::find_if(q->second.begin(), q->second.end(), [&](const Entry &e) { return e.item == item; });
            if (it == q->second.end())
                continue;
            q->second.erase(it);
            --m_size;
            if (q->second.empty())
                forget(q->first);
            return true;
        }
        return false;
    }

    int size() const { return m_size; }
    // Whether an item that is not suspect waits (the first of its address's, if any).
    bool hasClean() const
    {
        return std::any_of(m_queues.begin(), m_queues.end(), [](const auto &q) { return !q.second.front().suspect; });
    }
    int size(const std::string &address) const
    {
        const auto it = m_queues.find(address);
        return it == m_queues.end() ? 0 : static_cast<int>(it->second.size());
    }
    int places() const { return m_places; }
    int placesPerAddress() const { return m_perAddress; }

private:
    struct Entry {
        T item;
        bool suspect;
        int passed = 0; // times a suspect item was passed over
    };
    void forget(const std::string &address)
    {
        const std::string copy = address; // address may live in the map
        m_queues.erase(copy);
        m_turns.erase(std::remove(m_turns.begin(), m_turns.end(), copy), m_turns.end());
    }
    void forgetIfEmpty(const std::string &address)
    {
        const auto it = m_queues.find(address);
        if (it != m_queues.end() && it->second.empty())
            m_queues.erase(it);
    }

    static constexpr size_t kServedKept = 4096;
    const int m_places;
    const int m_perAddress;
    int m_size = 0;
    unsigned long long m_pops = 0;
    std::map<std::string, unsigned long long> m_served; // address → the pop that last served it (0: never)
    std::map<std::string, std::deque<Entry>> m_queues; // only addresses with items, but for a moment in push()
    std::deque<std::string> m_turns;                   // the addresses with items, in the order they came
};

} // namespace vst::standins
