#include "BodyBudget.h"

#include "Server.h"

#include <algorithm>

namespace vst::standins {

size_t bodyRoomFor(size_t capacity, size_t needed, size_t announced)
{
    if (needed <= capacity)
        return capacity;
    const size_t limit = announced ? announced : kMaxBodyBytes;
    return std::max(needed, std::min(std::max(capacity * 2, kFirstBodyRoom), limit));
}

void appendBodyPiece(std::string &body, std::string_view piece, size_t announced)
{
    const size_t room = bodyRoomFor(body.capacity(), body.size() + piece.size(), announced);
    if (room > body.capacity()) {
        // A new string is given exactly the room asked for (reserve() on the old
        // one would round it up to twice its room).
        std::string larger;
        larger.reserve(room);
        larger.append(body);
        body.swap(larger);
    }
    body.append(piece);
}

bool BodyBudget::take(const std::string &address, size_t bytes)
{
    std::lock_guard lk(m_mutex);
    if (bytes > m_inAll - m_held)
        return false;
    size_t &mine = m_byAddress[address];
    if (bytes > m_perAddress - mine) {
        if (mine == 0)
            m_byAddress.erase(address);
        return false;
    }
    mine += bytes;
    m_held += bytes;
    return true;
}

void BodyBudget::give(const std::string &address, size_t bytes)
{
    std::lock_guard lk(m_mutex);
    const auto it = m_byAddress.find(address);
    if (it == m_byAddress.end())
        return;
    const size_t given = std::min(bytes, it->second);
    it->second -= given;
    m_held -= given;
    if (it->second == 0)
        m_byAddress.erase(it);
}

bool BodyBudget::fits(const std::string &address, size_t bytes) const
{
    std::lock_guard lk(m_mutex);
    const auto it = m_byAddress.find(address);
    return bytes <= m_inAll - m_held && bytes <= m_perAddress - (it == m_byAddress.end() ? 0 : it->second);
}

size_t BodyBudget::held() const
{
    std::lock_guard lk(m_mutex);
    return m_held;
}

bool BodyRoom::growTo(BodyBudget &budget, const std::string &address, size_t bytes)
{
    if (bytes <= m_bytes)
        return true;
    if (!m_budget) {
        m_address = address;
        m_budget = &budget;
    }
    if (!budget.take(address, bytes - m_bytes))
        return false;
    m_bytes = bytes;
    return true;
}

void BodyRoom::release()
{
    if (m_budget && m_bytes)
        m_budget->give(m_address, m_bytes);
    m_bytes = 0;
}

} // namespace vst::standins
