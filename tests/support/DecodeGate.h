#pragma once

#include "platform/PictureReader.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <atomic>

namespace vst::test {

// While it lives, every picture decode off the window's thread stops before it
// reads anything (`reached` is released) until the test releases `resume`; a
// decode on the window's thread is counted instead, never held.
class DecodeGate {
public:
    DecodeGate()
    {
        picture_reader::testing::setBeforeDecode([this] {
            if (QThread::currentThread() == qApp->thread()) {
                ++onWindowThread;
                return;
            }
            reached.release();
            resume.acquire();
        });
    }
    ~DecodeGate()
    {
        picture_reader::testing::setBeforeDecode({});
        resume.release(10);
    }
    DecodeGate(const DecodeGate &) = delete;
    DecodeGate &operator=(const DecodeGate &) = delete;

    std::atomic<int> onWindowThread{0};
    QSemaphore reached, resume;
};

} // namespace vst::test
