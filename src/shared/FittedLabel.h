#pragma once

#include <QFont>
#include <QLabel>
#include <QSize>

// A label whose text is drawn at its font's size, or smaller when that does not
// fit its box (a long price, title or name), so that no text is cut off. The size
// is found once for each text, box, font and wrapping, not at every paint: a text
// is measured once per size tried.
class FittedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The smallest pixel size tried; a text that does not fit even so is drawn at
    // it, clipped by the box.
    static constexpr int smallestPixelSize = 6;

    // The pixel size the text is drawn at now.
    int shownPixelSize() const;

    // The characters measured so far by every fitted label (the fitting's work),
    // for the tests that bound it.
    static quint64 measuredCharacters();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont fittedFont() const;

    struct Fit {
        QString text;
        QFont font;
        QSize box;
        bool wrap = false;
        QFont fitted;
        bool valid = false;
    };
    mutable Fit m_fit;
};
