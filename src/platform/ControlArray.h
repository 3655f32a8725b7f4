#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

namespace vst {

// Controls of one class that share a name and differ by an index counted from 0.
// One handler per event serves every member and is told which member fired.
template <class W>
class ControlArray {
public:
    int size() const { return int(m_members.size()); }
    // Highest index in use, -1 when empty.
    int ubound() const { return size() - 1; }
    W *at(int index) const
    {
        return index >= 0 && index < size() ? m_members[size_t(index)].data() : nullptr;
    }
    W *operator[](int index) const { return at(index); }

    // Adds a member at the next index and returns that index.
    int append(W *member)
    {
        m_members.emplace_back(member);
        const int index = size() - 1;
        for (auto &bind : m_bindings)
            bind(member, index);
        return index;
    }

    // Connects a signal of every member, present and future, to a handler that
    // receives the member's index first.
    template <class Signal, class Handler>
    void on(Signal signal, QObject *context, Handler handler)
    {
        auto bind = [signal, context, handler](W *member, int index) {
            QObject::connect(member, signal, context, [handler, index](auto &&...args) {
                handler(index, std::forward<decltype(args)>(args)...);
            });
        };
        for (int i = 0; i < size(); ++i)
            if (W *m = at(i))
                bind(m, i);
        m_bindings.push_back(bind);
    }

    // Deletes every member except those below keep (templates stay).
    void truncate(int keep = 0)
    {
        while (size() > keep) {
            delete m_members.back().data();
            m_members.pop_back();
        }
    }

private:
    std::vector<QPointer<W>> m_members;
    std::vector<std::function<void(W *, int)>> m_bindings;
};

} // namespace vst
