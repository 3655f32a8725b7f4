#pragma once

#include <QImage>
#include <QSize>
#include <vector>

// Pictures made smaller on the thread that asks, each pixel of the smaller picture
// the average of the area of the larger one that it covers. QImage::scaled spreads
// a large picture over Qt's global thread pool and waits for it there, and the
// windows' painting borrows threads of the same pool: a window would wait behind a
// decode's scaling. These never leave the calling thread, and stop between rows
// when the decode is no longer wanted (picture_reader::stopped()).
namespace area_scale {

// Takes the rows of a picture, top to bottom, and averages them into a picture of
// `target` (no larger than the source either way).
class Averager {
public:
    Averager(const QSize &source, const QSize &target, bool transparent);

    // The next row: source.width() pixels of premultiplied ARGB (opaque pixels
    // for a picture without transparency).
    void addRow(const QRgb *row);
    // The picture once every row was added: Format_ARGB32_Premultiplied for a
    // transparent picture, Format_RGB32 otherwise. Null if allocating it failed.
    QImage take() { return std::move(m_picture); }

private:
    struct Share {
        int first = 0;         // the target column (row) the source column (row) starts in
        quint32 weight = 0;    // its part in that one
        quint32 rest = 0;      // its part in the next one
    };
    static std::vector<Share> shares(int source, int target);
    void writeRow(int targetRow);

    QSize m_source, m_target;
    std::vector<Share> m_columns, m_rows;
    std::vector<quint64> m_rowSums;  // one source row added up per target column: B, G, R, A
    std::vector<quint64> m_current; // the target row being made
    std::vector<quint64> m_next;    // the part of the next target row already seen
    int m_sourceRow = 0, m_targetRow = 0;
    QImage m_picture;
};

// The picture averaged down to `target` (no larger than it either way); null when
// the decode stopped on the way or `target` is empty.
QImage scaledDown(const QImage &picture, const QSize &target);

} // namespace area_scale
