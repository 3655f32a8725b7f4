#pragma once

// The large pictures of the print and mail tests (tst_print_mail): ten garments'
// pictures of each kind, each of its own. Made once per build by
// print_mail_pictures into a folder of the build (a CTest entry that the entries
// reading them require); a run without that folder makes them itself.

#include "EncodedJpeg.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <vector>

namespace print_mail {

constexpr int kGarments = 10;

// The kinds: cameras' progressive photographs of 12 megapixels (libjpeg's
// progression, as cjpeg -progressive writes it), photographs in 25 scans, PNGs,
// and files no place reads.
inline const QString kCamera = QStringLiteral("camera");
inline const QString kScans = QStringLiteral("25 scans");
inline const QString kPng = QStringLiteral("PNG");
inline const QString kUnreadable = QStringLiteral("unreadable");

struct LargePicture {
    QByteArray file;
    QImage shown; // what it shows, small; null when nothing reads it
};

// A camera's photograph, one of its own for each garment n: smooth light with a
// sensor's grain, its colours shifted by n.
inline QImage photograph(const QSize &size, int n)
{
    return vst::test::seededPicture(size, [n, size](int x, int y, quint32 random) {
        const int g = int(random >> 27);
        return qRgb((x * 200 / size.width() + g + 23 * n) % 256, (y * 200 / size.height() + g + 41 * n) % 256,
                    ((x + y) / 40 + g + 67 * n) % 256);
    });
}

// libjpeg's progression for YCbCr cut into 25 scans (as cjpeg -scans writes a
// script of one's own): the luminance's coefficients in ten bands at half
// precision, then refined in nine.
inline std::vector<jpeg_scan_info> twentyFiveScans()
{
    std::vector<jpeg_scan_info> script;
    const auto scan = [&script](int components, int component, int from, int to, int high, int low) {
        jpeg_scan_info s{};
        s.comps_in_scan = components;
        for (int c = 0; c < components; ++c)
            s.component_index[c] = component + c;
        s.Ss = from;
        s.Se = to;
        s.Ah = high;
        s.Al = low;
        script.push_back(s);
    };
    scan(3, 0, 0, 0, 0, 1);
    const int bands[][2] = {{1, 2}, {3, 5}, {6, 9}, {10, 14}, {15, 20}, {21, 27}, {28, 35}, {36, 44}, {45, 53}, {54, 63}};
    for (const auto &band : bands)
        scan(1, 0, band[0], band[1], 0, 1);
    scan(1, 1, 1, 63, 0, 1);
    scan(1, 2, 1, 63, 0, 1);
    scan(3, 0, 0, 0, 1, 0);
    for (int b = 0; b < 8; ++b)
        scan(1, 0, bands[b][0], bands[b][1], 1, 0);
    scan(1, 0, 45, 63, 1, 0);
    scan(1, 1, 1, 63, 1, 0);
    scan(1, 2, 1, 63, 1, 0);
    return script;
}

// Garment n's large picture of one kind.
inline LargePicture makeLargePicture(const QString &kind, int n)
{
    LargePicture large;
    QImage picture;
    if (kind == kCamera) {
        picture = photograph({4000, 3000}, n);
        large.file = vst::test::encodedJpeg(picture, {vst::test::JpegColours::YCbCr, true});
    } else if (kind == kScans) {
        picture = photograph({1600, 1200}, n);
        vst::test::JpegEncoding how{vst::test::JpegColours::YCbCr, true};
        how.script = twentyFiveScans();
        large.file = vst::test::encodedJpeg(picture, how);
    } else if (kind == kPng) {
        picture = photograph({800, 600}, n);
        QBuffer buffer(&large.file);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    } else {
        large.file = QByteArray("Not a picture at all.\n").repeated(100);
    }
    if (!picture.isNull())
        large.shown = picture.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return large;
}

// The kinds kept in the folder (the others cost nothing to make).
inline QStringList storedKinds()
{
    return {kCamera, kScans, kPng};
}

// Where garment n's picture of a kind is kept in the folder, and what it shows.
inline QString filePath(const QString &folder, const QString &kind, int n)
{
    return folder + QLatin1Char('/') + QString(kind).replace(QLatin1Char(' '), QLatin1Char('-')).toLower()
           + QLatin1Char('-') + QString::number(n);
}
inline QString shownPath(const QString &folder, const QString &kind, int n)
{
    return filePath(folder, kind, n) + QStringLiteral(".shown.png");
}

// Keeps garment n's picture in the folder: written whole or not at all.
inline bool keep(const QString &folder, const QString &kind, int n, const LargePicture &large)
{
    QSaveFile file(filePath(folder, kind, n));
    QByteArray shown;
    QBuffer buffer(&shown);
    return file.open(QIODevice::WriteOnly) && file.write(large.file) == large.file.size() && file.commit()
           && buffer.open(QIODevice::WriteOnly) && large.shown.save(&buffer, "PNG") && [&] {
                  QSaveFile small(shownPath(folder, kind, n));
                  return small.open(QIODevice::WriteOnly) && small.write(shown) == shown.size() && small.commit();
              }();
}

// The ten pictures of a kind as the folder keeps them; none when one is missing.
inline std::vector<LargePicture> kept(const QString &folder, const QString &kind)
{
    std::vector<LargePicture> pictures;
    if (folder.isEmpty() || !storedKinds().contains(kind))
        return pictures;
    for (int n = 0; n < kGarments; ++n) {
        LargePicture large;
        QFile file(filePath(folder, kind, n));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        large.file = file.readAll();
        large.shown = QImage(shownPath(folder, kind, n), "PNG");
        if (large.file.isEmpty() || large.shown.isNull())
            return {};
        pictures.push_back(std::move(large));
    }
    return pictures;
}

} // namespace print_mail
