/*
 * Answers the program's prompts in tests through one shared recorder. install() registers a
 * handler that passes each prompt to answer(), which records it and then tries the callback, the
 * queue and a built-in default in that order. reset() clears records, queue and callback but
 * leaves the handler installed.
 */
#include "support/PromptRecorder.h"

CPromptRecorder& CPromptRecorder::instance()
{
    static CPromptRecorder s_recorder;
    return s_recorder;
}

void CPromptRecorder::install()
{
    // The handler keeps the raw this pointer, which works because instance() holds the recorder in
    // a function-local static.
    ZERE::SetPromptHandler([this](QWidget*, const ZERE::SPrompt& p) { return answer(p); });
}

void CPromptRecorder::reset()
{
    m_vecPrompts.clear();
    // Unused answers are described before the queue goes, so takeUnusedAnswers() still reports
    // them after a reset.
    for (const ZERE::SPromptAnswer& a : m_queue)
        m_lstDropped << describe(a);
    m_queue.clear();
    m_cb = nullptr;
}

void CPromptRecorder::answerButton(int button)
{
    ZERE::SPromptAnswer a;
    a.nButton = button;
    m_queue.push_back(a);
}

void CPromptRecorder::answerFiles(const QStringList& files)
{
    ZERE::SPromptAnswer a;
    a.lstFiles = files;
    m_queue.push_back(a);
}

QStringList CPromptRecorder::messages() const
{
    QStringList texts;
    for (const ZERE::SPrompt& p : m_vecPrompts)
        if (p.eKind == ZERE::PROMPT_MESSAGE && !(p.nButtons & (ZERE::BUTTON_YES | ZERE::BUTTON_NO)))
            texts << p.strText;
    return texts;
}

QStringList CPromptRecorder::questions() const
{
    QStringList texts;
    for (const ZERE::SPrompt& p : m_vecPrompts)
        if (p.eKind == ZERE::PROMPT_MESSAGE && (p.nButtons & (ZERE::BUTTON_YES | ZERE::BUTTON_NO)))
            texts << p.strText;
    return texts;
}

QString CPromptRecorder::lastMessage() const
{
    const QStringList texts = messages();
    return texts.isEmpty() ? QString() : texts.last();
}

int CPromptRecorder::messageCount() const
{
    return messages().size();
}

QString CPromptRecorder::describe(const ZERE::SPromptAnswer& a)
{
    // The button is tested first, so an empty file list means a cancelled dialog only when no
    // button was set.
    if (a.nButton != ZERE::BUTTON_NONE)
        return QStringLiteral("button %1").arg(a.nButton);
    if (a.lstFiles.isEmpty())
        return QStringLiteral("a cancelled file dialog");
    return QStringLiteral("files %1").arg(a.lstFiles.join(", "));
}

QStringList CPromptRecorder::takeUnusedAnswers()
{
    QStringList texts = m_lstDropped;
    for (const ZERE::SPromptAnswer& a : m_queue)
        texts << describe(a);
    m_lstDropped.clear();
    m_queue.clear();
    return texts;
}

ZERE::SPromptAnswer CPromptRecorder::answer(const ZERE::SPrompt& p)
{
    m_vecPrompts.push_back(p);
    ZERE::SPromptAnswer a;
    // The callback fills the same object the default path returns, so a file list it wrote before
    // returning false is still returned when the queue is empty.
    if (m_cb && m_cb(p, a))
        return a;
    if (!m_queue.empty())
    {
        a = m_queue.front();
        m_queue.pop_front();
        return a;
    }
    if (p.eKind == ZERE::PROMPT_MESSAGE)
        a.nButton = (p.nButtons & ZERE::BUTTON_NO)   ? ZERE::BUTTON_NO
                    : (p.nButtons & ZERE::BUTTON_OK) ? ZERE::BUTTON_OK
                                                     : ZERE::BUTTON_NONE;
    return a;
}
