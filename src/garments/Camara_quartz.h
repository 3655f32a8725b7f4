#pragma once

#include "platform/Registry.h"
#include "shared/Sombra.h"

#include <QImage>
#include <QWidget>
#include <map>

class BevelButton;
class FrameSource;
class QLabel;
class QTimer;
class Rectangulo;
namespace vst {
class BackdropCanvas;
}

namespace camara_quartz {

// The drop shadows behind the preview (2) and the Capture button (1).
using Sombra_cv = IndexedSombra;

// The live picture: the latest camera frame, fitted into the control and centred,
// inside a one-pixel border. Without a frame only the border is drawn, and what
// lies beneath shows through.
class CameraPreview : public QWidget {
    Q_OBJECT
public:
    explicit CameraPreview(QWidget *parent = nullptr);

    void setFrame(const QImage &frame);
    void clear();
    // The picture shown now; null while there is none.
    const QImage &frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_frame;
};

// The photograph taken of a frame: mirrored left to right at the frame's own
// size, 32 bits deep.
QImage mirrored(const QImage &frame);

} // namespace camara_quartz

// The camera window: the camera's live picture, and a Capture button that counts
// five seconds down in large red digits, puts up the white flash (Blanco) and,
// while the flash covers the screen, hands the mirrored frame to the garment editor
// as its new picture and closes.
//
// The camera file Camara_de_video.qtz of the resource folder names the camera to
// use (see cameraDeviceName); without that file Capture stays disabled. Capture is
// enabled by the first frame that arrives; a computer without a camera, a camera
// that fails, or a program whose camera module could not be loaded, gets a
// sentence that says so in place of the picture.
//
// Closing the window stops the countdown and takes down a flash that waits on it;
// no picture is taken then.
class Camara_quartz : public vst::Window<QWidget> {
    Q_OBJECT
public:
    Camara_quartz();

    static constexpr int designWidth = 680;
    static constexpr int designHeight = 620;
    static constexpr int countdownSeconds = 5;

    // Shows the one camera window, creating it when there is none, and brings it
    // to the front. An open window keeps its camera.
    static Camara_quartz *present();

    // The camera file in the resource folder.
    static QString cameraFile();
    // What the window says when the camera module could not be loaded.
    static QString moduleMissingText();

    void Open() override;
    void Close() override;

    // ---- Properties
    FrameSource *Camara_web = nullptr; // made by the opening timer, owned by the window
    qint32 Segundos_foto = 0;          // seconds left in the countdown

    // ---- Controls, in the order of their creation
    std::map<int, camara_quartz::Sombra_cv *> Sombra_cv; // 1 and 2
    BevelButton *Captura_btn = nullptr;
    QTimer *Timer_foto = nullptr; // 1000 ms, repeating while the countdown runs
    QTimer *Timer_open = nullptr; // 1 ms, once, from the window's creation
    QLabel *Segundos_txt = nullptr;
    Rectangulo *fondo_rect = nullptr;
    vst::BackdropCanvas *Canvas1 = nullptr;
    camara_quartz::CameraPreview *Vista_previa = nullptr;
    // Tells the user why there is no picture: no camera, or a camera that failed.
    QLabel *Aviso_txt = nullptr;

    // ---- Handlers
    void Captura_btn_Action();
    void Timer_foto_Action();
    void Timer_open_Action();
    // Hands the mirrored frame to the garment editor and closes the window. The
    // flash calls it. A window already closed, or one without a frame, takes no
    // picture.
    void Tomar_foto();

private:
    void CreateControls();
    void frameArrived(const QImage &frame);
    void cameraFailed();
    void showNotice(const QString &text);
};
