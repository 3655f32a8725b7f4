/*
 * The camera window's behaviour, driven by timers and the frame source's signals. A one-shot timer
 * reads the camera file and makes the frame source. Each frame goes to the preview and enables
 * Capture. Capture starts a one-second countdown that ends by showing the flash window, whose
 * timer calls Tomar_foto. Tomar_foto mirrors the preview's frame, hands it to the editor and
 * closes the window. Close stops both timers and the source, and takes down a flash that still
 * points at this window.
 */
#include "Camara_quartz.h"

#include "Blanco.h"
#include "FrameSource.h"
#include "Visor.h"

#include "core/Vestoria.h"
#include "shared/ui/Controls.h"
#include "shared/ui/WindowLayout.h"
#include "platform/Seams.h"
#include "shared/Backdrop.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {

// Returns the control it was given, so that creating and placing it fit in one expression.
template <class W>
W *placed(W *control, const QRect &window)
{
    vst::layout::place(control, window);
    return control;
}

} // namespace

// ------------------------------------------------------------------ the preview

namespace camara_quartz {

CameraPreview::CameraPreview(QWidget *parent)
    : QWidget(parent)
{
}

void CameraPreview::setFrame(const QImage &frame)
{
    m_frame = frame;
    update();
}

void CameraPreview::clear()
{
    m_frame = QImage();
    update();
}

void CameraPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    if (!m_frame.isNull()) {
        // Example: a 1280x720 frame in the 640x495 preview fits its 638x493 inside, giving 638
        // wide by about 359 high, centred vertically with the window's colour above and below.
        QSize fitted = m_frame.size().scaled(inside.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), fitted);
        target.moveCenter(inside.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_frame);
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // The border is drawn after the image so it stays on top. The -1 keeps the right and bottom
    // edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

QImage mirrored(const QImage &frame)
{
    // Converting first gives a 32-bit result whatever format the camera delivers. The horizontal
    // flip only swaps left and right.
    return frame.convertToFormat(QImage::Format_RGB32).mirrored(true, false);
}

} // namespace camara_quartz

// ------------------------------------------------------------------ the window

Camara_quartz::Camara_quartz()
{
    vst::layout::setUpFixedWindow(this, QStringLiteral("Camera"), QSize(designWidth, designHeight));
    setWindowBackdrop(this, QColor(240, 216, 166), tramachica());
    vst::layout::setWindowContent(this);
    CreateControls();
}

void Camara_quartz::CreateControls()
{
    const QRect shadows[] = {{257, 527, 160, 80}, {27, 27, 640, 480}};
    // Index 2 is made before 1, and later siblings stack above earlier ones. The array is indexed
    // from 0, hence i - 1.
    for (int i : {2, 1}) {
        auto *s = placed(new camara_quartz::Sombra_cv(i, this), shadows[i - 1]);
        s->Redonda = false;
        s->open();
        Sombra_cv[i] = s;
    }

    Captura_btn = placed(new BevelButton(QStringLiteral("Capture"), this), QRect(251, 520, 160, 80));
    Captura_btn->setFont(looks::handwriting(24, true));
    // Nothing to photograph until the camera has delivered its first frame.
    Captura_btn->setEnabled(false);
    connect(Captura_btn, &QPushButton::clicked, this, &Camara_quartz::Captura_btn_Action);

    Timer_foto = new QTimer(this);
    Timer_foto->setInterval(1000);
    connect(Timer_foto, &QTimer::timeout, this, &Camara_quartz::Timer_foto_Action);

    // A 1 ms one-shot moves reading the camera file and making the source out of the constructor,
    // into the event loop.
    Timer_open = new QTimer(this);
    Timer_open->setSingleShot(true);
    Timer_open->setInterval(1);
    connect(Timer_open, &QTimer::timeout, this, &Camara_quartz::Timer_open_Action);
    Timer_open->start();

    Segundos_txt = placed(new QLabel(QString::number(countdownSeconds), this), QRect(500, 509, 64, 81));
    QFont digits = looks::handwriting();
    digits.setPixelSize(96); // the digit fills the label's height
    Segundos_txt->setFont(digits);
    Segundos_txt->setTextFormat(Qt::PlainText);
    Segundos_txt->setAlignment(Qt::AlignCenter);
    looks::setTextColour(Segundos_txt, QColor(255, 0, 0));
    Segundos_txt->hide();

    // Made before the preview so that the preview stacks above it. While the preview has no frame,
    // this rectangle and the logo canvas inside it show through.
    fondo_rect = placed(new Rectangulo(this), QRect(20, 20, 640, 480));
    fondo_rect->FillColor = QColor(240, 216, 166);
    fondo_rect->BorderWidth = 1;
    fondo_rect->BorderColor = Qt::black;

    Canvas1 = placed(new vst::BackdropCanvas(fondo_rect), QRect(196, 193, 270, 135));
    if (const vst::Picture *logo = marca_para_mascara())
        Canvas1->setBackdrop(*logo);

    Vista_previa = placed(new camara_quartz::CameraPreview(this), QRect(20, 20, 640, 495));
    Vista_previa->hide();

    Aviso_txt = placed(new QLabel(this), QRect(40, 90, 600, 80));
    Aviso_txt->setFont(looks::handwriting(20));
    Aviso_txt->setTextFormat(Qt::PlainText);
    Aviso_txt->setAlignment(Qt::AlignCenter);
    Aviso_txt->setWordWrap(true);
    looks::setTextColour(Aviso_txt, Qt::black);
    Aviso_txt->hide();
}

Camara_quartz *Camara_quartz::present()
{
    Camara_quartz *camera = vst::win<Camara_quartz>();
    vst::showToFront(camera);
    return camera;
}

QString Camara_quartz::moduleMissingText()
{
    return QStringLiteral("The camera cannot be used: its module (vestoria-camera.so) could not be loaded.");
}

QString Camara_quartz::cameraFile()
{
    return QDir(App().Carpeta_recursos).filePath(QStringLiteral("Camara_de_video.qtz"));
}

void Camara_quartz::Open()
{
    const QRect screen = vst::seams().mainScreen();
    // Example: a 1920x1080 screen at the origin with the 680x620 window gives x = 620 and y = 230.
    move(screen.x() + int((screen.width() - width()) / 2.0), screen.y() + int((screen.height() - height()) / 2.0));
}

void Camara_quartz::Close()
{
    Timer_open->stop();
    Timer_foto->stop();
    // Null when the opening timer never ran or found no camera file.
    if (Camara_web)
        Camara_web->stop();
    // A flash still waiting on this window would photograph nothing.
    if (Blanco *flash = vst::find<Blanco>(); flash && flash->Camara == this)
        flash->close();
}

void Camara_quartz::Timer_open_Action()
{
    const QString file = cameraFile();
    // A camera file that cannot be read gives empty contents, and so the default camera.
    if (QFile::exists(file)) {
        QFile named(file);
        const QByteArray contents = named.open(QIODevice::ReadOnly) ? named.readAll() : QByteArray();
        // Released from its unique_ptr; the window becomes its owner by parenthood.
        Camara_web = makeFrameSource(cameraDeviceName(contents)).release();
        Camara_web->setParent(this);
        connect(Camara_web, &FrameSource::frameArrived, this, &Camara_quartz::frameArrived);
        connect(Camara_web, &FrameSource::failed, this, &Camara_quartz::cameraFailed);
        // hasDevice is asked first, so moduleLoaded only chooses which notice explains a missing
        // camera.
        if (Camara_web->hasDevice())
            Camara_web->start();
        else if (Camara_web->moduleLoaded())
            showNotice(QStringLiteral("No camera was found on this computer."));
        else
            showNotice(moduleMissingText());
    } else {
        Captura_btn->setEnabled(false);
    }
    // Shown in every case; without a frame only its border appears.
    Vista_previa->show();
}

void Camara_quartz::frameArrived(const QImage &frame)
{
    Vista_previa->setFrame(frame);
    Captura_btn->setEnabled(true);
}

void Camara_quartz::cameraFailed()
{
    Camara_web->stop();
    // Stops a running countdown too, so no flash follows a failure.
    Timer_foto->stop();
    Segundos_txt->hide();
    Vista_previa->clear();
    Captura_btn->setEnabled(false);
    showNotice(QStringLiteral("The camera could not be started."));
}

void Camara_quartz::showNotice(const QString &text)
{
    Aviso_txt->setText(text);
    Aviso_txt->show();
}

void Camara_quartz::Captura_btn_Action()
{
    // A click during a countdown starts it again from the top, since start restarts the timer.
    Segundos_foto = countdownSeconds;
    Segundos_txt->setText(QString::number(Segundos_foto));
    Segundos_txt->show();
    Timer_foto->start();
}

void Camara_quartz::Timer_foto_Action()
{
    // Trace: the click shows 5, and ticks at 1 to 5 s show 4, 3, 2, 1, 0. At 0 the flash goes up,
    // 5 s after the click; the picture follows 500 ms later.
    Segundos_foto -= 1;
    Segundos_txt->setText(QString::number(Segundos_foto));
    if (Segundos_foto <= 0) {
        Segundos_txt->hide();
        Timer_foto->stop();
        Blanco *flash = vst::win<Blanco>();
        flash->Camara = this;
        flash->showFullScreen();
    }
}

void Camara_quartz::Tomar_foto()
{
    // Only the window the registry still finds takes the picture; a closed one does nothing.
    if (vst::find<Camara_quartz>() != this)
        return;
    // Null after cameraFailed cleared the preview.
    const QImage frame = Vista_previa->frame();
    if (frame.isNull())
        return;
    Visor *editor = vst::win<Visor>();
    editor->takePicture(camara_quartz::mirrored(frame));
    // By now the flash has already let go of this window, so Close leaves the flash alone and the
    // flash closes itself.
    close();
}
