/*
 * Shrinks a picture by area averaging without leaving the calling thread. scaledDown checks the
 * target, brings each row to 32-bit form one row at a time and hands it to Averager::addRow from
 * top to bottom, then calls take(). Averager works out once how each source column and row splits
 * between at most two target columns or rows (shares). It adds each source row into per-column
 * channel sums and weights those into the current target row and the part that spills into the
 * next one. A target row is written as soon as its last source row has arrived.
 */
#include "AreaScale.h"

#include "PictureReader.h"

#include <algorithm>
#include <cstring>

namespace area_scale {

// Source pixel i spans [i·target, (i+1)·target) and target pixel j spans
// [j·source, (j+1)·source) on a common scale: a source pixel falls in one target
// pixel or is split between two, and every target pixel takes `source` in all.
std::vector<Averager::Share> Averager::shares(int source, int target)
{
    // Example with source 5 and target 3: the starts 0, 3, 6, 9 and 12 give (first 0, weight 3),
    // (0, 2, rest 1), (1, 3), (1, 1, rest 2) and (2, 3), so each target pixel takes 5 in all.
    std::vector<Share> out(size_t(std::max(source, 0)));
    for (int i = 0; i < source; ++i) {
        const quint64 start = quint64(i) * quint64(target);
        const quint64 end = start + quint64(target);
        Share &s = out[size_t(i)];
        s.first = int(start / quint64(source));
        const quint64 boundary = quint64(s.first + 1) * quint64(source);
        if (end <= boundary) {
            s.weight = quint32(target);
        } else {
            // With target no larger than source, as the constructor requires, the last source
            // pixel ends exactly on the last boundary, so rest only ever reaches a target pixel
            // that exists.
            s.weight = quint32(boundary - start);
            s.rest = quint32(end - boundary);
        }
    }
    return out;
}

Averager::Averager(const QSize &source, const QSize &target, bool transparent)
    : m_source(source)
    , m_target(target)
    , m_picture(target, transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
{
    // A failed allocation or an enlarging target leaves the picture null; addRow then does nothing
    // and take() hands back a null image.
    if (m_picture.isNull() || target.width() > source.width() || target.height() > source.height()) {
        m_picture = QImage();
        return;
    }
    if (source == target)
        return; // rows are copied as they come
    m_columns = shares(source.width(), target.width());
    m_rows = shares(source.height(), target.height());
    m_rowSums.assign(size_t(target.width()) * 4, 0);
    m_current.assign(m_rowSums.size(), 0);
    m_next.assign(m_rowSums.size(), 0);
}

void Averager::addRow(const QRgb *row)
{
    if (m_picture.isNull() || m_sourceRow >= m_source.height())
        return;
    if (m_source == m_target) {
        std::memcpy(m_picture.scanLine(m_sourceRow++), row, size_t(m_source.width()) * sizeof(QRgb));
        return;
    }
    std::fill(m_rowSums.begin(), m_rowSums.end(), 0);
    for (int x = 0; x < m_source.width(); ++x) {
        const QRgb p = row[x];
        const Share &s = m_columns[size_t(x)];
        quint64 *sum = m_rowSums.data() + 4 * size_t(s.first);
        sum[0] += quint64(qBlue(p)) * s.weight;
        sum[1] += quint64(qGreen(p)) * s.weight;
        sum[2] += quint64(qRed(p)) * s.weight;
        sum[3] += quint64(qAlpha(p)) * s.weight;
        if (s.rest) {
            sum[4] += quint64(qBlue(p)) * s.rest;
            sum[5] += quint64(qGreen(p)) * s.rest;
            sum[6] += quint64(qRed(p)) * s.rest;
            sum[7] += quint64(qAlpha(p)) * s.rest;
        }
    }
    const Share &r = m_rows[size_t(m_sourceRow)];
    for (size_t k = 0; k < m_rowSums.size(); ++k)
        m_current[k] += m_rowSums[k] * r.weight;
    if (r.rest)
        for (size_t k = 0; k < m_rowSums.size(); ++k)
            m_next[k] += m_rowSums[k] * r.rest;
    ++m_sourceRow;
    // The target row is whole once a source row reaches its lower edge.
    if (quint64(m_sourceRow) * quint64(m_target.height()) >= quint64(m_targetRow + 1) * quint64(m_source.height())) {
        // Example from height 5 to 3: target row 0 is written after the second source row (2·3 ≥
        // 1·5), row 1 after the fourth (4·3 ≥ 2·5) and row 2 after the fifth (15 ≥ 15). The
        // spilled part in m_next then becomes the current row.
        writeRow(m_targetRow++);
        std::swap(m_current, m_next);
        std::fill(m_next.begin(), m_next.end(), 0);
    }
}

void Averager::writeRow(int targetRow)
{
    if (targetRow >= m_target.height())
        return;
    // Each target pixel has gathered weights adding up to source width × source height, so
    // dividing by that total gives the mean, rounded half up: a pixel whose sources are all 255
    // comes back as 255.
    const quint64 total = quint64(m_source.width()) * quint64(m_source.height());
    auto *out = reinterpret_cast<QRgb *>(m_picture.scanLine(targetRow));
    for (int x = 0; x < m_target.width(); ++x) {
        const quint64 *s = m_current.data() + 4 * size_t(x);
        auto channel = [&](int k) { return int((s[k] + total / 2) / total); };
        out[x] = qRgba(channel(2), channel(1), channel(0), channel(3));
    }
}

QImage scaledDown(const QImage &picture, const QSize &target)
{
    if (picture.isNull() || target.isEmpty() || target.width() > picture.width()
        || target.height() > picture.height())
        return {};
    if (target == picture.size())
        return picture;
    const bool transparent = picture.hasAlphaChannel();
    const QImage::Format rows = transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    Averager averager(picture.size(), target, transparent);
    const QList<QRgb> colours = picture.colorTable();
    for (int y = 0; y < picture.height(); ++y) {
        if (vst::picture_reader::stopped())
            return {};
        if (picture.format() == rows) {
            averager.addRow(reinterpret_cast<const QRgb *>(picture.constScanLine(y)));
            continue;
        }
        // One row at a time: Qt converts a whole large picture on its global pool too.
        QImage line(picture.constScanLine(y), picture.width(), 1, picture.bytesPerLine(), picture.format());
        line.setColorTable(colours);
        const QImage converted = line.convertToFormat(rows);
        averager.addRow(reinterpret_cast<const QRgb *>(converted.constScanLine(0)));
    }
    return averager.take();
}

} // namespace area_scale
