#pragma once
// Number fields that take a typed number whole or not at all.
//
// Qt's spin boxes judge every keystroke against the range and the decimals
// and drop the key that would leave them: typing -400 into a field whose
// least value is -319 leaves -40 standing, without a word. These fields keep
// every keystroke that leaves the text a number or the start of one, and
// judge the number once, when Enter is pressed or the field is left:
//   - a number within the range, with no more decimals than the field shows,
//     is taken (valueChanged, as with any spin box);
//   - anything else is refused: the field shows the value in force again and
//     `refused` says why, naming the field, the range and what was typed.
// Stepping with the arrow keys or the wheel stays within the range as ever.
// The owner may refuse a taken value for reasons of its own (another
// field's value) and put the old one back itself.
//
// One template for whole numbers (QSpinBox) and decimals (QDoubleSpinBox);
// both are instantiated in the .cpp.

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QString>
#include <functional>

namespace kelvora::ui {

template <class Box>
class CTypedNumberBox : public Box {
public:
    using Value = decltype(std::declval<const Box&>().value());

    explicit CTypedNumberBox(QWidget* parent = nullptr) : Box(parent) {}
    // The field's name and unit in a refusal ("t1", "mV").
    void SetFieldName(const QString& name, const QString& unit)
    {
        name_ = name;
        unit_ = unit;
    }
    // Called with the reason when a typed text is refused.
    std::function<void(const QString& reason)> refused;

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    Value valueFromText(const QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int Decimals() const;
    void JudgeTyped();

    QString name_;
    QString unit_;
};

using CTypedSpinBox = CTypedNumberBox<QSpinBox>;
using CTypedDoubleSpinBox = CTypedNumberBox<QDoubleSpinBox>;

}  // namespace kelvora::ui
