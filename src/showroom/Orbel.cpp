// The showroom's query and reply, its picture downloads, and browsing the
// collection: hovering, leaving the grid and clicking.

#include "Orbel.h"

#include "shared/ui/DownloadProgress.h"
#include "ShowroomQuery.h"

#include "main_window/Principal.h"

#include "core/Vestoria.h"
#include "platform/HttpSocket.h"
#include "platform/Paths.h"
#include "platform/PictureReader.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "shared/Links.h"
#include "shared/BevelButton.h"
#include "shared/ShadowPictures.h"
#include "shared/ui/Controls.h"
#include "shared/ui/ProgressWheel.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace {

// A help tag shown as the plain text it is, whatever characters it holds.
void setHelpTag(QWidget *control, const QString &tag)
{
    control->setToolTip(tag.isEmpty() ? QString()
                                      : QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(tag.toHtmlEscaped()));
}

QString fileIn(const QString &name)
{
    const QString folder = vst::paths::runTemp();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

void openPage(const QString &page)
{
    // Only a web address is handed to the browser.
    if (const std::optional<QUrl> url = vst::webAddress(page))
        links::open(*url);
}

// The size a picture is drawn at in a picture canvas of this size: the largest
// that the window shows it at.
vst::picture_reader::Fit fitIn(QSize canvas)
{
    return [canvas](const QSize &picture) {
        return vst::shadow::toPixels(vst::shadow::fittedRect(picture, canvas)).size();
    };
}

} // namespace

Orbel::~Orbel() = default;

QString Orbel::brandFile()
{
    return fileIn(showroom::brandFileName());
}

QString Orbel::itemFile(int index)
{
    return fileIn(showroom::itemFileName(index));
}

// ------------------------------------------------------------------ opening

void Orbel::Open()
{
    Marca_cv_Open();
    for (int i = 1; i <= 9; ++i)
        Fotito_Open(i);
    Event_Open();
}

void Orbel::Fotito_Open(int index)
{
    Fotito[index]->setCursor(Qt::PointingHandCursor);
}

void Orbel::Marca_cv_Open()
{
    Marca_cv->setCursor(Qt::PointingHandCursor);
}

void Orbel::Event_Open()
{
    // Centred over the main window's content, once, when the window is made.
    if (const Principal *main = vst::find<Principal>(); main && main->content()) {
        const QWidget *content = main->content();
        const QRect over(content->mapToGlobal(QPoint(0, 0)), content->size());
        setGeometry(QRect(showroom::centredOver(over, size()), size()));
    }
    Panel_miniaturas->setValue(1);
    Imagen_soon = std::make_shared<const vst::Picture>(showroom::soonPicture());
}

// ------------------------------------------------------------------ the query

void Orbel::Buscar_orbel()
{
    Panel_miniaturas->setValue(1);
    Panel_foto->setValue(2);
    Parar_descargas();
    // The brand of an earlier query must not land on this one.
    Descarga_marca_http->close();
    if (m_brandPicture)
        m_brandPicture->cancel();
    Buscar_btn->setEnabled(false);
    Rueda->show();
    conectando_txt->show();
    Buscar_btn->setText(QStringLiteral("Stop"));
    conectando_txt->setText(QStringLiteral("Connecting with Vestoria Orbel server..."));
    Limpiar_ventanitas();
    Orbel_http->postForm(showroom::queryUrl(vst::settings::makerUrl(), showroom::randomNada()),
                         showroom::queryFields(App().Sexo));
    Buscar_btn->setEnabled(true);
    parar->start(); // single shot; a new query starts the count again
}

void Orbel::Buscar_btn_Action()
{
    if (Buscar_btn->text() == QLatin1String("Refresh"))
        Buscar_orbel();
    else
        Parar_descargas();
}

void Orbel::parar_Action()
{
    Parar_descargas();
}

void Orbel::Orbel_http_PageReceived(const QByteArray &content)
{
    const showroom::Reply reply = showroom::readReply(content);
    if (reply.status != showroom::Reply::Read) {
        // Not the showroom's answer (not XML, an error page): the query ends.
        Parar_descargas();
        return;
    }
    Tienda_txt->setText(reply.tienda);
    Coleccion_txt->setText(reply.coleccion);
    Tienda_webpage = reply.webpage;
    for (int n = 1; n <= 9; ++n)
        Pagina_web[size_t(n)] = Tienda_webpage;
    if (!reply.marca.isEmpty())
        startBrand(reply.marca);
    for (int n = 1; n <= 9; ++n)
        fotito_titulo[size_t(n)] = reply.nombres[size_t(n - 1)];
    for (int n = 1; n <= 9; ++n)
        startItem(n, reply.fotos[size_t(n - 1)]);
    Rueda->hide();
    conectando_txt->hide();
    Buscar_btn->setEnabled(true);
    Panel_miniaturas->setValue(0);
    Buscar_btn->setText(QStringLiteral("Refresh"));
}

void Orbel::startItem(int index, const QString &address)
{
    const std::optional<QUrl> url = vst::webAddress(address);
    const QString file = itemFile(index);
    if (!url || file.isEmpty()) {
        failCell(index);
        return;
    }
    // A failed download must not show what an earlier one left in the file.
    QFile::remove(file);
    m_loading[size_t(index)] = true;
    Zoquete[index]->getToFile(*url, file, vst::HttpSocket::PictureLimit);
}

void Orbel::startBrand(const QString &address)
{
    const std::optional<QUrl> url = vst::webAddress(address);
    const QString file = brandFile();
    if (!url || file.isEmpty())
        return; // as a failed brand transfer: nothing changes
    QFile::remove(file);
    Descarga_marca_http->getToFile(*url, file, vst::HttpSocket::PictureLimit);
}

// ------------------------------------------------------------------ stopping and emptying

void Orbel::Parar_descargas()
{
    Orbel_http->close();
    for (int i = 1; i <= 9; ++i) {
        Zoquete[i]->close();
        // A picture cut off shows the placeholder rather than nothing.
        if (m_loading[size_t(i)])
            failCell(i);
        Barra_descara_foto[i]->hide();
        Fotito[i]->update();
    }
    Rueda->hide();
    conectando_txt->hide();
    Buscar_btn->setEnabled(true);
    Buscar_btn->setText(QStringLiteral("Refresh"));
    parar->stop();
}

void Orbel::Limpiar_ventanitas()
{
    for (int i = 1; i <= 9; ++i) {
        if (m_itemPictures[size_t(i)])
            m_itemPictures[size_t(i)]->cancel();
        Fotito[i]->setBackdrop(vst::Picture());
        Fotito[i]->hide();
        Pagina_web[size_t(i)].clear();
        Fotito[i]->setEnabled(false);
        setHelpTag(Fotito[i], QString());
    }
    Marca_cv->Imagen = Imagen_soon;
    Marca_cv->Dibujar_sombra_escalada();
    Tienda_webpage.clear();
    Foto->setEnabled(false);
    setHelpTag(Foto, QString());
    Foto_titulo_txt->hide();
    update();
}

// ------------------------------------------------------------------ item downloads

void Orbel::Zoquete_ReceiveProgress(int index, qint64 received, qint64 total)
{
    vst::ui::showDownloadProgress(Barra_descara_foto[index], received, total);
}

void Orbel::Zoquete_DownloadComplete(int index, int status, const QString &file)
{
    m_loading[size_t(index)] = false;
    // Only the whole body of a success status was written to the file.
    if (!vst::ui::downloadLeftFile(status, file)) {
        failCell(index);
        return;
    }
    // The cell stays as it is (hidden, its bar shown) until the picture is decoded.
    m_itemPictures[size_t(index)]->load(file, fitIn(Foto->size()));
}

void Orbel::showItem(int index, const QImage &decoded)
{
    if (decoded.isNull()) {
        failCell(index);
        return;
    }
    const auto shown = std::make_shared<const vst::Picture>(decoded);
    Imagenes[size_t(index)] = shown;
    orbel::Fotito *cell = Fotito[index];
    cell->Imagen = shown;
    cell->Dibujar_sombra_escalada();
    cell->show();
    cell->setEnabled(true);
    Barra_descara_foto[index]->hide();
    setHelpTag(cell, showroom::helpTag(Tienda_webpage));
    Rect_fotito[index]->repaint();
}

void Orbel::Zoquete_Error(int index)
{
    failCell(index);
}

void Orbel::failCell(int index)
{
    m_loading[size_t(index)] = false;
    Imagenes[size_t(index)] = Imagen_soon;
    orbel::Fotito *cell = Fotito[index];
    cell->Imagen = Imagen_soon;
    cell->Dibujar_sombra_escalada();
    cell->show();
    Barra_descara_foto[index]->hide();
}

// ------------------------------------------------------------------ the brand

void Orbel::Descarga_marca_http_DownloadComplete(int status, const QString &file)
{
    if (!vst::ui::downloadLeftFile(status, file)) {
        showBrand(QImage());
        return;
    }
    m_brandPicture->load(file, fitIn(Marca_cv->size()));
}

void Orbel::showBrand(const QImage &decoded)
{
    Marca_cv->Imagen = decoded.isNull() ? Imagen_soon : std::make_shared<const vst::Picture>(decoded);
    Marca_cv->Dibujar_sombra_escalada();
    setHelpTag(Marca_cv, showroom::helpTag(Tienda_webpage));
    Marca_cv->repaint();
    Panel_foto->setValue(1);
}

// ------------------------------------------------------------------ browsing

void Orbel::Fotito_MouseEnter(int index)
{
    Foto->setEnabled(true);
    Foto->Imagen = Imagenes[size_t(index)];
    Foto->Dibujar_sombra_escalada();
    Foto_titulo_txt->setText(fotito_titulo[size_t(index)]);
    Foto_titulo_txt->show();
    Panel_foto->setValue(0);
}

void Orbel::Fotitos_cont_MouseExit()
{
    Panel_foto->setValue(1);
}

bool Orbel::Fotito_MouseDown(int index)
{
    // A cell whose picture did not come is not a link.
    if (Fotito[index]->isEnabled())
        openPage(Pagina_web[size_t(index)]);
    return false;
}

bool Orbel::Marca_cv_MouseDown()
{
    openPage(Tienda_webpage);
    return false;
}
