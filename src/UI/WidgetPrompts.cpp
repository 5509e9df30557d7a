/*
 * Shows ZERE's prompts as Qt dialogs and hands back the answers. InstallWidgetPrompts registers
 * two callbacks: one runs the dialog that fits the kind of prompt, the other reads the Shift key.
 * Each dialog blocks the caller until the user closes it, and a cancelled file dialog adds nothing
 * to the answer's file list.
 */
#include "UI/WidgetPrompts.h"

#include "ZERE/GeneralFunctions.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace
{
QMessageBox::Icon toIcon(int icon)
{
    switch (icon)
    {
    case ZERE::ICON_INFORMATION:
        return QMessageBox::Information;
    case ZERE::ICON_WARNING:
        return QMessageBox::Warning;
    case ZERE::ICON_CRITICAL:
        return QMessageBox::Critical;
    case ZERE::ICON_QUESTION:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

ZERE::SPromptAnswer showPrompt(QWidget* parent, const ZERE::SPrompt& p)
{
    ZERE::SPromptAnswer answer;
    switch (p.eKind)
    {
    case ZERE::PROMPT_MESSAGE:
    {
        // The button bits are cast, not translated, so ZERE's button values must equal Qt's
        // StandardButton values; the default button and the result of exec rely on the same match.
        QMessageBox box(toIcon(p.nIcon), p.strTitle, p.strText, QMessageBox::StandardButtons(p.nButtons),
                        parent);
        if (p.nDefaultButton != ZERE::BUTTON_NONE)
            box.setDefaultButton(QMessageBox::StandardButton(p.nDefaultButton));
        answer.nButton = box.exec();
        break;
    }
    case ZERE::PROMPT_OPEN_FILE:
    {
        // File prompts use strText as the window caption and ignore strTitle.
        const QString f = QFileDialog::getOpenFileName(parent, p.strText, p.strDir, p.strFilter);
        // Cancel gives an empty string; appended, it would count as one chosen file.
        if (!f.isEmpty())
            answer.lstFiles << f;
        break;
    }
    case ZERE::PROMPT_OPEN_FILES:
        answer.lstFiles = QFileDialog::getOpenFileNames(parent, p.strText, p.strDir, p.strFilter);
        break;
    case ZERE::PROMPT_SAVE_FILE:
    {
        const QString f = QFileDialog::getSaveFileName(parent, p.strText, p.strDir, p.strFilter);
        if (!f.isEmpty())
            answer.lstFiles << f;
        break;
    }
    case ZERE::PROMPT_EXISTING_DIR:
    {
        const QString d = QFileDialog::getExistingDirectory(parent, p.strText, p.strDir);
        if (!d.isEmpty())
            answer.lstFiles << d;
        break;
    }
    }
    return answer;
}
} // namespace

void InstallWidgetPrompts()
{
    ZERE::SetPromptHandler(&showPrompt);
    // Asked in the middle of work, with no key event at hand: the keyboard's
    // state right now, not the last event's.
    ZERE::SetShiftStateFn([]
                          { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); });
}
