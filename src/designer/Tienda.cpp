// The designer account window's opening, its links, its message dialog and the
// pictures dropped on its artwork canvas and item cells.

#include "Tienda.h"

#include "core/DesignerLogin.h"
#include "shared/ui/DownloadProgress.h"

#include "core/Vestoria.h"
#include "platform/PictureReader.h"
#include "main_window/GarmentDrag.h"
#include "garments/GarmentPicture.h"
#include "garments/PictureFiles.h"
#include "online/Cuentenos.h"
#include "showroom/Orbel.h"
#include "shared/BackdropCanvas.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/Mensajecito.h"
#include "shared/Problema.h"
#include "shared/SexCode.h"
#include "shared/ui/ProgressWheel.h"
#include "shared/ui/WindowLayout.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTextLayout>

namespace {

// A placeholder picture: the sand colour, a black frame and a prompt wrapped at
// a width, its first baseline at y.
std::shared_ptr<const vst::Picture> prompt(int size, const QString &text, int x, int baseline, int wrap)
{
    auto picture = std::make_shared<vst::Picture>(size, size, false);
    QImage &img = picture->colour();
    img.fill(QColor(240, 216, 166));
    QPainter p(&img);
    p.setPen(Qt::black);
    p.drawRect(0, 0, size - 1, size - 1);
    const QFont font;
    p.setFont(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(wrap);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    const qreal ascent = layout.lineCount() > 0 ? layout.lineAt(0).ascent() : 0;
    layout.draw(&p, QPointF(x, baseline - ascent));
    return picture;
}

std::shared_ptr<const vst::Picture> noPhoto()
{
    if (const vst::Picture *p = no_photo())
        return std::make_shared<const vst::Picture>(*p);
    return std::make_shared<const vst::Picture>(100, 100, false);
}

} // namespace

void Tienda::Open()
{
    Event_Open();
}

void Tienda::Event_Open()
{
    showWardrobeModel();
    designer_login::readPassword();
    User_name_txt->setText(App().Tienda_username);
    Password_txt->setText(App().Tienda_password);
    if (!App().Tienda_username.isEmpty() && !App().Tienda_password.isEmpty())
        abm_tienda_btn->setEnabled(false);
    drawPlaceholders();
}

void Tienda::showWardrobeModel()
{
    if (const vst::Picture *model = sex_code::isMan(App().Sexo) ? responsabilidad() : voluptuosidad())
        Modelo_cv->setBackdrop(*model);
}

void Tienda::drawPlaceholders()
{
    Cargadora->Imagen = prompt(400, QStringLiteral("Drag and drop your store artwork here"), 150, 200, 140);
    Cargadora->Dibujar_sombra_escalada();
    for (auto &[k, cell] : Pieza_cv) {
        cell->Imagen = prompt(100, QStringLiteral("Drop your picture here"), 33, 30, 50);
        cell->Dibujar_sombra_escalada();
    }
}

void Tienda::Ejemplo_btn_Action()
{
    // The showroom's query for the wardrobe's side starts before it shows.
    Orbel *showroom = vst::win<Orbel>();
    showroom->Buscar_orbel();
    vst::showToFront(showroom);
}

bool Tienda::Need_help_btn_MouseDown(int, int)
{
    vst::showToFront(vst::win<Cuentenos>());
    return false;
}

void Tienda::message(const QString &text)
{
    Problema::showOver(this, text);
}

void Tienda::sayExchangeFailed(const QString &what, int code)
{
    // A reply past its size came from the server but cannot be read; every other
    // failure below HTTP (a refused or cut connection, an unknown host) means the
    // server was not reached.
    if (code == vst::HttpSocket::TooLarge)
        message(what);
    else
        message(what + QStringLiteral("\rThe server could not be reached."));
}

void Tienda::showDone(const QWidget *anchor, int dx, int dy)
{
    Mensajecito::showBeside(QStringLiteral("Done"), anchor, dx, dy);
}

// ------------------------------------------------------------------ drops

Tienda::Dropped Tienda::droppedPicture(const QMimeData *mime, bool garments) const
{
    if (GarmentDrag::isOwnDrag(mime)) {
        // A garment of ours: its large picture, found by the key the drag carries.
        if (!garments)
            return {};
        const qint32 key = GarmentDrag::garmentKey(mime);
        if (key <= 0)
            return {};
        // Read here, on the window's thread, when it is in the program's own form;
        // any other picture (a wardrobe copied from elsewhere can hold anything) is
        // decoded off the window's thread, as a dropped file is.
        const QString path = App().garmentPicturePath(QStringLiteral("grandes"), key);
        if (!QFileInfo(path).isFile())
            return {}; // missing, or no file at all (a pipe): nothing to take
        const std::optional<vst::picture_reader::Result> own =
            vst::picture_reader::readOwnForm(path, garment_picture::largeBound);
        if (!own)
            return {vst::Picture(), path, {}};
        return {own->picture.isNull() ? vst::Picture() : vst::Picture(own->picture), {}, {}};
    }
    if (QByteArray bytes = GarmentDrag::foreignPicture(mime); !bytes.isEmpty())
        return {vst::Picture(), {}, std::move(bytes)};
    return {vst::Picture(), GarmentDrag::foreignFile(mime), {}};
}

Percha *Tienda::dropTarget(int index)
{
    if (index == 0)
        return Cargadora;
    const auto cell = Pieza_cv.find(index);
    return cell == Pieza_cv.end() ? nullptr : cell->second;
}

void Tienda::takeDrop(int index, const Dropped &dropped)
{
    vst::PictureLoader *&loader = m_dropLoaders[size_t(index)];
    if (!dropped.file.isEmpty() || !dropped.bytes.isEmpty()) {
        // A photograph is decoded straight to the fit (a PSD or PICT file through
        // ImageMagick, as the garment editor reads it); a newer drop on this
        // canvas supersedes it.
        if (!loader) {
            loader = new vst::PictureLoader(this);
            connect(loader, &vst::PictureLoader::loaded, this,
                    [this, index](const QImage &picture) { landDrop(index, picture); });
        }
        if (!dropped.file.isEmpty())
            loader->load([file = dropped.file] { return picture_files::read(file, tienda::fit640); });
        else
            loader->load(dropped.bytes, tienda::fit640);
        return;
    }
    // A drag without a usable picture leaves the canvas as it was.
    if (dropped.picture.isNull())
        return;
    if (loader)
        loader->cancel();
    if (Percha *cell = dropTarget(index))
        putFitted(cell, dropped.picture);
}

void Tienda::landDrop(int index, const QImage &picture)
{
    if (picture.isNull()) {
        message(QStringLiteral("This picture could not be read."));
        return;
    }
    if (Percha *cell = dropTarget(index))
        putFitted(cell, vst::Picture(picture));
}

void Tienda::putFitted(Percha *cell, const vst::Picture &picture)
{
    // A new white picture with the candidate drawn into it: what is transparent in
    // the candidate comes out white, as the uploaded JPEG shows it.
    const QSize size = tienda::fit640(picture.size());
    auto fitted = std::make_shared<vst::Picture>(size.width(), size.height(), false);
    {
        QPainter painter(&fitted->colour());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), size), picture.composed());
    }
    cell->Imagen = fitted;
    cell->Dibujar_sombra_escalada();
    cell->Marcado = true;
}

void Tienda::Cargadora_DropObject(const QMimeData *mime)
{
    takeDrop(0, droppedPicture(mime, false));
}

void Tienda::Pieza_cv_DropObject(int index, const QMimeData *mime)
{
    if (index >= 1 && index <= 9 && Pieza_cv.count(index))
        takeDrop(index, droppedPicture(mime, true));
}

vst::PictureLoader *Tienda::pictureLoader(int index)
{
    vst::PictureLoader *&loader = m_pictureLoaders[size_t(index)];
    if (!loader) {
        loader = new vst::PictureLoader(this);
        if (index == 0)
            connect(loader, &vst::PictureLoader::loaded, this, &Tienda::landArtwork);
        else
            connect(loader, &vst::PictureLoader::loaded, this,
                    [this, index](const QImage &picture) { landItem(index, picture); });
    }
    return loader;
}

// ------------------------------------------------------------------ the artwork's transfers

void Tienda::Descarga_marca_http_ReceiveProgress(qint64 received, qint64 total)
{
    vst::ui::showDownloadProgress(Barra_marca, received, total);
}

void Tienda::Descarga_marca_http_DownloadComplete(int status, const QString &file)
{
    if (!vst::ui::downloadLeftFile(status, file)) {
        landArtwork(QImage());
        return;
    }
    // Decoded off the window's thread at the 640 fit; the bar and the wheel stay
    // until it lands.
    pictureLoader(0)->load(file, tienda::fit640);
}

void Tienda::landArtwork(const QImage &picture)
{
    if (!picture.isNull()) {
        Cargadora->Imagen = std::make_shared<const vst::Picture>(picture);
        Cargadora->Marcado = true;
    } else {
        // The placeholder is no artwork: a later save must not upload it.
        Cargadora->Imagen = noPhoto();
        Cargadora->Marcado = false;
    }
    Cargadora->Dibujar_sombra_escalada();
    Cargadora->update();
    Barra_marca->hide();
    Rueda->hide();
}

void Tienda::Subir_marca_http_SendProgress(qint64 sent, qint64 left)
{
    Barra_marca->setMaximum(int(std::clamp<qint64>(sent + left, 0, INT_MAX)));
    Barra_marca->setValue(int(std::clamp<qint64>(sent, 0, INT_MAX)));
    if (left == 0)
        Barra_marca->hide();
}

void Tienda::accountUploadEnded(bool ok)
{
    if (!m_artworkUploading)
        return;
    m_artworkUploading = false;
    Subir_marca_http->close();
    Barra_marca->hide();
    Rueda->hide();
    if (ok)
        showDone(Rueda, -68, -100);
    else
        message(QStringLiteral("The artwork could not be uploaded"));
}
