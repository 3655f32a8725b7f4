#pragma once

#include <QPlainTextEdit>

class QMimeData;

// The program's multi-line text box. A paste or a drop takes only data that lists
// at least one format: the clipboard of a program that has ended (copied from, then
// closed) lists none, and Qt's text box takes the first of its formats without
// looking, which ends the program. Such a clipboard pastes nothing; every other
// paste is the plain text box's own.
class TextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextArea(QWidget *parent = nullptr);

    // Whether there is anything to paste from this data at all.
    static bool hasData(const QMimeData *source);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
