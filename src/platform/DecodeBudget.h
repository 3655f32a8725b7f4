#pragma once

#include <QtGlobal>

// The memory that the picture decodes under way hold together. Each decode counts
// what it will allocate from the file's header before anything is decoded (the
// count that holds it to maxDecodedBytes), and takes that much of one budget
// shared by every decode of the program: the grid's readers, the windows'
// loaders, printing and mailing, the ImageMagick module. However many threads
// decode (the grid has one per core but one), the decodes under way never hold
// more than the budget together; a decode whose count does not fit waits, on its
// own decoding thread, until others give theirs back, or until it is stopped
// (picture_reader::stopped()), and then takes nothing. Decodes are served in the
// order they asked, so that a large one is not kept waiting behind a stream of
// small ones.
namespace vst::picture_reader {

// Room for the largest single decode (maxDecodedBytes) beside smaller ones.
inline constexpr qint64 maxDecodingBytes = qint64(512) << 20;

// The budget in force: maxDecodingBytes, unless a test lowered it.
qint64 decodingBudget();

// A decode's part of the budget, held while it lives.
class DecodeShare {
public:
    DecodeShare() = default;
    DecodeShare(DecodeShare &&other) noexcept;
    DecodeShare &operator=(DecodeShare &&other) noexcept;
    ~DecodeShare();
    DecodeShare(const DecodeShare &) = delete;
    DecodeShare &operator=(const DecodeShare &) = delete;

    // Waits until `bytes` fit beside the decodes under way (a count larger than
    // the whole budget waits until no other decode holds any), and takes them;
    // an empty share when the decode on this thread was stopped meanwhile. For
    // the decoding threads: the window's thread takes its share with tryTake(),
    // but for the colour of a thumbnail that the start's schema upgrade reads,
    // before any window decodes anything.
    static DecodeShare take(qint64 bytes);
    // Takes `bytes` only when they fit at once and nobody waits before it; an
    // empty share otherwise. Never waits.
    static DecodeShare tryTake(qint64 bytes);

    explicit operator bool() const { return m_held; }
    qint64 bytes() const { return m_bytes; }

private:
    void release();

    qint64 m_bytes = 0;
    bool m_held = false;
};

namespace testing {
// A smaller budget (in bytes; 0 puts maxDecodingBytes back).
void setDecodingBudget(qint64 bytes);
// The most that the shares held at once came to since the last reset, and the
// bytes held now.
qint64 heldAtMost();
qint64 heldNow();
void resetHeldAtMost();
// How many decodes wait for their share now.
int waiting();
// The bytes that the shares taken on this thread hold now.
qint64 heldByThisThread();
// Where the last share taken on this thread came in the order the budget gave
// its shares (1 for the program's first), set as it was given.
qint64 servedAsOnThisThread();
} // namespace testing

} // namespace vst::picture_reader
