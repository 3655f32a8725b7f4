// The catalogue search window's search: the request and its watchdog, the reply
// into the nine cells, the cells' picture downloads, the hover preview and the
// product page.

#include "Amazon.h"

#include "shared/ui/DownloadProgress.h"
#include "CatalogueSearch.h"
#include "MainWindowLink.h"

#include "platform/HttpSocket.h"
#include "platform/Paths.h"
#include "platform/PictureReader.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "shared/Links.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/Percha.h"
#include "shared/ui/Controls.h"
#include "shared/ui/ProgressWheel.h"
#include "shared/ui/WindowLayout.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>

namespace {

// The preview frame's fill while a request is out; Busqueda sets it and the reply handler sets it
// back to white.
const QColor searchingFill(70, 61, 47);

// A picture fitted into a square: a new 32-bit picture of the fitted size with the
// whole picture drawn into it.
vst::Picture fitted(const vst::Picture &picture, const catalogue::Fit &f)
{
    // The new image is exactly the fitted size and the whole picture is scaled into it with
    // smoothing; the fit's offset is not used here but by the caller when it places the box.
    QImage out(f.size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), f.size), picture.composed());
    p.end();
    return vst::Picture(out);
}

// Gives the built-in no-photo picture when there is one and it is not null; otherwise a white
// square of cellSide by cellSide (100 by 100). A failed cell therefore always has a non-null
// picture, so hovering over it still fills the preview.
vst::Picture placeholder()
{
    if (const vst::Picture *p = no_photo(); p && !p->isNull())
        return *p;
    vst::Picture blank(Amazon::cellSide, Amazon::cellSide);
    blank.colour().fill(Qt::white);
    return blank;
}

} // namespace

// The sockets, the timer and the picture loaders are created with this window as their parent, so
// Qt deletes them along with it.
Amazon::~Amazon() = default;

// ------------------------------------------------------------------ opening

void Amazon::Open()
{
    // Centred over the main window (halves truncated).
    if (const std::optional<QRect> main = amazon_link::mainWindowContent()) {
        // Each half is truncated. For example, with content left 100 and width 1215 and a window
        // width of 984, the left edge is 100 + int(231 / 2.0) = 215. The geometry stays as it is
        // when the main window's content is not known.
        const QPoint at(main->left() + int((main->width() - width()) / 2.0),
                        main->top() + int((main->height() - height()) / 2.0));
        setGeometry(QRect(at, size()));
    }
    // The waiting panel comes to lie over the grid panel.
    vst::layout::setWindowPos(Espera_cont, vst::layout::windowPos(Fotitos_cont));
}

// ------------------------------------------------------------------ the search

bool Amazon::isSearching() const
{
    // Only the request socket is checked, so picture downloads still running after the reply do
    // not count as searching.
    return Item_search->isBusy();
}

QString Amazon::cellFile(int index)
{
    const QString folder = vst::paths::runTemp();
    // With no temporary folder of the run the path is empty, and the reply handler then gives that
    // cell the placeholder rather than downloading.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(catalogue::cellFileName(index));
}

void Amazon::Preparar_busqueda()
{
    // The keywords are emptied so that this search goes by the placard's node alone.
    buscar_txt->clear();
    Poner_foto_placard();
    update();
    Busqueda();
}

void Amazon::Poner_foto_placard()
{
    const amazon_link::PlacardPicture placard = amazon_link::placardPicture();
    Foto->setBackdrop(placard.picture);
    // The preview takes the placard picture's own size first, because centrePreview centres Foto
    // at whatever size it has.
    Foto->resize(placard.size);
    centrePreview();
    // Disabled so that it cannot be taken for an item; its tag still shows because of
    // showToolTipWhileDisabled in bindEvents.
    Foto->setEnabled(false);
}

void Amazon::centrePreview()
{
    const QRect frame = vst::layout::windowRect(Rect_foto);
    // For example, with the frame at left 524 and width 440 and Foto 400 wide, Foto's left edge is
    // 524 + 20 = 544, where the layout first put it.
    vst::layout::setWindowPos(Foto, QPoint(frame.left() + int((frame.width() - Foto->width()) / 2.0),
                                           frame.top() + int((frame.height() - Foto->height()) / 2.0)));
}

void Amazon::Busqueda()
{
    // A value of several ids joined by "%2c" goes out as the ids.
    Amazon_nodo = catalogue::browseNode(amazon_link::placardNode());

    // The waiting panel replaces the grid until the reply fills the cells.
    Espera_cont->show();
    Fotitos_cont->hide();
    Rect_foto->FillColor = searchingFill;
    Rect_foto->update();

    // Must come before the steps below. It closes the earlier request and downloads but also hides
    // the wheel and sets the button to "Search", which the next lines then undo to show the
    // searching state.
    Parar_descargas();

    Buscar_btn->setEnabled(false);
    Rueda->show();
    conectando_txt->show();
    Buscar_btn->setText(QStringLiteral("Stop"));
    conectando_txt->setText(QStringLiteral("Connecting with Amazon..."));

    // Comes after the stop, so the placeholders that Parar_descargas gave to cut-off downloads are
    // cleared as well.
    Limpiar_ventanitas();

    // Featured is used when neither of the other two buttons is checked.
    const catalogue::Sort sort = Bestsellings_btn->isChecked() ? catalogue::Sort::Bestsellings
                                 : Arrivals_btn->isChecked()   ? catalogue::Sort::NewestArrivals
                                                               : catalogue::Sort::Featured;
    Item_search->postForm(catalogue::requestUrl(vst::settings::catalogueUrl()),
                          catalogue::requestFields(buscar_txt->text(), Amazon_nodo, sort,
                                                   vst::settings::catalogueAccessKey(),
                                                   vst::settings::catalogueAssociateTag()));

    // The button is re-enabled only after the post, now as "Stop".
    Buscar_btn->setEnabled(true);
    // The watchdog is not stopped when the reply comes, so 30 seconds after the latest search
    // Parar_descargas closes any picture download still running.
    parar->start(); // single-shot; a new search starts the count again
}

void Amazon::Parar_descargas()
{
    Item_search->close();
    // The cells are 1 to 9; slot 0 of every per-cell array stays unused.
    for (int i = 1; i <= 9; ++i) {
        Zoquete[i]->close();
        // A picture cut off shows the placeholder, never half a picture.
        if (m_downloading[size_t(i)])
            failCell(i);
        Barra_descara_foto[i]->hide();
        Fotito[i]->update();
    }
    Rueda->hide();
    conectando_txt->hide();
    Buscar_btn->setEnabled(true);
    Buscar_btn->setText(QStringLiteral("Search"));
    // Stopped so that a search already ended does not fire the watchdog later.
    parar->stop();
}

void Amazon::Limpiar_ventanitas()
{
    for (int i = 1; i <= 9; ++i) {
        Fotito[i]->setBackdrop(vst::Picture());
        Lista_txt[i]->hide();
        Lista_txt[i]->setText(QStringLiteral("---"));
        Oferta_txt[i]->hide();
        Oferta_txt[i]->setText(QStringLiteral("---"));
        Fotito_tachadura[i]->hide();
        Fotito[i]->hide();
        Pagina_web[size_t(i)].clear();
        // Nothing of an earlier search stays with a cell.
        fotito_titulo[size_t(i)].clear();
        Amazon_asin[size_t(i)].clear();
        // A null picture makes Fotito_MouseEnter return at once, so a cleared cell previews
        // nothing.
        Imagenes[size_t(i)] = vst::Picture();
        if (m_pictures[size_t(i)])
            m_pictures[size_t(i)]->cancel(); // an earlier search's picture never lands
    }
    Poner_foto_placard();
    Lista_foto_tit_txt->hide();
    Lista_foto_txt->hide();
    Oferta_foto_tit_txt->hide();
    Oferta_foto_txt->hide();
    Foto_titulo_txt->hide();
    Foto_Pagina_web.clear();
    update();
}

// ------------------------------------------------------------------ handlers

void Amazon::buscar_txt_KeyDown()
{
    Busqueda();
}

void Amazon::Buscar_btn_Action()
{
    // The caption holds the state: "Search" while idle and "Stop" while a search runs. Busqueda,
    // Parar_descargas and the reply handler keep it current.
    if (Buscar_btn->text() == QLatin1String("Search"))
        Busqueda();
    else
        Parar_descargas();
}

void Amazon::featured_btn_Action()
{
    Busqueda();
}

void Amazon::Bestsellings_btn_Action()
{
    Busqueda();
}

void Amazon::Arrivals_btn_Action()
{
    Busqueda();
}

void Amazon::parar_Action()
{
    Parar_descargas();
}

void Amazon::Item_search_PageReceived(const QByteArray &body)
{
    try {
        // A reply that is not well formed ends the search the same way Stop does.
        const catalogue::Reply reply = catalogue::readReply(body);
        if (!reply.wellFormed) {
            Parar_descargas();
            return;
        }
        // The cells are filled from 1 in the order of the reply's items.
        int i = 1;
        for (const catalogue::Item &item : reply.items) {
            const QUrl address(item.pictureUrl);
            const QString file = cellFile(i);
            if (vst::isWebAddress(address) && !file.isEmpty()) {
                // A failed download must not show what an earlier one left there.
                QFile::remove(file);
                // Set before the download starts, so a stop in mid-download gives the cell the
                // placeholder.
                m_downloading[size_t(i)] = true;
                // The socket writes into the cell's file and stops beyond maxPictureBytes.
                Zoquete[i]->getToFile(address, file, maxPictureBytes);
            } else {
                failCell(i);
            }
            // Each price label is shown only when the item has that price; otherwise it stays
            // hidden as Limpiar_ventanitas left it.
            if (item.listPrice) {
                Lista_txt[i]->setText(*item.listPrice);
                Lista_txt[i]->show();
            }
            if (item.offerPrice) {
                Oferta_txt[i]->setText(*item.offerPrice);
                Oferta_txt[i]->show();
            }
            fotito_titulo[size_t(i)] = item.title;
            Pagina_web[size_t(i)] = item.page;
            Amazon_asin[size_t(i)] = item.asin;
            // The list price is struck through only when an offer price is shown beside it.
            if (!Lista_txt[i]->isHidden() && !Oferta_txt[i]->isHidden())
                Fotito_tachadura[i]->show();
            ++i;
        }
        // Back to the idle state with the grid showing; the picture downloads go on by themselves.
        Rueda->hide();
        conectando_txt->hide();
        Buscar_btn->setEnabled(true);
        Espera_cont->hide();
        Fotitos_cont->show();
        Rect_foto->FillColor = Qt::white;
        Rect_foto->update();
        Buscar_btn->setText(QStringLiteral("Search"));
    } catch (...) {
        // A reply that cannot be handled ends here; the watchdog or Stop ends the search.
    }
}

// ------------------------------------------------------------------ picture downloads

void Amazon::Zoquete_ReceiveProgress(int index, qint64 received, qint64 total)
{
    // Each cell has its own bar, chosen by the index that bindEvents captured.
    vst::ui::showDownloadProgress(Barra_descara_foto[index], received, total);
}

void Amazon::Zoquete_DownloadComplete(int index, int status, const QString &file)
{
    // Cleared first: once the file is in, a stop no longer replaces the cell with the placeholder
    // while the decode is pending.
    m_downloading[size_t(index)] = false;
    // Only a whole download of a success status was written to the file.
    if (!vst::ui::downloadLeftFile(status, file)) {
        failCell(index);
        return;
    }
    // Decoded at the preview's size, off the window's thread; the bar stays until
    // the picture is shown.
    m_pictures[size_t(index)]->load(file, [](const QSize &picture) { return catalogue::fit(picture, previewSide).size; });
}

void Amazon::showDownloaded(int index, const QImage &decoded)
{
    // A file that did not decode gets the placeholder, as a failed download does.
    if (decoded.isNull()) {
        failCell(index);
        return;
    }
    const vst::Picture picture(decoded);
    // Kept so that hovering over the cell can preview it at large size.
    Imagenes[size_t(index)] = picture;
    showCellPicture(index, picture);
    Barra_descara_foto[index]->hide();
}

void Amazon::Zoquete_Error(int index)
{
    failCell(index);
}

// Used for failed downloads, errors, undecodable files and stopped downloads alike. It leaves
// Imagenes non-null and hides the bar.
void Amazon::failCell(int index)
{
    m_downloading[size_t(index)] = false;
    Imagenes[size_t(index)] = placeholder();
    showCellPicture(index, Imagenes[size_t(index)]);
    Barra_descara_foto[index]->hide();
}

void Amazon::showCellPicture(int index, const vst::Picture &picture)
{
    const catalogue::Fit f = catalogue::fit(picture.size(), cellSide);
    vst::BackdropCanvas *box = Fotito[index];
    box->setBackdrop(fitted(picture, f));
    const QPoint frame = vst::layout::windowPos(Rect_fotito[index]);
    // The cell frame plus (20, 10) is the spot where the layout put Fotito, for example (40, 30)
    // in cell 1. The fit's offset then centres a picture that is not square inside the 100-pixel
    // square.
    vst::layout::setWindowPos(box, frame + QPoint(20, 10) + f.offset);
    box->resize(f.size);
    box->show();
    Rect_fotito[index]->update();
}

// ------------------------------------------------------------------ result cells

void Amazon::Fotito_MouseEnter(int index)
{
    const vst::Picture &picture = Imagenes[size_t(index)];
    if (picture.isNull())
        return;
    const catalogue::Fit f = catalogue::fit(picture.size(), previewSide);
    Foto->setBackdrop(fitted(picture, f));
    Foto->setEnabled(true);
    Foto->resize(f.size);
    // Rect_foto's position plus (20, 20) is (544, 40), Foto's place in the layout, before the
    // fit's offset is added.
    vst::layout::setWindowPos(Foto, vst::layout::windowPos(Rect_foto) + QPoint(20, 20) + f.offset);

    // The preview's prices and their captions follow what the cell shows, and the strike appears
    // only when both prices do.
    const bool list = !Lista_txt[index]->isHidden();
    Lista_foto_txt->setText(list ? Lista_txt[index]->text() : QString());
    Lista_foto_txt->setVisible(list);
    Lista_foto_tit_txt->setVisible(list);
    const bool offer = !Oferta_txt[index]->isHidden();
    Oferta_foto_txt->setText(offer ? Oferta_txt[index]->text() : QString());
    Oferta_foto_txt->setVisible(offer);
    Oferta_foto_tit_txt->setVisible(offer);
    Foto_tachadura->setVisible(list && offer);

    // The page address and the title are taken from the cell that was entered last.
    Foto_Pagina_web = Pagina_web[size_t(index)];
    Foto_titulo_txt->setText(fotito_titulo[size_t(index)]);
    Foto_titulo_txt->show();
}

bool Amazon::Fotito_MouseDown(int index)
{
    // Only a valid ASIN goes into an address, and only a web address is opened.
    const QUrl page = catalogue::productPage(Amazon_asin[size_t(index)], vst::settings::productPageSite(),
                                             vst::settings::productPageQuery());
    // An empty address opens nothing.
    if (!page.isEmpty())
        links::open(page);
    return false;
}
