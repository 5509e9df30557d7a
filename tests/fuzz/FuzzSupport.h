#pragma once

// What the harnesses of file readers share: the input as a scratch file, and
// message boxes answered by nobody.

#include "ZERE/GeneralFunctions.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

// Writes the input to a file of the given name in a folder of this run; the
// path, or an empty text when it cannot be written.
inline QString FuzzInputFile(const char* name, const uint8_t* data, size_t size)
{
    static std::unique_ptr<QTemporaryDir> s_dir(new QTemporaryDir());
    const QString path = s_dir->filePath(QString::fromLatin1(name));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    out.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

// A refused input is reported in a message box; here nobody reads it.
inline void FuzzSilencePrompts()
{
    ZERE::SetPromptHandler([](QWidget*, const ZERE::SPrompt&) { return ZERE::SPromptAnswer(); });
}
