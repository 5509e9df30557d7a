#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs a command-line tool of the test environment (sox, soxi) and waits for
// it; false, with a test failure, when it cannot be started or fails. Its
// standard output goes to pOut when given. A missing tool fails the test
// instead of skipping it.
bool RunTestTool(const QString& program, const QStringList& args, QByteArray* pOut = nullptr);
