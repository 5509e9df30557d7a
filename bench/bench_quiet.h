#pragma once

#include <QtGlobal>

// Keeps the program's own lines (the store's debug lines, the link's notes
// of lost messages) off a benchmark's output while it lives.
struct SQuietDebug
{
    SQuietDebug() : m_old(qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}))
    {
    }
    ~SQuietDebug() { qInstallMessageHandler(m_old); }
    QtMessageHandler m_old;
};
