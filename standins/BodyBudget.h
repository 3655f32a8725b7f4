#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

// The memory that request bodies hold, counted per client address and in all, and
// the room of one body, which grows as its bytes come.
namespace vst::standins {

// The room a body of `needed` bytes is given when its present room (`capacity`) is
// too small: twice that room, at least kFirstBodyRoom, never more than the length
// its head announced (or the largest body taken, for a body in chunks) nor less
// than needed.
constexpr size_t kFirstBodyRoom = 16 * 1024;
size_t bodyRoomFor(size_t capacity, size_t needed, size_t announced);

// Adds a piece of a request body, as it arrives, to the pieces before it, growing
// its room as bodyRoomFor says (each byte is copied about twice at most). announced:
// the length its head gave (0 for a body in chunks). Throws std::bad_alloc when the
// room cannot be had; the body is then as it was.
void appendBodyPiece(std::string &body, std::string_view piece, size_t announced);

// Bytes held by bodies, per client address and in all, within two limits.
class BodyBudget {
public:
    BodyBudget(size_t perAddress, size_t inAll) : m_perAddress(perAddress), m_inAll(inAll) {}
    // Counts bytes more for address; false (and nothing counted) when either limit
    // would be passed.
    bool take(const std::string &address, size_t bytes);
    void give(const std::string &address, size_t bytes);
    // Whether bytes more would fit for address now (nothing is counted).
    bool fits(const std::string &address, size_t bytes) const;
    size_t held() const;

private:
    const size_t m_perAddress;
    const size_t m_inAll;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, size_t> m_byAddress; // addresses holding any
    size_t m_held = 0;
};

// The bytes one body has taken from a budget, given back when it is let go.
class BodyRoom {
public:
    BodyRoom() = default;
    ~BodyRoom() { release(); }
    BodyRoom(const BodyRoom &) = delete;
    BodyRoom &operator=(const BodyRoom &) = delete;

    // Counts the room up to `bytes` for address; false when the budget has no room.
    bool growTo(BodyBudget &budget, const std::string &address, size_t bytes);
    void release();
    size_t bytes() const { return m_bytes; }

private:
    BodyBudget *m_budget = nullptr;
    std::string m_address;
    size_t m_bytes = 0;
};

} // namespace vst::standins
