#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

// A test program runs all its tests in one process when it is run by hand, so
// whatever one test leaves behind meets the next: a timer or queued call that
// fires into a test that has ended, an answer meant for another test's
// prompt, a seam left set. After every test the guard looks for such
// leftovers. Each one it finds fails the test that left it, with what it was,
// and is then taken away, so the next test starts clean either way.
//
// A check of its own is given by a layer that knows more (the widget tests'
// main looks for windows); it returns what it found and removed.
using LeftoverCheck = std::function<QStringList()>;

// Puts the guard into GoogleTest's listeners; call once, after
// InitGoogleTest, with the application object in place.
void InstallLeftoverGuard(const LeftoverCheck& extraCheck = {});

// What the guard checks after each test (the test's own settings file and
// resource folder aside): describes every leftover found and takes it away.
QStringList TakeLeftovers();

// An object that lives as long as the running test. A helper that queues a
// call or starts a timer for the test binds it to this scope: it cannot
// reach a later test, and one still pending when the test ends fails it.
QObject* TestScope();
