// Runs the converter on a thread of its own and reports what it writes: the records of its
// channel, and the lines of its standard output and error. Every signal reaches the receiver
// on the receiver's thread, in the order in which each stream carried it.
#pragma once

#include "converter_process.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

class Runner : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~Runner() override; // a run under way is stopped first

    // Starts a run; every failure is reported as a message line, followed by finished().
    void start(const RunRequest& request);
    // Ends a run under way: the converter is asked to stop (SIGTERM: it removes its
    // unfinished outputs), killed if it has not ended within two seconds, and the reader
    // thread joined.
    void stop();

signals:
    void message(const QString& line);
    void progress(int value);
    void finished();

private:
    static void reader_thread(Runner* runner, ConverterProcess process);
    void reap_child();

    std::thread reader;
    std::mutex child_mutex; // guards `child` between the reader's reaping and stop()'s signals
    std::condition_variable child_reaped;
    pid_t child = -1;
};
