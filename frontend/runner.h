// Runs the converter on a thread of its own and reports what it writes: the records of its
// channel, and the lines of its standard output and error. They reach the receiver on the
// receiver's thread, in batches, each stream's lines in the order in which it carried them.
#pragma once

#include "converter_process.h"
#include "message_queue.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <thread>

class Runner : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~Runner() override; // a run under way is ended first, within two seconds

    // Starts a run; every failure is reported as a message line, followed by finished().
    void start(const RunRequest& request);
    // Ends a run under way without waiting for it: the converter is asked to stop (SIGTERM:
    // it removes its unfinished outputs) and killed if it has not ended within two seconds.
    void stop();

signals:
    // The lines that came since the last batch; `dropped` earlier ones were left out to keep
    // the list within its limits.
    void messages(const std::vector<MessageLine>& lines, std::size_t dropped);
    void progress(int value);
    void finished();

private:
    enum Stop { none, asked, closing };

    void reader_thread(ConverterProcess process);
    void report_end(const ChannelParser& channel, int status);
    void hand_over(bool news);
    void deliver();

    std::thread reader;
    std::atomic<int> stop_request{none};
    MessageQueue queue;
};
