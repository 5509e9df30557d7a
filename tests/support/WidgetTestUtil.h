#pragma once

#include "UI/Dialog/InputAscii/InputAsciiDialog.h"
#include "support/Leftovers.h"
#include "support/TestBudget.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

// Processes events until pred holds or the time is up; returns what pred
// said last.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = TEST_BUDGET_MS)
{
    QElapsedTimer t;
    t.start();
    // pred may act (a check that asks the device): it is asked once a round,
    // and what it said last is the answer.
    bool held = false;
    while (!(held = pred()) && t.elapsed() < timeoutMs)
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Widgets closed with WA_DeleteOnClose go with the deferred deletes,
        // which a nested processEvents() does not run on its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return held;
}

// Waits until pred holds or the time is up without processing any event, so
// that no timer or queued step of the window under test runs meanwhile (the
// state pred looks at is a thread's or a device's); returns what pred said
// last.
inline bool WaitWithoutEvents(const std::function<bool()>& pred, int timeoutMs = TEST_BUDGET_MS)
{
    QElapsedTimer t;
    t.start();
    bool held = false;
    while (!(held = pred()) && t.elapsed() < timeoutMs)
        QThread::msleep(1);
    return held;
}

// The push button of parent that reads text; null when there is none.
inline QPushButton* ButtonWithText(QWidget* parent, const QString& text)
{
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Answers the next name entry once its modal loop runs: notes the name it
// proposes, types name, chooses the slot (when given) and confirms; cancels
// when name is null. The answer is bound to the test: one that no entry
// took fails it rather than answering another test's entry.
inline void AnswerNameEntry(const char* name, int slot = -1, QString* proposed = nullptr)
{
    QTimer::singleShot(0, TestScope(),
                       [name, slot, proposed]()
                       {
                           auto* ask = qobject_cast<InputAsciiDialog*>(QApplication::activeModalWidget());
                           ASSERT_NE(ask, nullptr);
                           if (!name)
                           {
                               ask->reject();
                               return;
                           }
                           QLineEdit* edit = ask->findChild<QLineEdit*>();
                           if (proposed)
                               *proposed = edit->text();
                           edit->setText(name);
                           if (slot >= 0)
                               ask->findChild<QComboBox*>("m_comboxBank_save")->setCurrentIndex(slot);
                           if (QPushButton* confirm = ButtonWithText(ask, "confirm"))
                               confirm->click();
                       });
}
