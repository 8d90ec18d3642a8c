/*
 * Reads a spin box's text in one place, ReadTyped, and lets validation, conversion and refusal
 * judge the same result. While the user types, validate rejects only text that cannot become a
 * number. On Enter, a stepping key or loss of focus, JudgeTyped runs before the base class's own
 * handling: it puts the value in force back in place of a text that is not taken and passes the
 * reason to `refused`.
 */
#include "typed_number_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <type_traits>

namespace kelvora::ui {
namespace {

// A field's text read as a number.
struct TypedText {
    enum class Kind {
        Partial,  // no digit yet ("", "-", "."): may still become a number
        Number,
        Invalid,  // cannot become one (a letter)
    };
    // Invalid from the start, so ReadTyped can return at the first character it cannot use.
    Kind kind = Kind::Invalid;
    QString typed;  // without prefix, suffix and surrounding blanks
    double value = 0;
    int decimals = 0;  // digits after the decimal point
};

TypedText ReadTyped(QString text, const QString& prefix, const QString& suffix, const QLocale& locale)
{
    // Removed only when present, since the user may have deleted part of it while editing.
    if (!prefix.isEmpty() && text.startsWith(prefix))
        text.remove(0, prefix.size());
    if (!suffix.isEmpty() && text.endsWith(suffix))
        text.chop(suffix.size());
    TypedText t;
    t.typed = text.trimmed();
    // Spelled again in the C locale; a typographic minus is a minus.
    QString plain;
    bool digits = false;
    bool point = false;
    for (int i = 0; i < t.typed.size(); ++i) {
        const QChar c = t.typed[i];
        const bool sign = c == QLatin1Char('-') || c == QLatin1Char('+') || c == QChar(0x2212);
        // A sign counts only as the first character; "5-" ends as Invalid.
        if (sign && i == 0) {
            plain += c == QLatin1Char('+') ? QLatin1Char('+') : QLatin1Char('-');
        } else if (c.isDigit() && c.unicode() < 128) {
            plain += c;
            digits = true;
            // Counts digits as typed, trailing zeros included: "1.50" has two decimals and is not
            // taken by a field with one.
            if (point)
                ++t.decimals;
        } else if (!point && (c == QLatin1Char('.') || QString(c) == locale.decimalPoint())) {
            // Both "." and the locale's own point are accepted, but only once. Group separators
            // are not: where the point is ".", "1,000" is Invalid.
            plain += QLatin1Char('.');
            point = true;
        } else {
            return t;  // Invalid
        }
    }
    if (!digits) {
        t.kind = TypedText::Kind::Partial;
        return t;
    }
    bool ok = false;
    t.value = QLocale::c().toDouble(plain, &ok);
    t.kind = ok ? TypedText::Kind::Number : TypedText::Kind::Invalid;
    return t;
}

bool Takes(const TypedText& t, double minimum, double maximum, int decimals)
{
    return t.kind == TypedText::Kind::Number && t.decimals <= decimals && t.value >= minimum && t.value <= maximum;
}

QValidator::State StateOf(const TypedText& t, double minimum, double maximum, int decimals)
{
    if (t.kind == TypedText::Kind::Invalid)
        return QValidator::Invalid;
    // A number outside the range or with too many decimals is Intermediate, not Invalid, so the
    // key that made it is kept and JudgeTyped can explain the refusal later.
    return Takes(t, minimum, maximum, decimals) ? QValidator::Acceptable : QValidator::Intermediate;
}

QString WithUnit(const QString& number, const QString& unit)
{
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}

// Why a typed text is not taken, or nothing when it is.
QString Problem(const TypedText& t, double minimum, double maximum, int decimals, const QString& name,
                const QString& unit, const QString& inForce)
{
    if (Takes(t, minimum, maximum, decimals))
        return QString();
    // Ends every message. With name t1, unit mV, range -319 to 0 and -50 in force, typing -400
    // gives "t1 应在 -319～0 mV 之间：-400 未采用，仍为 -50 mV。"
    const QString kept = QStringLiteral("仍为 %1。").arg(WithUnit(inForce, unit));
    if (t.typed.isEmpty())
        return QStringLiteral("%1 不能为空，").arg(name) + kept;
    if (t.kind != TypedText::Kind::Number)
        return QStringLiteral("%1 须为数值：“%2”未采用，").arg(name, t.typed) + kept;
    if (t.decimals > decimals)
        return (decimals == 0 ? QStringLiteral("%1 须为整数").arg(name)
                              : QStringLiteral("%1 最多 %2 位小数").arg(name).arg(decimals)) +
               QStringLiteral("：%1 未采用，").arg(t.typed) + kept;
    // Only the range can be at fault here; the cases above have dealt with empty text, non-numbers
    // and surplus decimals.
    return QStringLiteral("%1 应在 %2～%3 之间：%4 未采用，")
               .arg(name, QString::number(minimum, 'f', decimals),
                    WithUnit(QString::number(maximum, 'f', decimals), unit), t.typed) +
           kept;
}

// Keys after which a spin box makes its value of the typed text.
bool EndsTyping(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: return false;
    }
}

}  // namespace

template <class Box>
int CTypedNumberBox<Box>::Decimals() const
{
    // QSpinBox has no decimals(), so this must stay `if constexpr`; a plain `if` would not compile
    // for it.
    if constexpr (std::is_same_v<Box, QDoubleSpinBox>)
        return this->decimals();
    else
        return 0;
}

template <class Box>
QValidator::State CTypedNumberBox<Box>::validate(QString& text, int&) const
{
    return StateOf(ReadTyped(text, this->prefix(), this->suffix(), this->locale()), this->minimum(), this->maximum(),
                   Decimals());
}

template <class Box>
typename CTypedNumberBox<Box>::Value CTypedNumberBox<Box>::valueFromText(const QString& text) const
{
    const TypedText t = ReadTyped(text, this->prefix(), this->suffix(), this->locale());
    // Text without a number yet, such as "-", leaves the value as it is.
    if (t.kind != TypedText::Kind::Number)
        return this->value();
    if constexpr (std::is_same_v<Value, int>)
        return qRound(t.value);
    else
        return t.value;
}

template <class Box>
void CTypedNumberBox<Box>::JudgeTyped()
{
    const TypedText t = ReadTyped(this->lineEdit()->displayText(), this->prefix(), this->suffix(), this->locale());
    const QString problem =
        Problem(t, this->minimum(), this->maximum(), Decimals(), name_, unit_, this->textFromValue(this->value()));
    if (problem.isEmpty())
        return;
    // Setting the same value rewrites the text without emitting valueChanged. It comes before
    // `refused`, so if that handler takes the focus away, the second judgement meets the restored
    // text and does not report the refusal twice.
    this->setValue(this->value());  // shows the value in force again
    // Calling an empty std::function would throw, and an owner need not set one.
    if (refused)
        refused(problem);
}

template <class Box>
void CTypedNumberBox<Box>::keyPressEvent(QKeyEvent* event)
{
    // Judged before the base class sees the key, so a step starts from the value in force and not
    // from a refused text.
    if (EndsTyping(event))
        JudgeTyped();
    Box::keyPressEvent(event);
}

template <class Box>
void CTypedNumberBox<Box>::focusOutEvent(QFocusEvent* event)
{
    JudgeTyped();
    Box::focusOutEvent(event);
}

// The member definitions are visible only here; using the template with another box type needs its
// own line, or linking fails.
template class CTypedNumberBox<QSpinBox>;
template class CTypedNumberBox<QDoubleSpinBox>;

}  // namespace kelvora::ui
