#pragma once
// A date picker that may hold no date: a test area without a test date shows
// an empty field, and nothing is stored until the user picks a date.
//
// "No date" is the picker's least date, shown as blank. From there a step
// with the arrow keys or the wheel goes to today, and the calendar opens on
// today's month (without picking it). dateChanged reports the least date when
// the field is emptied by the program; owners ask HasDate.

#include <QDate>
#include <QDateEdit>

namespace kelvora::ui {

class COptionalDateEdit : public QDateEdit {
    Q_OBJECT

public:
    explicit COptionalDateEdit(QWidget* parent = nullptr);

    bool HasDate() const { return date() != minimumDate(); }
    void SetNoDate() { setDate(minimumDate()); }
    // Shows `d`, or no date when it is not a date the picker can hold.
    void ShowDate(const QDate& d);

    void stepBy(int steps) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kelvora::ui
