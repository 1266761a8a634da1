// Runs the converter on a thread of its own and reports what its channel says.
// Every signal reaches the receiver on the receiver's thread, in channel order.
#pragma once

#include "converter_process.h"

#include <QObject>
#include <QString>
#include <mutex>
#include <thread>

class Runner : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~Runner() override; // a run under way is stopped first

    // Starts a run; every failure is reported as a message line, followed by finished().
    void start(const RunRequest& request);
    // Ends a run under way: the converter is terminated (it removes its unfinished outputs)
    // and the reader thread joined.
    void stop();

signals:
    void message(const QString& line);
    void progress(int value);
    void finished();

private:
    static void reader_thread(Runner* runner, int channel_fd);
    void reap_child();

    std::thread reader;
    std::mutex child_mutex; // guards `child` between the reader's reaping and stop()'s kill
    pid_t child = -1;
};
