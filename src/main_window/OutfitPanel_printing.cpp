// The combination on the selection area leaves the program: printed as a sheet
// ("Print") or composed into one picture for the mail program ("Send mail").

#include "shared/ui/LayoutHelpers.h"
#include "OutfitPanel.h"
#include "Principal.h"

#include "core/Vestoria.h"
#include "combinations/CombinationSheet.h"
#include "combinations/EventStore.h"
#include "combinations/MailPicture.h"
#include "garments/GarmentPicture.h"
#include "garments/PictureFiles.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Picture.h"
#include "platform/PictureReader.h"
#include "platform/Seams.h"
#include "shared/BuiltinPictures.h"
#include "shared/Correo.h"
#include "shared/Problema.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>

#include <map>
#include <memory>

namespace {

QImage composedOr(const vst::Picture *picture)
{
    return picture ? picture->composed() : QImage();
}

} // namespace

// The large pictures of a print or a mail, read on the program's decoding threads
// (PictureLoader: two at a time for these reads, never on the window's thread),
// each garment's once, at most the size of the large pictures the program makes.
// Read by the general reader, they are pictures whatever wrote them (a camera's
// progressive JPEG, a PNG...); the placeholder stands only for what nothing reads.
// Deleting the reads stops those under way at their next row or scan; what comes
// late goes nowhere.
class LargePictureReads : public QObject {
public:
    using Done = std::function<void(std::vector<QImage> pictures)>;

    LargePictureReads(std::vector<qint32> keys, QObject *parent)
        : QObject(parent)
        , m_keys(std::move(keys))
    {
        for (const qint32 key : m_keys) {
            if (m_read.count(key))
                continue; // placed twice: read once
            m_read[key];
            auto *loader = new vst::PictureLoader(this);
            connect(loader, &vst::PictureLoader::loaded, this, [this, key](const QImage &picture) {
                m_read[key] = picture;
                if (--m_pending == 0)
                    finish();
            });
            ++m_pending;
            const QString path = App().garmentPicturePath(QStringLiteral("grandes"), key);
            loader->load([path] {
                // As the grid and the hover read it: PSD and PICT too.
                const QImage read =
                    picture_files::read(path, vst::picture_reader::fitIntoSquare(garment_picture::largeBound));
                return read.isNull() ? QImage() : vst::Picture(read).composed();
            });
        }
        if (m_pending == 0)
            QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection);
    }

    // `done` gets the pictures in the keys' order once all are in: at once when
    // they are.
    void then(Done done)
    {
        m_done = std::move(done);
        if (m_finished)
            deliver();
    }

    // Every read under way stops now.
    void stop()
    {
        for (vst::PictureLoader *loader : findChildren<vst::PictureLoader *>())
            loader->cancel();
    }

private:
    void finish()
    {
        m_finished = true;
        if (m_done)
            deliver();
    }

    void deliver()
    {
        const QImage placeholder = composedOr(no_photo());
        std::vector<QImage> pictures;
        for (const qint32 key : m_keys) {
            const QImage &read = m_read[key];
            pictures.push_back(read.isNull() ? placeholder : read);
        }
        const Done done = std::move(m_done);
        m_done = {};
        done(std::move(pictures));
    }

    const std::vector<qint32> m_keys;
    std::map<qint32, QImage> m_read;
    int m_pending = 0;
    bool m_finished = false;
    Done m_done;
};

LargePictureReads *OutfitPanel::startLargeReads()
{
    m_largeReads = new LargePictureReads(seleccionKeys(), this);
    Comb_imprimir_btn->setEnabled(false);
    Manda_mail_btn->setEnabled(false);
    build::setTextColour(Manda_mail_btn, QColor(204, 204, 204));
    m_window.setCursor(Qt::BusyCursor);
    return m_largeReads;
}

void OutfitPanel::endLargeReads()
{
    if (m_largeReads) {
        m_largeReads->stop();
        m_largeReads->deleteLater();
        m_largeReads = nullptr;
    }
    // As the combination's own changes leave it: with garments placed, or a saved
    // combination open.
    Comb_imprimir_btn->setEnabled(Combinaciones_enc_id != 0 || !prendas().empty());
    Manda_mail_btn->setEnabled(true);
    if (m_window.cursor().shape() == Qt::BusyCursor)
        m_window.setCursor(Qt::ArrowCursor);
}

// ------------------------------------------------------------------ the printed sheet

sheet::Content OutfitPanel::sheetContent() const
{
    sheet::Content content;
    content.name = combinacion_txt->text();
    content.notes = Combinacion_notas_txt->toPlainText();
    content.areaHeight = Seleccion_rect_int->height();
    content.logo = composedOr(marca_para_mascara());
    const vst::Picture *mask = marca_mascara();
    content.logoMaskWidth = mask ? mask->width() : content.logo.width();
    for (const ::Prenda_cv *g : prendas())
        content.garments.push_back({g->geometry(), g->backdrop().composed(), QImage(),
                                    g->Imagen ? g->Imagen->size() : QSize(), composedOr(closet().placardIcon(g->Placard_id)),
                                    g->Nombre_ropa, g->Notas_ropa});
    // A combination not saved yet has the key 0, which no events have.
    for (const combination::EventRow &e :
         combination::events(*App().Db, Combinaciones_enc_id, sheet::eventsShown + 1)) {
        const QString date =
            e.date ? QLocale().toString(QDate(e.date->year, e.date->month, e.date->day), QLocale::LongFormat)
                   : QString();
        content.events.push_back({date, e.nombre, e.notas});
    }
    return content;
}

void OutfitPanel::Comb_imprimir_btn_Action()
{
    if (m_largeReads)
        return;
    // What the page shows is what the window showed at the press; the pictures
    // are read while the print dialog is up.
    auto content = std::make_shared<sheet::Content>(sheetContent());
    const QPointer<LargePictureReads> reads = startLargeReads();
    const vst::PagePrinter print = vst::seams().printDialog();
    if (!reads)
        return; // the window went while the dialog was up
    if (!print) {
        endLargeReads();
        return;
    }
    reads->then([this, content, print](std::vector<QImage> large) {
        endLargeReads();
        for (size_t i = 0; i < large.size() && i < content->garments.size(); ++i)
            content->garments[i].large = std::move(large[i]);
        print([content](QPainter &painter, const QRectF &paper) {
            sheet::draw(painter, sheet::layout(*content, paper, sheet::measure));
        });
    });
}

// ------------------------------------------------------------------ the mailed picture

bool OutfitPanel::Manda_mail_btn_MouseDown(int, int)
{
    if (m_largeReads)
        return false;
    std::vector<mail::Garment> garments;
    for (const ::Prenda_cv *g : prendas())
        garments.push_back({g->geometry(), g->backdrop().composed(), QImage(), g->Imagen ? g->Imagen->size() : QSize()});
    const QImage logo = composedOr(marca_para_mascara());
    const QSize area = Seleccion_rect_int->size();
    startLargeReads()->then([this, garments, logo, area](std::vector<QImage> large) mutable {
        endLargeReads();
        for (size_t i = 0; i < large.size() && i < garments.size(); ++i)
            garments[i].large = std::move(large[i]);
        const QImage picture = mail::compose(logo, area, garments);

        // Written into our private temporary folder only, and handed over only once written.
        const QString folder = vst::paths::privateTemp();
        const QString path = folder.isEmpty() ? QString() : folder + QLatin1Char('/') + mail::fileName;
        const bool written = !path.isEmpty() && vst::files::writeWhole(path, [&picture](QIODevice &file) {
            return picture.save(&file, "JPEG", 90);
        });
        if (!written) {
            Problema::showOver(&m_window, QStringLiteral("The picture for the mail could not be written."));
            return;
        }
        correo_adjunto({path});
    });
    return false;
}

void OutfitPanel::Manda_mail_btn_MouseEnter()
{
    if (m_largeReads)
        return; // not to be pressed now
    build::setTextColour(Manda_mail_btn, QColor(0, 0, 0));
    Manda_mail_btn->setCursor(Qt::PointingHandCursor);
}

void OutfitPanel::Manda_mail_btn_MouseExit()
{
    build::setTextColour(Manda_mail_btn, QColor(204, 204, 204));
    Manda_mail_btn->setCursor(Qt::ArrowCursor);
}
