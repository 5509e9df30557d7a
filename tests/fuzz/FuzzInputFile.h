#pragma once

// Shared by the harnesses of file readers: the input goes to a scratch file
// that the reader opens as a user's file would be opened.

#include "ZERE/GeneralFunctions.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

// Writes the input to a file of the given name in a private folder that lives
// as long as the process; an empty path when it cannot be written.
inline QString WriteFuzzInput(const char* name, const uint8_t* data, size_t size)
{
    static std::unique_ptr<QTemporaryDir> s_dir(new QTemporaryDir());
    const QString path = s_dir->filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    if (size != 0 && out.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        return QString();
    return path;
}

// A refused file is reported in a message box; in a harness nobody reads it.
// Every harness is a program of its own, so the one that includes this header
// gets this start-up.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ZERE::SetPromptHandler([](QWidget*, const ZERE::SPrompt&) { return ZERE::SPromptAnswer(); });
    return 0;
}
