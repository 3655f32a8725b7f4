/*
 * Shows one month as a grid of day buttons and lets the user pick a day, modally. The constructor
 * builds the two pop-ups, the weekday headers, the 37 day cells and three navigation buttons. Open
 * must fill the year list before a month is laid out, because update selects a year by its
 * distance from FirstYear. GetDate runs begin, waits in a modal loop, then reads the result and
 * deletes the window. Two dates are shared: whichDate, the month on show, and Fecha_salida, the
 * result; changing a pop-up's selection updates whichDate and lays the month out again.
 */
#include "Calendar.h"

#include "platform/Seams.h"
#include "shared/Backdrop.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

namespace {

// The rule of the grid: every fourth year is a leap year, which holds for every
// year the pop-up offers (2000 is one, and the pop-up ends before 2100).
int daysInMonth(int year, int month)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        // For example, year 2000 gives 29 days in February and year 1999 gives 28.
        return year % 4 == 0 ? 29 : 28;
    default:
        return 31;
    }
}

void normalise(vst::Date &d)
{
    // Writes the date's own total back to it, so that its fields are derived afresh from that
    // total after a field has been set directly.
    d.setTotalSeconds(d.totalSeconds());
}

// All three navigation buttons sit on one row at y 200 and are 26 by 16 pixels; only their left
// edge and caption font differ.
BevelButton *navigationButton(QWidget *parent, const QString &caption, const QString &family, int left)
{
    auto *b = new BevelButton(caption, parent);
    b->setFont(looks::typeface(family, 10));
    b->setGeometry(left, 200, 26, 16);
    return b;
}

} // namespace

Calendar::Calendar()
{
    setWindowTitle(QStringLiteral("Calendar"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(213, 229);
    setWindowBackdrop(this, QColor(0xE4, 0xD6, 0xAE), tramachica());

    const QFont popupFont = looks::handwriting(10);
    PopupMonth = new QComboBox(this);
    PopupMonth->setGeometry(14, 13, 90, 16);
    PopupMonth->setFont(popupFont);
    PopupMonth->addItems({QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                          QStringLiteral("April"), QStringLiteral("May"), QStringLiteral("June"),
                          QStringLiteral("July"), QStringLiteral("August"), QStringLiteral("September"),
                          QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")});
    PopupMonth->setCurrentIndex(0);

    PopupYear = new QComboBox(this);
    PopupYear->setGeometry(112, 13, 79, 16);
    PopupYear->setFont(popupFont);

    const QFont headerFont = looks::handwriting(10, true);
    const QString initials[7] = {QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("W"),
                                 QStringLiteral("T"), QStringLiteral("F"), QStringLiteral("S")};
    for (int i = 0; i < 7; ++i) {
        auto *l = new QLabel(initials[i], this);
        // Columns are 27 pixels apart, starting at x 13; the Saturday header (i 6) starts at x
        // 175.
        l->setGeometry(13 + 27 * i, 41, 24, 16);
        l->setFont(headerFont);
        l->setAlignment(Qt::AlignCenter);
        // The weekend columns, Sunday and Saturday, are dark and the weekdays light.
        looks::setTextColour(l, i == 0 || i == 6 ? QColor(0x25, 0x1D, 0x10) : QColor(0xF0, 0xD8, 0xA6));
        StaticText1.append(l);
    }

    const QFont cellFont = looks::handwriting(10);
    // The most cells a month can need is 37: a 31-day month that begins on a Saturday puts its
    // 31st day in cell 6 + 30 = 36.
    for (int i = 0; i < 37; ++i) {
        auto *b = new BevelButton(QStringLiteral("1"), this);
        // Cell i is placed in column i % 7 and row i / 7; cell 36 is in column 1 of row 5, at x 40
        // and y 176.
        b->setGeometry(13 + 27 * (i % 7), 61 + 23 * (i / 7), 24, 22);
        b->setFont(cellFont);
        BevelButton1.append(b);
    }
    BevelButton1.on(&QPushButton::clicked, this, [this](int index, bool) { BevelButton1_Action(index); });

    PushButton2 = navigationButton(this, QStringLiteral("<"), QStringLiteral("System"), 70);
    PushButton3 = navigationButton(this, QStringLiteral("-"), QStringLiteral("Geneva"), 94);
    PushButton1 = navigationButton(this, QStringLiteral(">"), QStringLiteral("System"), 119);
    connect(PushButton2, &QPushButton::clicked, this, &Calendar::PushButton2_Action);
    connect(PushButton3, &QPushButton::clicked, this, &Calendar::PushButton3_Action);
    connect(PushButton1, &QPushButton::clicked, this, &Calendar::PushButton1_Action);

    // A selection made from code counts as a change, just as the user's does: the
    // navigation buttons rely on it.
    connect(PopupMonth, &QComboBox::currentIndexChanged, this, &Calendar::PopupMonth_Change);
    connect(PopupYear, &QComboBox::currentIndexChanged, this, &Calendar::PopupYear_Change);
}

void Calendar::Open()
{
    // Filling the list selects its first row on the way; that is no choice of the
    // user and lays out nothing.
    const QSignalBlocker quiet(PopupYear);
    // Clearing first keeps a second Open from adding the years twice; row i then holds FirstYear +
    // i, 136 rows from 1904 to 2039.
    PopupYear->clear();
    for (int year = FirstYear; year <= LastYear; ++year)
        PopupYear->addItem(QString::number(year));
}

double Calendar::GetDate(const vst::Date &d)
{
    begin(d);
    // The window must outlive the modal loop long enough to hand over its result.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPointer<Calendar> self(this);
    vst::seams().execModal(this);
    // The guard turns null if the window was destroyed during the loop; then the given date is
    // returned.
    if (!self)
        return d.totalSeconds();
    const double result = Fecha_salida.totalSeconds();
    vst::registry::leave(this);
    delete this;
    return result;
}

void Calendar::begin(const vst::Date &d)
{
    whichDate = d;
    Fecha_salida = d;
    // Day 1 makes the month's first weekday the one update lays the grid out from.
    whichDate.day = 1;
    update();
}

void Calendar::update()
{
    // Years the pop-up lacks are shown as its nearest one.
    if (whichDate.year < FirstYear || whichDate.year > LastYear) {
        // Only the year is moved; a date in 1850 is shown in the same month of 1904, and normalise
        // re-derives its fields.
        whichDate.year = qBound(FirstYear, whichDate.year, LastYear);
        normalise(whichDate);
    }

    // The mark is exactly a cell's size, 24 by 22, and is the icon of the result's day.
    QImage mark(24, 22, QImage::Format_RGB32);
    mark.fill(QColor(0xAE, 0x8C, 0x67));
    const QIcon markIcon(QPixmap::fromImage(mark));

    // Moving a selection runs its change handler, which lays the same month out.
    PopupMonth->setCurrentIndex(whichDate.month - 1);
    // For 2024 this selects row 120. The nested update started by either selection finds both rows
    // already selected, so no further signal fires and the recursion ends.
    PopupYear->setCurrentIndex(whichDate.year - FirstYear);

    const int days = daysInMonth(whichDate.year, whichDate.month);
    // Day 1 goes in the Sunday column when this is 1, so Sunday counts as 1; a month starting on a
    // Wednesday (4) puts day 1 in cell 3 and hides cells 0 to 2.
    const int firstWeekday = whichDate.dayOfWeek();
    // The result's day is marked only while its own month and year are shown.
    const bool resultShown = whichDate.month == Fecha_salida.month && whichDate.year == Fecha_salida.year;
    for (int i = 0; i < BevelButton1.size(); ++i) {
        BevelButton *cell = BevelButton1[i];
        const int n = i + 2 - firstWeekday;
        // Cells before day 1 and after the month's last day are hidden.
        if (n < 1 || n > days) {
            cell->hide();
            continue;
        }
        cell->setText(QString::number(n));
        cell->show();
        // Every other cell's icon is cleared, so a mark from a month shown before does not stay.
        cell->setIcon(resultShown && n == Fecha_salida.day ? markIcon : QIcon());
    }
}

void Calendar::PopupMonth_Change()
{
    // With no row selected, index -1, there is no month to take.
    if (PopupMonth->currentIndex() < 0)
        return;
    whichDate.month = PopupMonth->currentIndex() + 1;
    normalise(whichDate);
    update();
}

void Calendar::PopupYear_Change()
{
    if (PopupYear->currentIndex() < 0)
        return;
    // The row's text and FirstYear plus its index agree, since row i holds FirstYear + i.
    whichDate.year = PopupYear->currentText().toInt();
    normalise(whichDate);
    update();
}

void Calendar::BevelButton1_Action(int index)
{
    // Cells are told apart by their captions.
    whichDate.day = BevelButton1[index]->text().toInt();
    normalise(whichDate);
    // The whole total is copied, so the result keeps whichDate's time of day.
    Fecha_salida.setTotalSeconds(whichDate.totalSeconds());
    // Closing ends GetDate's modal loop; the window stays alive to hand over Fecha_salida.
    close();
}

void Calendar::PushButton1_Action()
{
    const int month = PopupMonth->currentIndex() + 1;
    const int year = PopupYear->currentText().toInt();
    // The year moves before the month, so December 2020 becomes January 2021; December of LastYear
    // stays as it is.
    if (month == 12 && year < LastYear) {
        PopupYear->setCurrentIndex(PopupYear->currentIndex() + 1);
        PopupMonth->setCurrentIndex(0);
    } else if (month < 12) {
        PopupMonth->setCurrentIndex(PopupMonth->currentIndex() + 1);
    }
}

void Calendar::PushButton2_Action()
{
    const int month = PopupMonth->currentIndex() + 1;
    const int year = PopupYear->currentText().toInt();
    // January of FirstYear stays as it is; January 2021 becomes December 2020.
    if (month == 1 && year > FirstYear) {
        PopupYear->setCurrentIndex(PopupYear->currentIndex() - 1);
        PopupMonth->setCurrentIndex(11);
    } else if (month > 1) {
        PopupMonth->setCurrentIndex(PopupMonth->currentIndex() - 1);
    }
}

void Calendar::PushButton3_Action()
{
    // The time of day of today becomes the shown month's, and is what a day picked next carries.
    whichDate = vst::today();
    whichDate.day = 1;
    normalise(whichDate);
    update();
}
