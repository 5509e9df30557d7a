#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <vector>

// Collects what the program logs while it lives, and lets nothing through.
// The simulated devices' threads may log too.
class CLogCapture
{
  public:
    CLogCapture() : m_previous(qInstallMessageHandler(&CLogCapture::handle)) { clear(); }
    ~CLogCapture()
    {
        qInstallMessageHandler(m_previous);
        clear();
    }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    // The lines of one category at one level that contain text.
    static int count(QtMsgType type, const char* category, const QString& text)
    {
        const std::lock_guard<std::mutex> lock(s_mx);
        int n = 0;
        for (const SLine& l : s_lines)
            n += l.type == type && l.category == category && l.text.contains(text);
        return n;
    }

    static void clear()
    {
        const std::lock_guard<std::mutex> lock(s_mx);
        s_lines.clear();
    }

  private:
    struct SLine
    {
        QtMsgType type;
        QString category;
        QString text;
    };
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        const std::lock_guard<std::mutex> lock(s_mx);
        s_lines.push_back(SLine{type, QString::fromUtf8(context.category ? context.category : ""), text});
    }
    static inline std::mutex s_mx;
    static inline std::vector<SLine> s_lines;
    QtMessageHandler m_previous;
};
