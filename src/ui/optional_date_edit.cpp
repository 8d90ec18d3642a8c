#include "optional_date_edit.h"

#include <QCalendarWidget>
#include <QEvent>

namespace kelvora::ui {
namespace {

// Before any date a test date can spell (its year has four digits).
const QDate kNoDate(999, 12, 31);

}  // namespace

COptionalDateEdit::COptionalDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setMinimumDate(kNoDate);
    setSpecialValueText(QStringLiteral(" "));  // an empty text would switch the special value off
    setCalendarPopup(true);
    if (QCalendarWidget* calendar = calendarWidget())
        calendar->installEventFilter(this);
    SetNoDate();
}

void COptionalDateEdit::ShowDate(const QDate& d)
{
    if (d.isValid() && d > minimumDate() && d <= maximumDate())
        setDate(d);
    else
        SetNoDate();
}

void COptionalDateEdit::stepBy(int steps)
{
    if (!HasDate()) {
        setDate(QDate::currentDate());
        return;
    }
    QDateEdit::stepBy(steps);
}

bool COptionalDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    auto* calendar = qobject_cast<QCalendarWidget*>(watched);
    if (calendar && event->type() == QEvent::Show && !HasDate()) {
        const QDate today = QDate::currentDate();
        calendar->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

}  // namespace kelvora::ui
