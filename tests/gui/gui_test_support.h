// Helpers shared by the front end's Qt tests.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs a real event loop for `ms`, so that the idle-time command refresh takes place
// (QTest::qWait never lets the loop block).
inline void run_event_loop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Answers the next modal dialog: `answer` gets it as soon as it is open.
inline void when_modal(std::function<void(QWidget*)> answer)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            answer(dialog);
        }
    });
    poll->start();
}

template <class T>
T* child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no child %s", name);
    return found;
}

// A fresh folder in the build tree for the test's converter scripts: /tmp may be mounted
// noexec.
struct ScriptDir : QTemporaryDir {
    ScriptDir() : QTemporaryDir(QStringLiteral(SCRIPT_DIR "/scripts-XXXXXX")) {}
};

inline bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A stand-in converter `detag` in `dir`: /bin/sh runs `body` with `here` set to that folder
// and `fd` to the channel's descriptor (the last argument).
inline bool write_converter_script(const QString& dir, const QByteArray& body)
{
    const QString script = dir + QStringLiteral("/detag");
    return write_file(script, "#!/bin/sh\n"
                              "here=${0%/*}\n"
                              "for fd; do :; done\n" + body) &&
           QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
