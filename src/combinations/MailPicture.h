#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

// The combination as one picture for the mail program: the logo at half size and a
// rule at the top, then every garment one and a half times as large as on the
// selection area, with its large picture over its enlarged thumbnail and shadow.
namespace mail {

// The picture's file name in the private temporary folder, rewritten on every use.
inline const QString fileName = QStringLiteral("temporal_mail.jpg");

struct Garment {
    QRect control;   // the placed garment's control: its offset on the selection area and its size
    QImage backdrop; // the control's picture with its shadow
    QImage large;    // the garment's large picture, or the placeholder
    QSize imagen;    // the size of the garment's picture on the selection area
};

// The picture for a selection area of this size. It starts white; garments drawn
// later cover earlier ones, as on the screen.
QImage compose(const QImage &logo, const QSize &area, const std::vector<Garment> &garments);

} // namespace mail
