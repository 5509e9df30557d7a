#pragma once

// Installs the widget implementation of the ZERE prompts (message boxes,
// questions and file dialogs); the program calls it once at start.
void InstallWidgetPrompts();
