#pragma once
// The small dialog of the art settings.

#include <functional>

#include "uArtSettings.h"

class QWidget;

// Shows the dialog modally over Parent, starting from Settings; on OK the choices are written
// back into Settings and true is returned.
bool ExecuteSettingsDialog(QWidget* Parent, TArtSettings& Settings);

// Tests put a function in the dialog's place; an empty function restores the dialog.
using TSettingsExecutor = std::function<bool(TArtSettings& Settings)>;
void SetSettingsExecutor(TSettingsExecutor Executor);
// The dialog itself, for tests that drive its controls: built, filled from Settings, not shown;
// Read copies its choices back.
class QDialog;
QDialog* CreateSettingsDialog(QWidget* Parent, const TArtSettings& Settings);
TArtSettings ReadSettingsDialog(const QDialog* Dialog);
