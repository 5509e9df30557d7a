#pragma once

// Installs the widget implementation of the ZERE prompts (message boxes,
// questions and file dialogs) and of the Shift key state; the program calls
// it once at start.
void InstallWidgetPrompts();
