// The floor of bench_startup: about the least a Qt Widgets program does to show a
// garment. A main window of the program's size with one thumbnail, read from its
// file, painted where the program paints its first garment.
//
//   bench_floor <thumbnail file> <x> <y> <width> <height>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>

class FloorThumbnail : public QWidget {
    Q_OBJECT
public:
    FloorThumbnail(const QImage &picture, QWidget *parent)
        : QWidget(parent)
        , m_picture(picture)
    {
        resize(picture.size());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_picture);
    }

private:
    QImage m_picture;
};

class FloorWindow : public QMainWindow {
    Q_OBJECT
public:
    FloorWindow(const QImage &picture, const QPoint &at, const QSize &size)
    {
        auto *content = new QWidget(this);
        setCentralWidget(content);
        auto *thumbnail = new FloorThumbnail(picture, content);
        thumbnail->move(at);
        resize(size);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bench_floor"));
    const QStringList args = QApplication::arguments();
    if (args.size() < 6)
        return 2;
    FloorWindow window(QImage(args.at(1)), QPoint(args.at(2).toInt(), args.at(3).toInt()),
                       QSize(args.at(4).toInt(), args.at(5).toInt()));
    window.show();
    return QApplication::exec();
}

#include "bench_floor.moc"
