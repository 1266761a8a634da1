// Runs of the real converter from the main window, and a scripted converter where the
// converter has to do what the real one never does.
#include "gui_test_support.h"
#include "main_win.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The folder of the real converter. run_converter starts "detag" from it, Window hands it to the
// main window by default, and converter_lookup puts it in place of the word "real" in PATH.
const QString converter_dir = QStringLiteral(DETAG2_DIR);
// The line expected last when the channel closes without its end marker. The window adds it and
// the converter does not write it, so it must be taken off before a list is compared with
// run_converter's result.
const QString no_result = QStringLiteral("DETAG Error: Command line ended without a result");
// Matches the last line of a successful run, such as "5120 bytes in 1 seconds". Both ends are
// anchored, so an error that merely mentions bytes does not pass.
const QRegularExpression summary(QStringLiteral("^\\d+ bytes in \\d+ seconds$"));

// QFile::copy does not overwrite: the result is false when `to` already exists or its folder is
// missing, so copy into a fresh folder.
bool copy_example(const QString& name, const QString& to)
{
    return QFile::copy(QStringLiteral(EXAMPLES_DIR "/") + name, to);
}

// Every child of this process has been reaped.
bool no_children()
{
    // With WNOHANG the call returns 0 while a child still runs and a process id when one has ended
    // unreaped; only -1 with ECHILD means there is none. Finding an ended child also reaps it, so
    // a second call after a failure could succeed.
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

QStringList lines_of(const QByteArray& bytes)
{
    // Splitting yields at least one piece, so last() is valid even for empty input. "a\nb\n"
    // splits into "a", "b" and "", and the empty piece is dropped; "" gives an empty list. Blank
    // lines inside the text are kept.
    QStringList lines = QString::fromLocal8Bit(bytes).split(QLatin1Char('\n'));
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// What the converter itself writes for these arguments: the texts of its channel (progress
// left out), and the lines of its standard output and error.
struct ConverterOutput {
    bool ended = false; // the channel's end marker came
    QStringList channel;
    QStringList output;
    QStringList errors;
};

// Runs the real converter without the window, as the reference the window's list is compared with.
// It writes the same output files beside the source as the window's run does, so a test that
// checks those files does so before calling this on the same source.
ConverterOutput run_converter(const QStringList& args)
{
    QTemporaryDir dir;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OUTPUT_FILE"), dir.filePath(QStringLiteral("output")));
    process.setProcessEnvironment(environment);
    // The shell receives the converter's path as $0 and its arguments as $@, and adds "g 3" to
    // name the channel. Redirections apply from left to right: descriptor 3 first takes over the
    // pipe that QProcess reads, then standard output goes to a file. In the other order the
    // channel would land in the file too. With exec the converter replaces the shell, so waiting
    // for the process waits for the converter itself.
    const QString channel_on_stdout = QStringLiteral("exec \"$0\" \"$@\" g 3 3>&1 >\"$OUTPUT_FILE\"");
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{"-c", channel_on_stdout, converter_dir + QStringLiteral("/detag")} + args);
    process.waitForFinished(60000);
    ConverterOutput result;
    // Records end in CR, so "Reading: a\r50\rdone\r\x01" splits into "Reading: a", "50", "done"
    // and the end marker.
    QList<QByteArray> records = process.readAllStandardOutput().split('\r');
    // The last piece is removed whatever it holds: the end marker after a complete run, otherwise
    // an empty or unfinished record, which is no message. This has to happen before the loop, or
    // the marker would be listed as text.
    result.ended = !records.isEmpty() && records.takeLast() == "\x01";
    // A record of one to three digits is progress and is left out; "12 bytes in 0 seconds" stays.
    // The window's own test for progress is wider, as gauge_is_clamped shows with "-5" and "ab".
    static const QRegularExpression digits(QStringLiteral("^\\d{1,3}$"));
    for (const QByteArray& record : records) {
        if (!digits.match(QString::fromLocal8Bit(record)).hasMatch()) result.channel << QString::fromLocal8Bit(record);
    }
    result.output = lines_of(read_file(dir.filePath(QStringLiteral("output"))));
    result.errors = lines_of(process.readAllStandardError());
    return result;
}

// The summary's seconds may differ between two runs.
QStringList without_seconds(QStringList lines)
{
    static const QRegularExpression seconds(QStringLiteral("^(\\d+ bytes in )\\d+( seconds)$"));
    // Turns "5120 bytes in 1 seconds" into "5120 bytes in N seconds". The byte count stays, so a
    // difference there is still found. The list was passed by value, so the caller's copy keeps
    // its seconds.
    for (QString& line : lines) line.replace(seconds, QStringLiteral("\\1N\\2"));
    return lines;
}

// Empty when `lines` is made of the lines of `streams` and nothing else, each stream's lines
// in their order; the streams may interleave in any way.
QString mismatch(QStringList lines, const QList<QStringList>& streams)
{
    // Two checks together give the answer: a search for each stream's lines in order, then a
    // comparison of all lines regardless of order. For the streams {a, b} and {c}, the lines a, c,
    // b pass and b, a, c fail the search.
    lines = without_seconds(lines);
    QStringList all;
    for (const QStringList& stream : streams) {
        const QStringList expected = without_seconds(stream);
        qsizetype at = 0;
        for (const QString& line : expected) {
            // The search goes on after the previous hit, so a line that a stream writes twice must
            // be shown twice. Lines of other streams in between are skipped.
            at = lines.indexOf(line, at);
            if (at < 0) return QStringLiteral("not shown, or out of order: ") + line;
            ++at;
        }
        all += expected;
    }
    // Order within each stream is settled by now, so sorting loses nothing. This step finds what
    // the search cannot: a line too many, or one shown line that served two streams. For {a} and
    // {a}, a single shown "a" passes the search but not this comparison.
    std::sort(lines.begin(), lines.end());
    std::sort(all.begin(), all.end());
    return lines == all ? QString() : QStringLiteral("shown: ") + lines.join('|') + QStringLiteral(" expected: ") + all.join('|');
}

// Compares with the three streams of a reference run. The `ended` flag takes no part, so a test
// that depends on the end marker has to check it separately.
QString mismatch(const QStringList& lines, const ConverterOutput& expected)
{
    return mismatch(lines, {expected.channel, expected.output, expected.errors});
}

// Sets PATH and the current folder for the lifetime of the object.
struct StartPlace {
    // Member initialisers run before the constructor's body, so both members hold the values from
    // before the change. The destructor puts them back even when a failed check returns early from
    // the test.
    QByteArray old_path = qgetenv("PATH");
    QString old_folder = QDir::currentPath();

    StartPlace(const QByteArray& path, const QString& folder)
    {
        qputenv("PATH", path);
        QDir::setCurrent(folder);
    }
    ~StartPlace()
    {
        qputenv("PATH", old_path);
        QDir::setCurrent(old_folder);
    }
};

// Owns a main window and drives it by the calls behind its commands. Tests that measure closing
// hold the whole object in a unique_ptr and reset it, which destroys the MainWin at a chosen
// moment.
struct Window {
    std::unique_ptr<MainWin> win = std::make_unique<MainWin>();

    explicit Window(const QString& converter = converter_dir)
    {
        win->converter_dir = converter;
        // The Arguments field follows the radio buttons through the event loop, so its first text,
        // " I", may arrive after construction. Waiting here keeps that late update from replacing
        // arguments a test types next. A timeout only warns, as a constructor cannot report a
        // failure to the test.
        if (!QTest::qWaitFor([this] { return arguments()->text() == QStringLiteral(" I"); }))
            qWarning("the Arguments field did not follow the radio buttons");
    }
    QLineEdit* arguments() const { return child<QLineEdit>(win.get(), "options_edit"); }
    QProgressBar* gauge() const { return child<QProgressBar>(win.get(), "progress_gauge"); }
    QStringList lines() const
    {
        // Copies the texts out of the list widget, so the result stays valid after a later run
        // empties the list or the window is gone.
        QStringList result;
        auto* list = child<QListWidget>(win.get(), "message_list");
        for (int i = 0; i < list->count(); ++i) result << list->item(i)->text();
        return result;
    }
    void choose(const QString& path)
    {
        // The dialog is replaced by one that answers at once with `path`, so no modal window
        // blocks the test. It must be in place before CmSelect is called. The path is captured by
        // value because the function object stays in the window after this method returns. The
        // file need not exist.
        win->open_dialog = [path](QWidget*) { return OpenAnswer{true, path, 0}; };
        win->CmSelect();
    }
    // Selects the two radio buttons and waits for the Arguments field to follow.
    void select(const char* file_type, const char* operation)
    {
        // The ipf button with the code button gives " i", and the undetag button gives " u".
        // Arguments typed by a test must come after this call, since the update would overwrite
        // them.
        child<QRadioButton>(win.get(), file_type)->setChecked(true);
        child<QRadioButton>(win.get(), operation)->setChecked(true);
        QTest::qWait(20);
    }
    bool run()
    {
        // Starting is separate from waiting: the run goes on in the event loop, which qWaitFor
        // keeps turning. select_enabled going back to 1 marks the end, also when the converter
        // could not be started. The result is false if that takes over 30 seconds, and says
        // nothing about whether the converter succeeded.
        win->CmDetag();
        return QTest::qWaitFor([this] { return win->select_enabled == 1; }, 30000);
    }
};

} // namespace

// Qt Test calls these private slots as tests. A slot whose name ends in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once for each row.
class TestRunner : public QObject {
    Q_OBJECT

private slots:
    void successful_run_in_each_mode_data();
    void successful_run_in_each_mode();
    void two_runs_in_a_row();
    void missing_converter();
    void no_descriptor_left_for_the_pipe();
    void converter_error_is_the_last_line();
    void converter_ending_without_a_result_data();
    void converter_ending_without_a_result();
    void source_path_with_spaces();
    void record_longer_than_259_bytes();
    void closing_during_a_run_on_a_large_document();
    void command_line_words();
    void second_detag_during_a_run_is_ignored();
    void gauge_is_clamped_data();
    void gauge_is_clamped();
    void standard_output_and_error_are_shown();
    void refused_rebuild_shows_its_marker_count();
    void pair_proven_wrong_shows_the_error_and_its_notes();
    void file_type_from_the_name_reaches_the_converter();
    void converter_lookup_data();
    void converter_lookup();
    void program_named_from_the_current_folder_is_never_started();
    void child_inherits_only_its_streams();
    void converter_ignoring_sigterm_is_killed_data();
    void converter_ignoring_sigterm_is_killed();
    void flood_leaves_the_window_responsive_data();
    void flood_leaves_the_window_responsive();
    void run_ends_at_the_final_record_data();
    void run_ends_at_the_final_record();
    void exit_status_is_shown_data();
    void exit_status_is_shown();
};

void TestRunner::successful_run_in_each_mode_data()
{
    QTest::addColumn<QString>("example");
    QTest::addColumn<QString>("file_type");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("arguments"); // typed over the radio buttons' text when given
    QTest::addColumn<QStringList>("outputs");
    // An empty `arguments` column keeps the text that the radio buttons give. The names of the
    // outputs depend on the source's suffix: guide.ipf becomes guide.txt, while page.html becomes
    // page.htxt.
    QTest::newRow("ipf, plain text") << "guide.ipf" << "ipf_button" << "plain_button" << "" << QStringList{"guide.txt"};
    QTest::newRow("ipf, detag code") << "guide.ipf" << "ipf_button" << "code_button" << ""
                                     << QStringList{"guide.ttt", "guide.ccc"};
    QTest::newRow("html, plain text") << "page.html" << "html_button" << "plain_button" << ""
                                      << QStringList{"page.htxt"};
    QTest::newRow("html, detag code") << "page.html" << "html_button" << "code_button" << ""
                                      << QStringList{"page.httt", "page.hccc"};
    // The custom type needs its code-on and code-off marks as arguments, so this row types them:
    // "c" for the operation, then "<" and ">".
    QTest::newRow("custom, detag code") << "page.html" << "custom_button" << "code_button" << " c < >"
                                        << QStringList{"page.httt", "page.hccc"};
    QTest::newRow("undetag") << "guide.ipf" << "ipf_button" << "undetag_button" << "" << QStringList{"guide.dtg"};
}

void TestRunner::successful_run_in_each_mode()
{
    QFETCH(QString, example);
    QFETCH(QString, file_type);
    QFETCH(QString, operation);
    QFETCH(QString, arguments);
    QFETCH(QStringList, outputs);
    QTemporaryDir dir;
    const QString source = dir.filePath(example);
    QVERIFY(copy_example(example, source));
    const bool undetag = operation == QStringLiteral("undetag_button");
    // A rebuild reads guide.ttt and guide.ccc, so a separation with "i" has to leave them beside
    // the source first.
    if (undetag) QCOMPARE(run_converter({source, "i"}).channel.size(), 5); // the pair to rebuild from

    Window w;
    w.choose(source);
    w.select(qPrintable(file_type), qPrintable(operation));
    if (!arguments.isEmpty()) w.arguments()->setText(arguments);
    // Read back from the field, so the reference run below gets the options the window really
    // used, whether typed or set by the buttons.
    const QString options = w.arguments()->text();
    QSignalSpy progress(w.gauge(), &QProgressBar::valueChanged);
    QVERIFY(w.run());

    for (const QString& output : outputs) QVERIFY2(QFile::exists(dir.filePath(output)), qPrintable(output));
    // Separating and rebuilding must give back the source byte for byte.
    if (undetag) QCOMPARE(read_file(dir.filePath("guide.dtg")), read_file(source));
    QCOMPARE(w.gauge()->value(), 100);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(w.win->select_enabled, 1);
    QCOMPARE(w.win->run_enabled, 1);
    // Checked before the reference run, so that only the window's own child can be meant.
    QVERIFY(no_children());

    // The leading space in the options gives an empty part, which is dropped: " c < >" becomes
    // "c", "<", ">". This run writes to the same folder, so the window's output files have to be
    // checked before it.
    const ConverterOutput expected = run_converter(QStringList{source} + options.split(' ', Qt::SkipEmptyParts));
    QVERIFY2(summary.match(expected.channel.last()).hasMatch(), qPrintable(expected.channel.last()));
    QVERIFY(expected.channel.size() >= 3); // what it read and what it created
    const QString differs = mismatch(w.lines(), expected);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TestRunner::two_runs_in_a_row()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("guide.ipf");
    QVERIFY(copy_example("guide.ipf", source));
    Window w;
    w.choose(source);
    QVERIFY(w.run());
    const QStringList first = w.lines();
    QCOMPARE(w.gauge()->value(), 100);

    // The gauge still stands at 100 from the first run. valueChanged is emitted only on a change,
    // so the first signal of this run must be the step back to 0, and a gauge that was not reset
    // would show here.
    QSignalSpy progress(w.gauge(), &QProgressBar::valueChanged);
    QVERIFY(w.run());
    QCOMPARE(w.lines().size(), first.size()); // emptied first, not appended to
    QCOMPARE(w.lines().first(), first.first());
    QVERIFY(summary.match(w.lines().last()).hasMatch());
    QVERIFY(progress.size() >= 2);
    QCOMPARE(progress.first().at(0).toInt(), 0); // restarted at 0
    QCOMPARE(progress.last().at(0).toInt(), 100);
    QCOMPARE(w.win->select_enabled, 1);
    QCOMPARE(w.win->run_enabled, 1);
}

void TestRunner::missing_converter()
{
    QTemporaryDir empty;
    // One empty folder serves as PATH, as current folder and as the converter's folder, so no
    // lookup can find a converter.
    StartPlace nowhere(QFile::encodeName(empty.path()), empty.path());
    Window w(empty.path());
    w.choose(QStringLiteral(EXAMPLES_DIR "/guide.ipf"));
    // A failed start must enable the commands again as the end of a run does, or this wait would
    // time out.
    QVERIFY(w.run());
    QCOMPARE(w.lines(), QStringList{"DETAG Error: Could not spawn command line."});
    QCOMPARE(w.win->select_enabled, 1);
    QCOMPARE(w.win->run_enabled, 1);
}

void TestRunner::no_descriptor_left_for_the_pipe()
{
    // The window is built and the source chosen while descriptors are still free, so that only the
    // start of the run meets the shortage.
    Window w;
    w.choose(QStringLiteral(EXAMPLES_DIR "/guide.ipf"));
    rlimit old_limit;
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &old_limit) == 0);
    rlimit low = old_limit;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges, and 256 keeps the loop below short.
    low.rlim_cur = 256;
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
    std::vector<int> taken;
    // Opens /dev/null until the call fails, which leaves no descriptor free when CmDetag asks for
    // a pipe.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    w.win->CmDetag();
    // Descriptors and limit are given back before the result is checked. A failing check returns
    // from the test at once and would leave the shortage to the tests that follow.
    for (int fd : taken) ::close(fd);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &old_limit) == 0);
    QVERIFY(QTest::qWaitFor([&] { return w.win->select_enabled == 1; }, 30000));
    QCOMPARE(w.lines(), QStringList{"DETAG Error: Unable to open pipe to command line"});
    QCOMPARE(w.win->run_enabled, 1);
}

void TestRunner::converter_error_is_the_last_line()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("missing.ipf");
    Window w;
    w.choose(source);
    QVERIFY(w.run());
    // "I" is what the window passes by itself here, as no radio button or argument was touched.
    // The source does not exist in either run.
    const ConverterOutput expected = run_converter({source, "I"});
    QVERIFY(expected.channel.last().startsWith(QStringLiteral("DETAG Error: ")));
    const QString differs = mismatch(w.lines(), expected);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    QCOMPARE(w.win->select_enabled, 1);
    QCOMPARE(w.win->run_enabled, 1);
}

void TestRunner::converter_ending_without_a_result_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("arguments");
    // Both rows make the converter print its usage screen on standard output and end without the
    // end marker: one by its number of words, the other by a source path of two characters.
    QTest::newRow("too many words") << EXAMPLES_DIR "/guide.ipf" << " c < > x y";
    QTest::newRow("source path too short") << "ab" << " I";
}

void TestRunner::converter_ending_without_a_result()
{
    QFETCH(QString, source);
    QFETCH(QString, arguments);
    Window w;
    w.choose(source);
    w.arguments()->setText(arguments);
    QVERIFY(w.run());
    // The usage screen, and the end without a result after everything the converter wrote.
    const ConverterOutput expected = run_converter(QStringList{source} + arguments.split(' ', Qt::SkipEmptyParts));
    QVERIFY(expected.output.contains(QStringLiteral("usage: DETAG [source] [options] [code on] [code off]")));
    QStringList lines = w.lines();
    // takeLast checks the window's own line and removes it, so that what remains is comparable
    // with the converter's streams.
    QCOMPARE(lines.takeLast(), no_result);
    QVERIFY(!expected.ended);
    const QString differs = mismatch(lines, expected);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    QCOMPARE(w.win->select_enabled, 1);
    QCOMPARE(w.win->run_enabled, 1);
    QVERIFY(no_children());
}

void TestRunner::source_path_with_spaces()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("my documents"));
    // Both the folder and the file have a space in their names. The path must reach the converter
    // as one argument; split at a space it would name another file, and the first line would
    // differ.
    const QString source = dir.filePath("my documents/the guide.ipf");
    QVERIFY(copy_example("guide.ipf", source));
    Window w;
    w.choose(source);
    QVERIFY(w.run());
    QCOMPARE(w.lines().first(), QStringLiteral("Reading: ") + source);
    QVERIFY(summary.match(w.lines().last()).hasMatch());
    QVERIFY(QFile::exists(dir.filePath("my documents/the guide.txt")));
}

void TestRunner::record_longer_than_259_bytes()
{
    QTemporaryDir dir;
    QString folder = dir.path();
    // Adds four folder names of 80 characters, each with a slash: 4 * 81 = 324 characters, past
    // 259 wherever the temporary folder lies. No single name exceeds the 255 bytes that common
    // file systems allow.
    for (int i = 0; i < 4; ++i) folder += QLatin1Char('/') + QString(80, QLatin1Char(char('a' + i)));
    QVERIFY(QDir().mkpath(folder));
    const QString source = folder + QStringLiteral("/guide.ipf");
    QVERIFY(copy_example("guide.ipf", source));
    Window w;
    w.choose(source);
    QVERIFY(w.run());
    const QString reading = QStringLiteral("Reading: ") + source;
    QVERIFY(reading.size() > 259);
    QCOMPARE(w.lines().first(), reading);
    QVERIFY(summary.match(w.lines().last()).hasMatch());
}

// The converter is stopped, its unfinished outputs removed, the old ones kept, the child
// reaped, and nothing waits for the document's end.
void TestRunner::closing_during_a_run_on_a_large_document()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("big.ipf");
    // The block grows to just over 1 MiB and is written 120 times, so the source is about 120 MiB.
    // The run must still be under way when the first progress arrives.
    QByteArray block;
    while (block.size() < (1 << 20)) block += ":p.Some text with :hp2.highlighted:ehp2. words.\n";
    QFile big(source);
    QVERIFY(big.open(QIODevice::WriteOnly));
    for (int i = 0; i < 120; ++i) QVERIFY(big.write(block) == block.size());
    big.close();
    // Outputs of an earlier run. They have to survive a stopped run unchanged, so the converter
    // may not write over them before it has finished.
    QVERIFY(write_file(dir.filePath("big.ttt"), "old text"));
    QVERIFY(write_file(dir.filePath("big.ccc"), "old code"));

    auto w = std::make_unique<Window>();
    w->choose(source);
    w->select("ipf_button", "code_button");
    QCOMPARE(w->arguments()->text(), QStringLiteral(" i"));
    // Attached before the start so that no progress is missed. The loop after the start looks at
    // the gauge first and waits for a signal only while it is still at 0.
    QSignalSpy progress(w->gauge(), &QProgressBar::valueChanged);
    w->win->CmDetag();
    while (w->gauge()->value() < 1) QVERIFY(progress.wait(30000)); // closes at once, scan under way
    QVERIFY2(w->gauge()->value() < 100, "the run ended before the window closed");

    QElapsedTimer closing;
    closing.start();
    // Destroying the window stops the run before it returns, so the child and the files can be
    // checked right after.
    w.reset();
    QVERIFY2(closing.elapsed() < 5000, "closing waited for the run");
    QVERIFY(no_children());
    QCOMPARE(read_file(dir.filePath("big.ttt")), QByteArray("old text"));
    QCOMPARE(read_file(dir.filePath("big.ccc")), QByteArray("old code"));
    // Hidden files are listed too, so an unfinished output under a hidden name would show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"big.ccc", "big.ipf", "big.ttt"}));
}

namespace {

// A stand-in converter: notes its arguments, checks that the last one names a pipe, and
// sends the bytes of the file `records` on it, after `delay` seconds.
bool make_scripted_converter(const QString& dir, const QByteArray& records, int delay = 0)
{
    // Leaves its traces in the script's own folder: `args` holds one argument per line and perhaps
    // a last line "pipe", and `runs` gains one line per start. The records are sent from a file,
    // so bytes such as CR and 0x01 need no quoting in the shell.
    return write_converter_script(dir, "printf '%s\\n' \"$@\" > \"$here/args\"\n"
                                       "[ -p /dev/fd/$fd ] && echo pipe >> \"$here/args\"\n"
                                       "echo started >> \"$here/runs\"\n"
                                       "sleep " + QByteArray::number(delay) + "\n"
                                       "cat \"$here/records\" > /dev/fd/$fd\n") &&
           write_file(dir + QStringLiteral("/records"), records);
}

} // namespace

void TestRunner::command_line_words()
{
    ScriptDir dir;
    QVERIFY(make_scripted_converter(dir.path(), "Started it\r\x01"));
    Window w(dir.path());
    const QString source = dir.filePath("a folder/my guide.ipf");
    w.choose(source);
    // Two spaces, a tab and a trailing space: the words must come out as "c", "<" and ">", with no
    // empty argument between or after them.
    w.arguments()->setText(QStringLiteral(" c  <\t> "));
    QVERIFY(w.run());
    QCOMPARE(w.lines(), QStringList{"Started it"});
    QStringList args = QString::fromLocal8Bit(read_file(dir.filePath("args"))).split('\n', Qt::SkipEmptyParts);
    // The source, three typed words, "g", the channel's number, and the script's own line "pipe"
    // make seven.
    QCOMPARE(args.size(), 7);
    QCOMPARE(args.mid(0, 5), (QStringList{source, "c", "<", ">", "g"}));
    bool number = false;
    // The channel must have a descriptor of its own, above 0, 1 and 2. toInt is evaluated first
    // and sets `number`, so text that is no number fails as well.
    QVERIFY(args.at(5).toInt(&number) > 2 && number);
    QCOMPARE(args.at(6), QStringLiteral("pipe"));
    QVERIFY(no_children());
}

void TestRunner::second_detag_during_a_run_is_ignored()
{
    ScriptDir dir;
    // The converter stays for a second, so that the second command surely falls within the first
    // run.
    QVERIFY(make_scripted_converter(dir.path(), "Finished it\r\x01", 1));
    Window w(dir.path());
    w.choose(dir.filePath("doc.ipf"));
    w.win->CmDetag();
    QElapsedTimer second;
    second.start();
    w.win->CmDetag(); // a double click, before the command is shown disabled
    QVERIFY2(second.elapsed() < 500, "the second click waited for the run");
    QVERIFY(QTest::qWaitFor([&] { return w.win->select_enabled == 1; }, 30000));
    QCOMPARE(w.lines(), QStringList{"Finished it"});
    // The script adds a line at each start, so a second converter would leave "started" twice.
    QCOMPARE(read_file(dir.filePath("runs")), QByteArray("started\n"));
}

void TestRunner::gauge_is_clamped_data()
{
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<int>("gauge");
    // Each row sends 50 first. Without it, a gauge that ends at 0 could not be told from one that
    // never moved.
    QTest::newRow("in range") << QByteArray("50\r42\rAll done\r\x01") << 42;
    QTest::newRow("below 0") << QByteArray("50\r-5\rAll done\r\x01") << 0;
    QTest::newRow("above 100") << QByteArray("50\r250\rAll done\r\x01") << 100;
    // "ab" is taken as progress of value 0 and is not listed, while the longer "All done" is a
    // message.
    QTest::newRow("short text") << QByteArray("50\rab\rAll done\r\x01") << 0;
}

void TestRunner::gauge_is_clamped()
{
    QFETCH(QByteArray, records);
    QFETCH(int, gauge);
    ScriptDir dir;
    QVERIFY(make_scripted_converter(dir.path(), records));
    Window w(dir.path());
    w.choose(dir.filePath("doc.ipf"));
    QVERIFY(w.run());
    QCOMPARE(w.lines(), QStringList{"All done"});
    QCOMPARE(w.gauge()->value(), gauge);
    QCOMPARE(w.gauge()->text(), QStringLiteral("%1%").arg(gauge));
}

// Every line of the three streams is shown, whichever comes first, and each stream is read to
// its end: a stream that fills its pipe while the channel waits, and a line written after
// the channel's end marker.
void TestRunner::standard_output_and_error_are_shown()
{
    ScriptDir dir;
    // The loop writes 100 lines of 1001 bytes, about 100 KB, which is more than the 64 KiB a Linux
    // pipe holds by default. The script blocks there until the window reads standard output, and
    // only then reaches the channel. The pause lets the end marker arrive before the last text,
    // which has no newline and must be shown all the same.
    QVERIFY(write_converter_script(dir.path(), "echo 'Written to standard output'\n"
                                               "echo 'DETAG Note: written to standard error' >&2\n"
                                               "for i in $(seq 100); do printf '%01000d\\n' $i; done\n"
                                               "printf 'Channel line\\r\\001' > /dev/fd/$fd\n"
                                               "sleep 0.2\n"
                                               "printf 'Written after the end marker'\n"));
    Window w(dir.path());
    w.choose(dir.filePath("doc.ipf"));
    QVERIFY(w.run());
    QStringList output{"Written to standard output"};
    // Pads with zeros to 1000 characters, as the script's printf does.
    for (int i = 1; i <= 100; ++i) output << QStringLiteral("%1").arg(i, 1000, 10, QLatin1Char('0'));
    output << "Written after the end marker";
    const QString differs =
        mismatch(w.lines(), ConverterOutput{true, {"Channel line"}, output, {"DETAG Note: written to standard error"}});
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    QVERIFY(no_children());
}

// A pair that does not fit is refused with the converter's error on the channel and the
// count of markers it found on its standard output.
void TestRunner::refused_rebuild_shows_its_marker_count()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("guide.ipf");
    QVERIFY(copy_example("guide.ipf", source));
    QVERIFY(run_converter({source, "i"}).ended);
    QByteArray text = read_file(dir.filePath("guide.ttt"));
    QVERIFY(text.count('\x01') > 2);
    // Removes the first marker byte only, so the text has one marker fewer than its code file
    // expects.
    text.remove(text.indexOf('\x01'), 1); // a marker deleted while editing
    QVERIFY(write_file(dir.filePath("guide.ttt"), text));

    Window w;
    w.choose(source);
    w.select("ipf_button", "undetag_button");
    QCOMPARE(w.arguments()->text(), QStringLiteral(" u"));
    QVERIFY(w.run());
    const ConverterOutput expected = run_converter({source, "u"});
    QCOMPARE(expected.channel.last(), QStringLiteral("DETAG Error: UnDETAG data files do not match"));
    // `text` is the edited copy, so the number expected is the one after the deletion.
    QCOMPARE(expected.output, QStringList{QString::number(text.count('\x01'))});
    const QString differs = mismatch(w.lines(), expected);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    // Neither the window's run nor the reference run may leave a rebuilt document behind.
    QVERIFY(!QFile::exists(dir.filePath("guide.dtg")));
}

// A marker deleted from the text of a CR LF page whose tags hold line ends still pairs, into
// pieces that begin as no separation makes them: the run ends with the converter's error and
// every note it wrote, and no document.
void TestRunner::pair_proven_wrong_shows_the_error_and_its_notes()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("win.html");
    QVERIFY(write_file(source, "<HTML\r\n><BODY\r\n><H1\r\n>Users and Groups</H1\r\n><P\r\n>Many users have a "
                               "group.\r\n</P\r\n><P\r\n><B\r\n>root</B\r\n>\tRoot is\r\nfirst.</P\r\n></BODY\r\n>"
                               "</HTML\r\n>\r"));
    QVERIFY(run_converter({source, "h"}).ended);
    QByteArray text = read_file(dir.filePath("win.httt"));
    // Finds the first marker after the words "Many users have", so the one deleted lies inside the
    // document rather than at its start.
    const qsizetype marker = text.indexOf('\x01', text.indexOf("Many users have"));
    QVERIFY(marker > 0);
    text.remove(marker, 1);
    QVERIFY(write_file(dir.filePath("win.httt"), text));

    Window w;
    w.choose(source);
    w.select("html_button", "undetag_button");
    QVERIFY(w.run());
    const ConverterOutput expected = run_converter({source, "u"});
    QCOMPARE(expected.channel.last(), QStringLiteral("DETAG Error: UnDETAG data files do not match"));
    // The errors are checked in the reference run first. Otherwise the comparison below would also
    // pass if both runs wrote no notes.
    QVERIFY(expected.errors.size() >= 3);
    QVERIFY(expected.errors.join('\n').contains("likely cause: a marker deleted from or added to"));
    const QString differs = mismatch(w.lines(), expected);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    QVERIFY(!QFile::exists(dir.filePath("win.hdtg")));
}

// Chosen with the window left at ipf, an HTML page is separated as HTML.
void TestRunner::file_type_from_the_name_reaches_the_converter()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("Page.HTML");
    QVERIFY(copy_example("page.html", source));
    Window w;
    w.choose(source);
    // Choosing the file switches the type, and the field follows through the event loop, so the
    // check is repeated until it holds or times out.
    QTRY_COMPARE(w.arguments()->text(), QStringLiteral(" H"));
    QVERIFY(w.run());
    QVERIFY(summary.match(w.lines().last()).hasMatch());
    // The output keeps the case of the suffix's first letter: Page.HTML gives Page.Htxt, where
    // page.html gives page.htxt.
    const QByteArray plain_text = read_file(dir.filePath("Page.Htxt"));
    QVERIFY(!QFile::exists(dir.filePath("Page.txt"))); // what a run as IPF writes

    // The reference has a folder of its own, so its output cannot be mistaken for the window's.
    // Here the type is given outright by "H".
    QTemporaryDir reference;
    const QString copy = reference.filePath("page.html");
    QVERIFY(copy_example("page.html", copy));
    QVERIFY(run_converter({copy, "H"}).ended);
    QCOMPARE(plain_text, read_file(reference.filePath("page.htxt")));
}

// The converter is the one beside the front end, else the first on PATH; never one in the
// folder the front end runs in, whatever PATH says.
void TestRunner::converter_lookup_data()
{
    QTest::addColumn<bool>("beside");  // a stand-in converter stands beside the front end
    QTest::addColumn<QString>("path"); // "real" names the real converter's folder
    QTest::addColumn<QString>("ran");  // "stand-in", "real" or "none"
    QTest::newRow("beside first") << true << "real" << "stand-in";
    QTest::newRow("then PATH") << false << "/nonexistent:real" << "real";
    // The entries ".", "bin" and the empty one between two colons, which POSIX takes as the
    // current folder, all lead into the documents folder. They must be passed over until the
    // absolute one is reached.
    QTest::newRow("a current folder on PATH") << false << ".:bin::real" << "real";
    QTest::newRow("nowhere") << false << "/nonexistent" << "none";
}

void TestRunner::converter_lookup()
{
    QFETCH(bool, beside);
    QFETCH(QString, path);
    QFETCH(QString, ran);
    ScriptDir front_end, documents;
    if (beside) QVERIFY(write_converter_script(front_end.path(), "printf 'Stand-in ran\\r\\001' > /dev/fd/$fd\n"));
    // A folder of documents that plants converters of its own.
    const QByteArray planted = "touch \"$here/planted-ran\"\n";
    // Each planted script leaves its trace in its own folder, so the two checks after the run tell
    // which one was started.
    QVERIFY(write_converter_script(documents.path(), planted));
    QVERIFY(QDir(documents.path()).mkdir("bin"));
    QVERIFY(write_converter_script(documents.filePath("bin"), planted));
    const QString source = documents.filePath("guide.ipf");
    QVERIFY(copy_example("guide.ipf", source));

    QStringList lines;
    {
        // PATH and the current folder are changed for this block only, and restored before the
        // results are judged. The window is built inside it, so it starts in the folder of
        // documents as a user's would.
        StartPlace start(QFile::encodeName(path.replace(QStringLiteral("real"), converter_dir)), documents.path());
        Window w(front_end.path());
        w.choose(source);
        QVERIFY(w.run());
        lines = w.lines();
    }
    QVERIFY(!QFile::exists(documents.filePath("planted-ran")));
    QVERIFY(!QFile::exists(documents.filePath("bin/planted-ran")));
    if (ran == QStringLiteral("stand-in"))
        QCOMPARE(lines.join("|"), QStringLiteral("Stand-in ran"));
    else if (ran == QStringLiteral("real"))
        QVERIFY2(summary.match(lines.last()).hasMatch(), qPrintable(lines.join('|')));
    else
        QCOMPARE(lines, QStringList{"DETAG Error: Could not spawn command line."});
}

// Calls start_converter directly, past the window's lookup: it must itself refuse a program that
// has no absolute path, whether as a bare name or with "./".
void TestRunner::program_named_from_the_current_folder_is_never_started()
{
    ScriptDir documents;
    QVERIFY(write_converter_script(documents.path(), "touch \"$here/planted-ran\"\n"));
    // PATH keeps its value; only the current folder changes, to the one with the planted script.
    StartPlace start(qgetenv("PATH"), documents.path());
    for (const char* program : {"detag", "./detag"}) {
        ConverterProcess process;
        QCOMPARE(start_converter({program, "guide.ipf", " I"}, process), StartError::spawn);
        QCOMPARE(process.pid, -1);
    }
    // A script started by mistake would need a moment to leave its trace, so the check waits
    // before looking.
    QTest::qWait(200);
    QVERIFY(!QFile::exists(documents.filePath("planted-ran")));
    QVERIFY(no_children());
}

// Descriptors the front end inherited without close-on-exec do not reach the converter; its
// standard output and error and the channel are pipes.
void TestRunner::child_inherits_only_its_streams()
{
    ScriptDir dir;
    // The script reads the numbers to test from the file `inherited`, written below once they are
    // known, and reports each one that is open in the converter. A correct run therefore lists no
    // such line.
    QVERIFY(write_converter_script(dir.path(), "for n in $(cat \"$here/inherited\"); do\n"
                                               "  [ -e /dev/fd/$n ] && printf 'Descriptor %s is open\\r' $n > /dev/fd/$fd\n"
                                               "done\n"
                                               "[ -p /dev/fd/1 ] && [ -p /dev/fd/2 ] && [ -p /dev/fd/$fd ] &&\n"
                                               "  printf 'All three are pipes\\r' > /dev/fd/$fd\n"
                                               "printf 'Finished\\r\\001' > /dev/fd/$fd\n"));
    const int null_fd = ::open("/dev/null", O_RDONLY); // as a parent that leaks descriptors gives them
    QVERIFY(null_fd >= 0);
    // F_DUPFD returns the lowest free number from 250 up and leaves close-on-exec off. The high
    // number catches a start that closes only the first few descriptors.
    const int high_fd = ::fcntl(null_fd, F_DUPFD, 250);
    QVERIFY(high_fd >= 250);
    QVERIFY(write_file(dir.filePath("inherited"), QByteArray::number(null_fd) + " " + QByteArray::number(high_fd)));
    Window w(dir.path());
    w.choose(dir.filePath("doc.ipf"));
    // The result is kept and checked only after both descriptors are closed, as a failing check
    // would return and leave them open for later tests.
    const bool ran = w.run();
    ::close(null_fd);
    ::close(high_fd);
    QVERIFY(ran);
    QCOMPARE(w.lines(), (QStringList{"All three are pipes", "Finished"}));
}

namespace {

// A window that runs a stand-in converter made of `script` in a fresh folder.
struct ScriptRun {
    ScriptDir dir;
    // Declared after `dir`, so it is destroyed first: the window stops its run while the script's
    // folder still exists.
    std::unique_ptr<Window> w;

    // False means that the script could not be written or that the run did not end in time; what
    // the run showed is left to the caller.
    bool to_its_end(const QByteArray& script)
    {
        if (!write_converter_script(dir.path(), script)) return false;
        w = std::make_unique<Window>(dir.path());
        w->choose(dir.filePath("doc.ipf"));
        return w->run();
    }
};

// Kills, at the end of a test, the process whose id a stand-in converter left in `file`.
struct LeftOver {
    // Must be declared after the folder that holds the file, since the destructor reads it and
    // locals are destroyed in reverse order.
    QString file;
    ~LeftOver()
    {
        bool number = false;
        const int pid = read_file(file).trimmed().toInt(&number);
        // A missing or empty file gives no number and nothing is killed. The test for a positive
        // id matters because kill with 0 or a negative number addresses whole groups of processes.
        if (number && pid > 0) ::kill(pid, SIGKILL);
    }
};

} // namespace

// Stopping a run asks the converter to end, and ends it when it does not within two seconds,
// even when a child of its own holds its streams open.
void TestRunner::converter_ignoring_sigterm_is_killed_data()
{
    QTest::addColumn<QByteArray>("left_over"); // what it does first
    QTest::newRow("alone") << QByteArray();
    // The background sleep inherits the converter's streams and keeps them open after the
    // converter is dead, so waiting for the end of the streams would take 30 seconds.
    QTest::newRow("with a child of its own") << QByteArray("sleep 30 & echo $! > \"$here/left-over\"\n");
    QTest::newRow("after its final record") << QByteArray("printf '12 bytes in 0 seconds\\r\\001' > /dev/fd/$fd\n");
}

void TestRunner::converter_ignoring_sigterm_is_killed()
{
    QFETCH(QByteArray, left_over);
    ScriptDir dir;
    // The trap is set before `started` is created, so a test that has seen the file knows SIGTERM
    // will be caught. The shell runs a trap only once its current command ends, which is why it
    // sleeps in steps of 0.1 seconds.
    QVERIFY(write_converter_script(dir.path(), left_over + "trap 'echo TERM >> \"$here/signals\"' TERM\n"
                                                           "touch \"$here/started\"\n"
                                                           "while :; do sleep 0.1; done\n"));
    LeftOver sleeper{dir.filePath("left-over")};
    auto w = std::make_unique<Window>(dir.path());
    w->choose(dir.filePath("doc.ipf"));
    w->win->CmDetag();
    QTRY_VERIFY(QFile::exists(dir.filePath("started")));

    QElapsedTimer closing;
    closing.start();
    w.reset();
    // The two bounds enclose the two seconds allowed: the lower one shows the converter got its
    // time, the upper one that nothing else was waited for.
    QVERIFY2(closing.elapsed() >= 1900, "killed before its two seconds");
    QVERIFY2(closing.elapsed() < 3500, "closing waited longer than its two seconds");
    // One line means it was asked once; the SIGKILL that followed cannot be trapped and leaves no
    // trace.
    QCOMPARE(read_file(dir.filePath("signals")), QByteArray("TERM\n"));
    QVERIFY(no_children());
}

namespace {

// Reads this process's resident memory from Linux's /proc: "VmRSS: 51200 kB" gives 51200. The
// result is -1 when the file cannot be opened, and 0 when it has no such line.
long resident_kib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    static const QRegularExpression rss(QStringLiteral("VmRSS:\\s*(\\d+) kB"));
    return rss.match(QString::fromLatin1(status.readAll())).captured(1).toLong();
}

} // namespace

// A converter that writes without end: the event loop keeps running its timers, memory stays
// bounded, and the list holds the last lines, none longer than the kept length.
void TestRunner::flood_leaves_the_window_responsive_data()
{
    QTest::addColumn<QByteArray>("flood");
    QTest::addColumn<bool>("many_lines"); // the earliest are dropped
    QTest::addColumn<bool>("cut");        // a line is shown cut
    // tr turns each newline into CR, the end of a record on the channel, so every note arrives as
    // a complete message.
    QTest::newRow("notes on the channel")
        << QByteArray("yes 'DETAG Note: flood' | tr '\\n' '\\r' > /dev/fd/$fd\n") << true << false;
    QTest::newRow("notes on standard error") << QByteArray("yes 'DETAG Note: flood' >&2\n") << true << false;
    // Each line has 100000 characters, past the 65536 that are kept, so this row tests the limit
    // on length and the limit on number together.
    QTest::newRow("long lines on standard output")
        << QByteArray("yes \"$(head -c 100000 /dev/zero | tr '\\0' x)\"\n") << true << true;
    // No newline ever comes, so there is one line to show, cut, and no earlier ones to drop.
    QTest::newRow("one endless line") << QByteArray("tr '\\0' x < /dev/zero\n") << false << true;
    // The unfinished record is not a message: nothing shows.
    QTest::newRow("channel bytes without a CR")
        << QByteArray("tr '\\0' x < /dev/zero > /dev/fd/$fd\n") << false << false;
}

void TestRunner::flood_leaves_the_window_responsive()
{
    QFETCH(QByteArray, flood);
    QFETCH(bool, many_lines);
    QFETCH(bool, cut);
    ScriptDir dir;
    QVERIFY(write_converter_script(dir.path(), "touch \"$here/started\"\n" + flood));
    Window w(dir.path());
    w.choose(dir.filePath("doc.ipf"));
    auto* list = child<QListWidget>(w.win.get(), "message_list");
    const long start_kib = resident_kib();
    long most_kib = start_kib;
    QElapsedTimer clock;
    qint64 last_tick = 0, longest_gap = 0;
    QTimer ticks;
    // Measures how long the event loop leaves a 20 ms timer waiting. The gap is taken before
    // last_tick moves on; the other way round it would always be about 0. Memory is sampled on the
    // same ticks, so a peak between the start and the end is seen too.
    connect(&ticks, &QTimer::timeout, [&] {
        longest_gap = std::max(longest_gap, clock.elapsed() - last_tick);
        last_tick = clock.elapsed();
        most_kib = std::max(most_kib, resident_kib());
    });
    w.win->CmDetag();
    QTRY_VERIFY(QFile::exists(dir.filePath("started")));
    // Started right before the timer, so that launching the converter does not count as a gap.
    clock.start();
    ticks.start(20);
    run_event_loop(4000);
    ticks.stop();
    QVERIFY2(longest_gap < 1000, qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longest_gap)));
    // The figures are in KiB, so the bound is 300 MiB of growth over the size before the run.
    QVERIFY2(most_kib - start_kib < 300 * 1024,
             qPrintable(QStringLiteral("memory grew by %1 MiB").arg((most_kib - start_kib) / 1024)));
    // After four seconds of flood the run must still be on; otherwise the limits above would have
    // been tested on a run that had ended.
    QCOMPARE(w.win->select_enabled, 0);

    w.win->stop_run();
    QVERIFY(QTest::qWaitFor([&] { return w.win->select_enabled == 1; }, 10000));
    QVERIFY(no_children());
    // The one above the limit is the line at the top that tells how many were dropped.
    QVERIFY(static_cast<std::size_t>(list->count()) <= max_kept_lines + 1);
    bool cut_line = false;
    for (int i = 0; i < list->count(); ++i) {
        QVERIFY(list->item(i)->text().size() <= qsizetype(max_line_bytes));
        // A cut line carries its full length in its tool tip, and this is how the test recognises
        // one.
        cut_line = cut_line || list->item(i)->toolTip().contains(QStringLiteral(" bytes long; the list shows its first 65536."));
    }
    QCOMPARE(cut_line, cut);
    if (many_lines)
        QVERIFY2(list->item(0)->text().contains(QRegularExpression(
                     QStringLiteral("^\\(\\d+ earlier lines dropped: the list keeps the last 10000\\)$"))),
                 qPrintable(list->item(0)->text().left(200)));
    // The flood sent no end marker, so the stopped run has to say so, and this line must survive
    // the dropping of earlier ones.
    QCOMPARE(w.lines().last(), no_result);
}


// The run is over at the converter's final record: a child it leaves behind, which holds its
// streams open, does not keep the run going, and a converter that stays is stopped.
void TestRunner::run_ends_at_the_final_record_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("lines");
    // The 100 moves the gauge and is not listed, so two lines are expected from these three
    // records and the end marker.
    const QByteArray result = "printf 'Reading: doc.ipf\\r100\\r12 bytes in 0 seconds\\r\\001' > /dev/fd/$fd\n";
    QTest::newRow("a child left behind")
        << "sleep 600 & echo $! > \"$here/left-over\"\n" + result << QStringList{"Reading: doc.ipf", "12 bytes in 0 seconds"};
    // With exec the sleep takes the shell's place and receives the signal itself. It does not
    // handle SIGTERM, so it ends by signal 15.
    QTest::newRow("the converter stays") << result + "exec sleep 600\n"
                                          << QStringList{"Reading: doc.ipf", "12 bytes in 0 seconds",
                                                         "DETAG Error: the converter was ended by signal 15"};
    // An ignored SIGTERM has no effect, so the converter is ended by SIGKILL, signal 9, and the
    // line names the signal that did end it.
    QTest::newRow("the converter stays and ignores SIGTERM")
        << "trap '' TERM\n" + result + "while :; do sleep 0.1; done\n"
        << QStringList{"Reading: doc.ipf", "12 bytes in 0 seconds", "DETAG Error: the converter was ended by signal 9"};
}

void TestRunner::run_ends_at_the_final_record()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, lines);
    ScriptRun run;
    LeftOver sleeper{run.dir.filePath("left-over")};
    // run() allows 30 seconds, far less than the script's sleep of 600, so a window that waited
    // for the streams to close would fail here.
    QVERIFY(run.to_its_end(script));
    QCOMPARE(run.w->lines(), lines);
    QCOMPARE(run.w->win->run_enabled, 1);
    QCOMPARE(run.w->gauge()->value(), 100);
    QVERIFY(no_children());
}

// A converter that reports success but exits with another status, or that a signal ends, is
// not taken at its word.
void TestRunner::exit_status_is_shown_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("lines");
    const QByteArray success = "printf '12 bytes in 0 seconds\\r\\001' > /dev/fd/$fd\n";
    const QByteArray failure = "printf 'DETAG Error: Source file could not be found\\r\\001' > /dev/fd/$fd\n";
    QTest::newRow("success, status 0") << success + "exit 0\n" << QStringList{"12 bytes in 0 seconds"};
    QTest::newRow("success, status 3")
        << success + "exit 3\n" << QStringList{"12 bytes in 0 seconds", "DETAG Error: the converter ended with status 3"};
    // $$ is the shell's own process id, so the script ends itself by a signal after reporting
    // success.
    QTest::newRow("success, then a signal")
        << success + "kill -9 $$\n" << QStringList{"12 bytes in 0 seconds", "DETAG Error: the converter was ended by signal 9"};
    // Status 1 after an error record contradicts nothing, so no line is added. A status is shown
    // only where it adds to what the channel said, as with status 3 after a success.
    QTest::newRow("an error, status 1")
        << failure + "exit 1\n" << QStringList{"DETAG Error: Source file could not be found"};
    // Two lines are added here, in this order: first how the converter ended, then that no result
    // came.
    QTest::newRow("no result, a signal")
        << QByteArray("printf 'Reading: doc.ipf\\r' > /dev/fd/$fd\nkill -6 $$\n")
        << QStringList{"Reading: doc.ipf", "DETAG Error: the converter was ended by signal 6", no_result};
}

void TestRunner::exit_status_is_shown()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, lines);
    ScriptRun run;
    QVERIFY(run.to_its_end(script));
    QCOMPARE(run.w->lines(), lines);
    QVERIFY(no_children());
}

// Supplies main() with an application object and runs the tests. The class with Q_OBJECT is
// defined in this source file, so the generated moc code has to be included after it.
QTEST_MAIN(TestRunner)
#include "test_runner.moc"
