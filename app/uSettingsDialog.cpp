/*
 * Builds the art settings dialog from Qt widgets, reads its choices back into a TArtSettings, and
 * runs it modally. The builder gives each control that matters an object name, and the reader
 * finds the controls again by those names, so both must use the same names. When an executor
 * function is set, ExecuteSettingsDialog calls it instead of showing the dialog.
 */
#include "uSettingsDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

#include "uScriblonTexts.h"

namespace {

// Empty by default, so the real dialog is shown; setting an empty function again restores that.
TSettingsExecutor GExecutor;

QString T(const char* Text)
{
    return QString::fromUtf8(Text);
}

// The controls are found again by their object names.
template <typename TWidget>
TWidget* Find(const QDialog* Dialog, const char* Name)
{
    // findChild searches all descendants, so controls inside the group boxes are found.
    return Dialog->findChild<TWidget*>(QString::fromLatin1(Name));
}

} // namespace

void SetSettingsExecutor(TSettingsExecutor Executor)
{
    GExecutor = std::move(Executor);
}

QDialog* CreateSettingsDialog(QWidget* Parent, const TArtSettings& Settings)
{
    // Every widget below is a child of Dialog, so deleting Dialog deletes them all; the caller
    // owns it.
    auto* Dialog = new QDialog(Parent);
    Dialog->setWindowTitle(T(Texts::SSettingsTitle));
    auto* Layout = new QVBoxLayout(Dialog);

    auto* Width = new QGroupBox(T(Texts::SSettingsWidth), Dialog);
    auto* WidthLayout = new QVBoxLayout(Width);
    auto* Natural = new QRadioButton(T(Texts::SSettingsNaturalSize), Width);
    Natural->setObjectName(QStringLiteral("rbNatural"));
    auto* ColumnsRow = new QHBoxLayout;
    auto* ColumnsChoice = new QRadioButton(T(Texts::SSettingsColumns), Width);
    ColumnsChoice->setObjectName(QStringLiteral("rbColumns"));
    auto* Columns = new QSpinBox(Width);
    Columns->setObjectName(QStringLiteral("seColumns"));
    Columns->setRange(1, TArtSettings::MaxColumns);
    // At natural size the box still starts at 100, shown greyed, so switching to a width has a
    // value to begin with.
    Columns->setValue(Settings.Columns > 0 ? Settings.Columns : 100);
    ColumnsRow->addWidget(ColumnsChoice);
    ColumnsRow->addWidget(Columns);
    ColumnsRow->addStretch();
    WidthLayout->addWidget(Natural);
    WidthLayout->addLayout(ColumnsRow);
    (Settings.Columns > 0 ? ColumnsChoice : Natural)->setChecked(true);
    Columns->setEnabled(Settings.Columns > 0);
    // The spin box is live only while its radio button is checked.
    QObject::connect(ColumnsChoice, &QRadioButton::toggled, Columns, &QWidget::setEnabled);
    Layout->addWidget(Width);

    auto* Threshold = new QGroupBox(T(Texts::SSettingsThreshold), Dialog);
    auto* ThresholdLayout = new QVBoxLayout(Threshold);
    auto* Half = new QRadioButton(T(Texts::SSettingsHalf), Threshold);
    Half->setObjectName(QStringLiteral("rbHalf"));
    auto* Auto = new QRadioButton(T(Texts::SSettingsAuto), Threshold);
    Auto->setObjectName(QStringLiteral("rbAuto"));
    auto* ValueRow = new QHBoxLayout;
    auto* ValueChoice = new QRadioButton(T(Texts::SSettingsValue), Threshold);
    ValueChoice->setObjectName(QStringLiteral("rbValue"));
    auto* Value = new QSpinBox(Threshold);
    Value->setObjectName(QStringLiteral("seThreshold"));
    Value->setRange(0, 256);
    Value->setValue(Settings.Threshold);
    ValueRow->addWidget(ValueChoice);
    ValueRow->addWidget(Value);
    ValueRow->addStretch();
    ThresholdLayout->addWidget(Half);
    ThresholdLayout->addWidget(Auto);
    ThresholdLayout->addLayout(ValueRow);
    QRadioButton* Modes[] = {Half, Auto, ValueChoice};
    // Indexed by the enum, so the array order must stay tmHalf, tmAuto, tmValue (0, 1, 2).
    Modes[Settings.ThresholdMode]->setChecked(true);
    Value->setEnabled(Settings.ThresholdMode == TArtSettings::tmValue);
    QObject::connect(ValueChoice, &QRadioButton::toggled, Value, &QWidget::setEnabled);
    Layout->addWidget(Threshold);

    auto* Tone = new QCheckBox(T(Texts::SSettingsTone), Dialog);
    Tone->setObjectName(QStringLiteral("cbTone"));
    Tone->setChecked(Settings.Tone);
    auto* Invert = new QCheckBox(T(Texts::SSettingsInvert), Dialog);
    Invert->setObjectName(QStringLiteral("cbInvert"));
    Invert->setChecked(Settings.Invert);
    Layout->addWidget(Tone);
    Layout->addWidget(Invert);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Dialog);
    QObject::connect(Buttons, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    Layout->addWidget(Buttons);
    // The window takes its layout's size and cannot be resized.
    Layout->setSizeConstraint(QLayout::SetFixedSize);
    return Dialog;
}

TArtSettings ReadSettingsDialog(const QDialog* Dialog)
{
    TArtSettings S;
    // Columns is filled only when a width is chosen; otherwise it stays 0, the natural size.
    if (Find<QRadioButton>(Dialog, "rbColumns")->isChecked())
        S.Columns = Find<QSpinBox>(Dialog, "seColumns")->value();
    // With neither auto nor value checked, the default tmHalf stays.
    if (Find<QRadioButton>(Dialog, "rbAuto")->isChecked())
        S.ThresholdMode = TArtSettings::tmAuto;
    else if (Find<QRadioButton>(Dialog, "rbValue")->isChecked())
        S.ThresholdMode = TArtSettings::tmValue;
    // The number is kept for the next time even when another rule is chosen.
    S.Threshold = Find<QSpinBox>(Dialog, "seThreshold")->value();
    // Outside tmValue the number goes back to 128, so a dialog left at half with its box at 200
    // still yields settings equal to the defaults.
    if (S.ThresholdMode != TArtSettings::tmValue)
        S.Threshold = TArtSettings().Threshold;
    S.Tone = Find<QCheckBox>(Dialog, "cbTone")->isChecked();
    S.Invert = Find<QCheckBox>(Dialog, "cbInvert")->isChecked();
    return S;
}

bool ExecuteSettingsDialog(QWidget* Parent, TArtSettings& Settings)
{
    if (GExecutor)
        return GExecutor(Settings);
    // The unique_ptr deletes the dialog and its controls on every path out.
    const std::unique_ptr<QDialog> Dialog(CreateSettingsDialog(Parent, Settings));
    if (Dialog->exec() != QDialog::Accepted)
        return false;
    // Settings is written only on OK; after Cancel it is left as it came in.
    Settings = ReadSettingsDialog(Dialog.get());
    return true;
}
