#pragma once

#include "ZERE/GeneralFunctions.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <ostream>
#include <functional>
#include <vector>

// Answers every message box, question and file dialog of the program in
// tests: records what was shown and gives queued answers. Without a queued
// answer a message box is closed with OK (or No when it asks Yes/No) and a
// file dialog is cancelled.
class CPromptRecorder
{
  public:
    static CPromptRecorder& instance();

    void install();
    void reset();

    // Queued answers, used in order.
    void answerButton(int button);
    void answerYes() { answerButton(ZERE::BUTTON_YES); }
    void answerNo() { answerButton(ZERE::BUTTON_NO); }
    void answerFiles(const QStringList& files);
    void answerFile(const QString& file) { answerFiles(QStringList{file}); }
    // Called for every prompt before the queue; return true when it answered.
    void setCallback(std::function<bool(const ZERE::SPrompt&, ZERE::SPromptAnswer&)> cb)
    {
        m_cb = std::move(cb);
    }

    const std::vector<ZERE::SPrompt>& prompts() const { return m_vecPrompts; }
    // The texts of the message boxes shown (questions with Yes/No excluded), in order.
    QStringList messages() const;
    // The texts of the Yes/No questions asked, in order.
    QStringList questions() const;
    QString lastMessage() const;
    int messageCount() const;
    // The queued answers that no prompt took, described, those a reset
    // dropped included; empties the list. A test that ends with some
    // expected a prompt that never came.
    QStringList takeUnusedAnswers();

  private:
    ZERE::SPromptAnswer answer(const ZERE::SPrompt& p);
    static QString describe(const ZERE::SPromptAnswer& a);

    std::vector<ZERE::SPrompt> m_vecPrompts;
    std::deque<ZERE::SPromptAnswer> m_queue;
    QStringList m_lstDropped;
    std::function<bool(const ZERE::SPrompt&, ZERE::SPromptAnswer&)> m_cb;
};

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (const QString& s : list)
        *os << '"' << s.toStdString() << "\" ";
    *os << '}';
}
