// The store's collection: the query that fills the page and downloads the nine
// pictures, the check and save, and the counting of a batch of nine transfers.

#include "Tienda.h"

#include "platform/PictureReader.h"
#include "shared/ui/DownloadProgress.h"

#include "platform/Paths.h"
#include "platform/Settings.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/Mensajecito.h"
#include "shared/ui/ProgressWheel.h"

#include <QCheckBox>
#include <QComboBox>

namespace {
// Our own words for a collection that did not come or did not go.
const QString collectionNotRead = QStringLiteral("The collection could not be read.");
const QString collectionNotSaved = QStringLiteral("The collection was not saved.");
} // namespace

void Tienda::Sexo_cb_Open()
{
    Sexo_cb->clear();
    Sexo_cb->addItem(QStringLiteral("Women"));
    Sexo_cb->addItem(QStringLiteral("Men"));
    Sexo_cb->setCurrentIndex(0);
}

void Tienda::login_coleccion_btn_Action()
{
    Loguea_coleccion();
}

// Stops the item transfers first, so m_batch is 0 and the guards drop any late event of an earlier
// batch. It then disables both collection buttons so that no second query or save can start while
// one is running.
void Tienda::startCollectionBusy()
{
    stopItemTransfers();
    m_collectionBusy = true;
    Rueda_colecciones->show();
    Guardar_coleccion_btn->setEnabled(false);
    login_coleccion_btn->setEnabled(false);
}

// Undoes startCollectionBusy when a query or save fails. It also closes both page sockets. A batch
// that succeeds ends in itemTransferEnded instead.
void Tienda::releaseCollection()
{
    stopItemTransfers();
    Loguea_coleccion_http->close();
    Coleccion_abm_http->close();
    m_collectionBusy = false;
    Rueda_colecciones->hide();
    Guardar_coleccion_btn->setEnabled(true);
    login_coleccion_btn->setEnabled(true);
}

void Tienda::stopItemTransfers()
{
    // Closed sockets report nothing more: no late event of an earlier batch lands.
    for (auto &[k, s] : Subir_item_foto_http)
        s->close();
    for (auto &[k, s] : Descarga_item_foto_http)
        s->close();
    // Loaders sit at 1..9. Only the ones already created get cancelled.
    for (int k = 1; k <= 9; ++k)
        if (m_pictureLoaders[size_t(k)])
            m_pictureLoaders[size_t(k)]->cancel();
    // With m_batch at 0, DownloadComplete, landItem, itemTransferEnded and SendProgress all return
    // at once.
    m_batch = 0;
}

void Tienda::Loguea_coleccion()
{
    startCollectionBusy();
    // Sends the stored m_user and m_password, not the text now in the account fields. The reply
    // lands in Loguea_coleccion_http_PageReceived or Loguea_coleccion_http_Error.
    Loguea_coleccion_http->postForm(tienda::makerPath(QStringLiteral("orbel/tienda_colecciones_consulta.php"), true),
                                    tienda::loginForm(m_user, m_password));
}

void Tienda::Loguea_coleccion_http_PageReceived(const QByteArray &content)
{
    const tienda::CollectionReply r = tienda::readCollection(content);
    Loguea_coleccion_http->close();
    if (r.status != tienda::CollectionReply::Accepted) {
        releaseCollection();
        // A refusal is an account without a collection yet: nothing to tell.
        if (r.status != tienda::CollectionReply::Refused)
            message(collectionNotRead);
        return;
    }
    Nombre_coleccion_txt->setText(r.name);
    Sexo_cb->setCurrentIndex(r.men ? 1 : 0);
    for (int k = 1; k <= 9; ++k)
        Item_nombre[k]->setText(r.items[size_t(k - 1)]);
    Coleccion_activa_chk->setChecked(r.active);

    const QString folder = vst::paths::runTemp();
    // The batch is armed before any transfer starts because a completion can arrive synchronously
    // inside the loop when the folder is empty. itemTransferEnded then needs m_batch set to 1 and
    // m_itemDone cleared.
    Conteo = 0;
    m_batch = 1;
    m_batchFailures = 0;
    m_itemDone.fill(false);
    for (int k = 1; k <= 9; ++k) {
        Barra_item[k]->setValue(0);
        Barra_item[k]->show();
        // The name comes from the reply's key8 and the cell number. The save builds the same
        // names, so what a save uploads is what this query downloads.
        const QString name = tienda::itemFileName(r.key8, k);
        QUrl url = tienda::makerPath(QStringLiteral("orbel/archivos/") + name, true);
        // With no temporary folder, the cell goes straight through DownloadComplete with status 0
        // and no file, the same arguments the error handler passes.
        if (folder.isEmpty())
            Descarga_item_foto_http_DownloadComplete(k, 0, QString());
        else
            Descarga_item_foto_http[k]->getToFile(url, folder + QLatin1Char('/') + name, vst::HttpSocket::PictureLimit);
    }
}

void Tienda::Loguea_coleccion_http_Error(int code)
{
    releaseCollection();
    sayExchangeFailed(collectionNotRead, code);
}

void Tienda::Descarga_item_foto_http_ReceiveProgress(int index, qint64 received, qint64 total)
{
    // Only an index outside the bars is filtered here. Unlike the upload progress, this does not
    // check m_batch.
    if (!Barra_item.count(index))
        return;
    vst::ui::showDownloadProgress(Barra_item[index], received, total);
}

void Tienda::Descarga_item_foto_http_DownloadComplete(int index, int status, const QString &file)
{
    // The guard drops reports after a stop, indexes outside 1..9, and a second report for an item
    // already counted, such as an error followed by a completion.
    if (m_batch == 0 || index < 1 || index > 9 || m_itemDone[size_t(index - 1)])
        return;
    if (!vst::ui::downloadLeftFile(status, file)) {
        // An item whose download left no file still lands, with a null image, so the batch count
        // reaches nine.
        landItem(index, QImage());
        return;
    }
    // Decoded off the window's thread at the 640 fit; counted when it lands.
    pictureLoader(index)->load(file, tienda::fit640);
}

// Downloads always count as ok here. A null picture shows the no_photo placeholder when there is
// one, but leaves Marcado false.
void Tienda::landItem(int index, const QImage &picture)
{
    if (m_batch == 0 || index < 1 || index > 9 || m_itemDone[size_t(index - 1)])
        return;
    tienda::Pieza_cv *cell = Pieza_cv[index];
    if (!picture.isNull()) {
        cell->Imagen = std::make_shared<const vst::Picture>(picture);
        cell->Marcado = true;
    } else if (const vst::Picture *none = no_photo()) {
        // Shown, but not a picture of the collection: a save still asks for one.
        cell->Imagen = std::make_shared<const vst::Picture>(*none);
        cell->Marcado = false;
    }
    cell->Dibujar_sombra_escalada();
    cell->update();
    itemTransferEnded(index, true, false);
}

// Counts each of the nine items once, and the ninth count ends the batch. For example, if 7
// uploads succeed and 2 fail, Conteo reaches 9 with 2 failures and the message reads "2 of the 9
// pictures could not be uploaded".
void Tienda::itemTransferEnded(int index, bool ok, bool upload)
{
    if (m_batch == 0 || index < 1 || index > 9 || m_itemDone[size_t(index - 1)])
        return;
    m_itemDone[size_t(index - 1)] = true;
    if (upload)
        Subir_item_foto_http[index]->close();
    else
        Descarga_item_foto_http[index]->close();
    Barra_item[index]->hide();
    if (!ok)
        ++m_batchFailures;
    ++Conteo;
    if (Conteo != 9)
        return;
    const int failures = m_batchFailures;
    // Mirrors releaseCollection but leaves the sockets alone, since each one was already closed
    // when its item was counted.
    m_batch = 0;
    m_collectionBusy = false;
    Rueda_colecciones->hide();
    Guardar_coleccion_btn->setEnabled(true);
    login_coleccion_btn->setEnabled(true);
    // A download batch ends silently.
    if (!upload)
        return;
    if (failures == 0)
        showDone(Rueda_colecciones, -68, 50);
    else
        message(QStringLiteral("%1 of the 9 pictures could not be uploaded").arg(failures));
}

void Tienda::Guardar_coleccion_btn_Action()
{
    // A cell showing the placeholder counts as unmarked, because landItem set its Marcado to
    // false.
    std::array<bool, 9> marked{};
    for (int k = 1; k <= 9; ++k)
        marked[size_t(k - 1)] = Pieza_cv[k]->Marcado;
    // The check reads the account fields' current text, while Abm_coleccion sends m_user and
    // m_password.
    const tienda::Check check =
        tienda::collectionCheck(Acepto_chk->isChecked(), marked, User_name_txt->text(), Password_txt->text());
    if (!check.passed()) {
        message(check.message);
        if (check.showTerms)
            Panel_orbel->setValue(3);
        return;
    }
    Abm_coleccion();
}

void Tienda::Abm_coleccion()
{
    startCollectionBusy();
    tienda::CollectionForm c;
    c.userName = m_user;
    c.password = m_password;
    c.name = Nombre_coleccion_txt->text();
    // Index 1 is "Men", as filled by Sexo_cb_Open.
    c.men = Sexo_cb->currentIndex() != 0;
    c.active = Coleccion_activa_chk->isChecked();
    for (int k = 1; k <= 9; ++k)
        c.items[size_t(k - 1)] = Item_nombre[k]->text();
    Coleccion_abm_http->postForm(tienda::makerPath(QStringLiteral("orbel/tienda_colecciones_abm.php"), false),
                                 tienda::collectionSaveForm(c));
}

void Tienda::Coleccion_abm_http_PageReceived(const QByteArray &content)
{
    const tienda::CollectionSaveReply r = tienda::readCollectionSave(content);
    Coleccion_abm_http->close();
    if (r.status != tienda::CollectionSaveReply::Saved) {
        releaseCollection();
        message(collectionNotSaved);
        return;
    }
    Conteo = 0;
    m_batch = 1;
    m_batchFailures = 0;
    m_itemDone.fill(false);
    for (int i = 1; i <= 9; ++i) {
        // A 0..0 range puts the bar into its busy look until SendProgress sets a real maximum.
        Barra_item[i]->setMaximum(0);
        Barra_item[i]->show();
        const std::shared_ptr<const vst::Picture> picture = Pieza_cv[i]->Imagen;
        // A cell with no picture, or one whose upload cannot start, is counted as a failure at
        // once.
        if (!picture || !Subir_foto(*picture, tienda::itemFileName(r.key8, i), Subir_item_foto_http[i]))
            itemTransferEnded(i, false, true);
    }
}

void Tienda::Subir_item_foto_http_SendProgress(int index, qint64 sent, qint64 left)
{
    if (m_batch == 0 || !Barra_item.count(index) || m_itemDone[size_t(index - 1)])
        return;
    // Here left is total minus sent, computed in bindEvents. For example, sent 3000 and left 1000
    // give a maximum of 4000 and a value of 3000. Both values are clamped into the int range.
    Barra_item[index]->setMaximum(int(std::clamp<qint64>(sent + left, 0, INT_MAX)));
    Barra_item[index]->setValue(int(std::clamp<qint64>(sent, 0, INT_MAX)));
    if (left == 0)
        Barra_item[index]->hide();
}

void Tienda::Coleccion_abm_http_Error(int code)
{
    releaseCollection();
    sayExchangeFailed(collectionNotSaved, code);
}
