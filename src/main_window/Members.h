#pragma once

#include "Controls.h"

#include <QPointer>
#include <functional>
#include <vector>

// The members of a control array that a window makes at run time, indexed from 0
// in order of creation. Closing the members takes them out of the array at once;
// each stops raising events and is hidden at once and deleted once the event being
// handled has returned, so a member may close the array from its own handler.
template <class W>
class Members {
public:
    int size() const { return int(m_members.size()); }
    bool isEmpty() const { return m_members.empty(); }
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

    // Runs for every member, present and future, with its index: the place where
    // a window connects a member's events to its handlers.
    void bind(std::function<void(W *, int)> binder)
    {
        for (int i = 0; i < size(); ++i)
            if (W *m = at(i))
                binder(m, i);
        m_binders.push_back(std::move(binder));
    }

    // Closes every member, the last first.
    void closeAll()
    {
        for (int i = size() - 1; i >= 0; --i) {
            W *m = at(i);
            if (!m)
                continue;
            m->blockSignals(true);
            if (ControlEvents *e = ControlEvents::find(m))
                e->blockSignals(true);
            m->hide();
            m->deleteLater();
        }
        m_members.clear();
    }

    // Takes one member out of the array as closing does (silent and hidden at
    // once; its index is never given again) and hands it to the caller, who
    // deletes it. Null when there is no member at that index.
    W *take(int index)
    {
        W *m = at(index);
        if (!m)
            return nullptr;
        m->blockSignals(true);
        if (ControlEvents *e = ControlEvents::find(m))
            e->blockSignals(true);
        m->hide();
        m_members[size_t(index)] = nullptr;
        return m;
    }

private:
    std::vector<QPointer<W>> m_members;
    std::vector<std::function<void(W *, int)>> m_binders;
};
