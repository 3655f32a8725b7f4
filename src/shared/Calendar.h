#pragma once

#include <QObject> // ControlArray.h needs it first

#include "platform/ControlArray.h"
#include "platform/Date.h"
#include "platform/Registry.h"

#include <QDialog>

class BevelButton;
class QComboBox;
class QLabel;

// The date picker: one month as a grid of day buttons under a month and a year
// pop-up. A caller places the window and calls GetDate, which returns once the
// window has closed: the picked day, or the given date when none was picked.
//
//     Calendar *c = vst::win<Calendar>();
//     c->move(left, top);
//     date.setTotalSeconds(c->GetDate(date));
//
// The year pop-up holds 1904 to 2039; a date outside them is shown in the nearest
// of those years, and the given date still comes back unchanged unless a day is
// picked.
class Calendar : public vst::DialogWindow<QDialog> {
    Q_OBJECT
public:
    Calendar();

    // Fills the year pop-up; lays out no month.
    void Open() override;

    // Shows the month of d modally and returns, once the window has closed, the
    // result in seconds since 1904: the picked day with d's time of day (or the
    // time of the last "-"), or d's own value. d is not changed; the window is
    // gone when this returns.
    double GetDate(const vst::Date &d);
    // What GetDate does before it shows the window, without showing it or
    // waiting: the shown month becomes d's and the result d itself.
    void begin(const vst::Date &d);
    // Lays out the month of whichDate.
    using QDialog::update;
    void update();

    // The shown month: its first day until a day is picked, with a time of day.
    vst::Date whichDate;
    // The result: the given date until a day is picked, then the picked date.
    vst::Date Fecha_salida;

    QComboBox *PopupMonth = nullptr;
    QComboBox *PopupYear = nullptr;
    vst::ControlArray<QLabel> StaticText1;    // weekday headers, Sunday first
    vst::ControlArray<BevelButton> BevelButton1; // the 37 day cells
    BevelButton *PushButton2 = nullptr; // "<"
    BevelButton *PushButton3 = nullptr; // "-"
    BevelButton *PushButton1 = nullptr; // ">"

    static constexpr int FirstYear = 1904;
    static constexpr int LastYear = 2039;

    void PopupMonth_Change();
    void PopupYear_Change();
    void BevelButton1_Action(int index);
    void PushButton1_Action();
    void PushButton2_Action();
    void PushButton3_Action();
};
