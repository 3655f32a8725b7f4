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
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Seams.h"
#include "shared/BuiltinPictures.h"
#include "shared/Correo.h"
#include "shared/Problema.h"

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>

namespace {

QImage composedOr(const vst::Picture *picture)
{
    return picture ? picture->composed() : QImage();
}

} // namespace

QImage OutfitPanel::largePicture(qint32 key) const
{
    const QString path = App().garmentPicturePath(QStringLiteral("grandes"), key);
    if (QFile::exists(path)) {
        // At most the size of the large pictures the program makes.
        const vst::Picture large = vst::Picture::fromFile(path, garment_picture::largeBound);
        if (!large.isNull())
            return large.composed();
    }
    return composedOr(no_photo());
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
        content.garments.push_back({g->geometry(), g->backdrop().composed(), largePicture(g->Ropa_id),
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
    vst::seams().printPage([this](QPainter &painter, const QRectF &paper) {
        sheet::draw(painter, sheet::layout(sheetContent(), paper, sheet::measure));
    });
}

// ------------------------------------------------------------------ the mailed picture

bool OutfitPanel::Manda_mail_btn_MouseDown(int, int)
{
    std::vector<mail::Garment> garments;
    for (const ::Prenda_cv *g : prendas())
        garments.push_back({g->geometry(), g->backdrop().composed(), largePicture(g->Ropa_id),
                            g->Imagen ? g->Imagen->size() : QSize()});
    const QImage picture = mail::compose(composedOr(marca_para_mascara()), Seleccion_rect_int->size(), garments);

    // Written into our private temporary folder only, and handed over only once written.
    const QString folder = vst::paths::privateTemp();
    const QString path = folder.isEmpty() ? QString() : folder + QLatin1Char('/') + mail::fileName;
    const bool written = !path.isEmpty() && vst::files::writeWhole(path, [&picture](QIODevice &file) {
        return picture.save(&file, "JPEG", 90);
    });
    if (!written) {
        Problema::showOver(&m_window, QStringLiteral("The picture for the mail could not be written."));
        return false;
    }
    correo_adjunto({path});
    return false;
}

void OutfitPanel::Manda_mail_btn_MouseEnter()
{
    build::setTextColour(Manda_mail_btn, QColor(0, 0, 0));
    Manda_mail_btn->setCursor(Qt::PointingHandCursor);
}

void OutfitPanel::Manda_mail_btn_MouseExit()
{
    build::setTextColour(Manda_mail_btn, QColor(204, 204, 204));
    Manda_mail_btn->setCursor(Qt::ArrowCursor);
}
