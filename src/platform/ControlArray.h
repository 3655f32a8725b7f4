#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace vst {

// Controls of one class that share a name and differ by an index counted from 0,
// in order of creation. One handler per event serves every member and is told
// which member fired. Closing members takes them out of the array at once: each
// stops raising events (its helper objects too) and is hidden at once, and is
// deleted once the event being handled has returned, so a member may close the
// array from its own handler.
template <class W>
class ControlArray {
public:
    int size() const { return int(m_members.size()); }
    bool isEmpty() const { return m_members.empty(); }
    // Highest index in use, -1 when empty.
    int ubound() const { return size() - 1; }
    // The member at an index, or null when there is none.
    W *at(int index) const
    {
        return index >= 0 && index < size() ? m_members[size_t(index)].data() : nullptr;
    }
    W *operator[](int index) const { return at(index); }
    auto begin() const { return m_members.begin(); }
    auto end() const { return m_members.end(); }

    // Adds a member at the next index, binds it, and returns the index.
    int append(W *member)
    {
        m_members.emplace_back(member);
        const int index = size() - 1;
        for (const auto &bind : m_binders)
            bind(member, index);
        return index;
    }

    // Adds a member at an index not in use, binds it, and returns the index. The
    // array grows to it when needed; the indexes skipped stay empty until a member
    // is put there. Null when the index is negative or taken.
    W *put(int index, W *member)
    {
        if (index < 0 || at(index))
            return nullptr;
        if (index >= size())
            m_members.resize(size_t(index) + 1);
        m_members[size_t(index)] = member;
        for (const auto &bind : m_binders)
            bind(member, index);
        return member;
    }

    // Runs for every member, present and future, with its index: the place where
    // a window connects a member's events to its handlers.
    void bind(std::function<void(W *, int)> binder)
    {
        for (int i = 0; i < size(); ++i)
            if (W *m = at(i))
                binder(m, i);
        m_binders.push_back(std::move(binder));
    }

    // Connects a signal of every member, present and future, to a handler that
    // receives the member's index first.
    template <class Signal, class Handler>
    void on(Signal signal, QObject *context, Handler handler)
    {
        bind([signal, context, handler](W *member, int index) {
            QObject::connect(member, signal, context, [handler, index](auto &&...args) {
                handler(index, std::forward<decltype(args)>(args)...);
            });
        });
    }

    // Closes every member, the last first.
    void closeAll()
    {
        for (int i = size() - 1; i >= 0; --i)
            if (W *m = at(i)) {
                silence(m);
                m->deleteLater();
            }
        m_members.clear();
    }

    // Takes one member out of the array as closing does (silent and hidden at once;
    // its index is never given again) and hands it to the caller, who deletes it.
    // Null when there is no member at that index.
    W *take(int index)
    {
        W *m = at(index);
        if (!m)
            return nullptr;
        silence(m);
        m_members[size_t(index)] = nullptr;
        return m;
    }

private:
    static void silence(W *m)
    {
        m->blockSignals(true);
        const auto helpers = m->template findChildren<QObject *>(Qt::FindDirectChildrenOnly);
        for (QObject *h : helpers)
            if (!h->isWidgetType())
                h->blockSignals(true);
        m->hide();
    }

    std::vector<QPointer<W>> m_members;
    std::vector<std::function<void(W *, int)>> m_binders;
};

} // namespace vst
