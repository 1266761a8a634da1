// Runs of the real converter from the main window, and a scripted converter where the
// channel has to say what the real one never does.
#include "gui_test_support.h"
#include "main_win.h"

#include <QDir>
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
#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const QString converter_dir = QStringLiteral(DETAG2_DIR);
const QString no_result = QStringLiteral("DETAG Error: Command line ended without a result");
const QRegularExpression summary(QStringLiteral("^\\d+ bytes in \\d+ seconds$"));

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool copy_example(const QString& name, const QString& to)
{
    return QFile::copy(QStringLiteral(EXAMPLES_DIR "/") + name, to);
}

// Every child of this process has been reaped.
bool no_children()
{
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// The texts the converter itself sends for these arguments, read from its channel.
QStringList converter_texts(const QStringList& args)
{
    QProcess process;
    const QString channel_on_stdout = QStringLiteral("exec \"$0\" \"$@\" g 3 3>&1 >/dev/null");
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{"-c", channel_on_stdout, converter_dir + QStringLiteral("/detag")} + args);
    process.waitForFinished(60000);
    QList<QByteArray> records = process.readAllStandardOutput().split('\r');
    if (records.isEmpty() || records.takeLast() != "\x01") return {QStringLiteral("(no end marker)")};
    QStringList texts;
    static const QRegularExpression digits(QStringLiteral("^\\d{1,3}$"));
    for (const QByteArray& record : records) {
        if (!digits.match(QString::fromLocal8Bit(record)).hasMatch()) texts << QString::fromLocal8Bit(record);
    }
    return texts;
}

struct Window {
    std::unique_ptr<MainWin> win = std::make_unique<MainWin>();

    explicit Window(const QString& converter = converter_dir)
    {
        win->converter_dir = converter;
        if (!QTest::qWaitFor([this] { return arguments()->text() == QStringLiteral(" I"); }))
            qWarning("the Arguments field did not follow the radio buttons");
    }
    QLineEdit* arguments() const { return child<QLineEdit>(win.get(), "options_edit"); }
    QProgressBar* gauge() const { return child<QProgressBar>(win.get(), "progress_gauge"); }
    QStringList lines() const
    {
        QStringList result;
        auto* list = child<QListWidget>(win.get(), "message_list");
        for (int i = 0; i < list->count(); ++i) result << list->item(i)->text();
        return result;
    }
    void choose(const QString& path)
    {
        win->open_dialog = [path](QWidget*) { return OpenAnswer{true, path, 0}; };
        win->CmSelect();
    }
    // Selects the two radio buttons and waits for the Arguments field to follow.
    void select(const char* file_type, const char* operation)
    {
        child<QRadioButton>(win.get(), file_type)->setChecked(true);
        child<QRadioButton>(win.get(), operation)->setChecked(true);
        QTest::qWait(20);
    }
    bool run()
    {
        win->CmDetag();
        return QTest::qWaitFor([this] { return win->select_enabled == 1; }, 30000);
    }
};

} // namespace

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
};

void TestRunner::successful_run_in_each_mode_data()
{
    QTest::addColumn<QString>("example");
    QTest::addColumn<QString>("file_type");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("arguments"); // typed over the radio buttons' text when given
    QTest::addColumn<QStringList>("outputs");
    QTest::newRow("ipf, plain text") << "guide.ipf" << "ipf_button" << "plain_button" << "" << QStringList{"guide.txt"};
    QTest::newRow("ipf, detag code") << "guide.ipf" << "ipf_button" << "code_button" << ""
                                     << QStringList{"guide.ttt", "guide.ccc"};
    QTest::newRow("html, plain text") << "page.html" << "html_button" << "plain_button" << ""
                                      << QStringList{"page.htxt"};
    QTest::newRow("html, detag code") << "page.html" << "html_button" << "code_button" << ""
                                      << QStringList{"page.httt", "page.hccc"};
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
    if (undetag) QCOMPARE(converter_texts({source, "i"}).size(), 5); // the pair to rebuild from

    Window w;
    w.choose(source);
    w.select(qPrintable(file_type), qPrintable(operation));
    if (!arguments.isEmpty()) w.arguments()->setText(arguments);
    const QString options = w.arguments()->text();
    QSignalSpy progress(w.gauge(), &QProgressBar::valueChanged);
    QVERIFY(w.run());

    for (const QString& output : outputs) QVERIFY2(QFile::exists(dir.filePath(output)), qPrintable(output));
    if (undetag) QCOMPARE(read_file(dir.filePath("guide.dtg")), read_file(source));
    QCOMPARE(w.gauge()->value(), 100);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(w.win->select_enabled, 1);
    QCOMPARE(w.win->run_enabled, 1);
    QVERIFY(no_children());

    QStringList lines = w.lines();
    QStringList expected = converter_texts(QStringList{source} + options.split(' ', Qt::SkipEmptyParts));
    QVERIFY2(summary.match(lines.last()).hasMatch(), qPrintable(lines.last()));
    QVERIFY2(summary.match(expected.last()).hasMatch(), qPrintable(expected.last()));
    lines.removeLast(); // the seconds may differ between the two runs
    expected.removeLast();
    QCOMPARE(lines, expected);
    QVERIFY(lines.size() >= 2); // what it read and what it created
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
    const QString here = QDir::currentPath();
    QDir::setCurrent(empty.path()); // nor in the start folder
    Window w(empty.path());
    QDir::setCurrent(here);
    w.choose(QStringLiteral(EXAMPLES_DIR "/guide.ipf"));
    QVERIFY(w.run());
    QCOMPARE(w.lines(), QStringList{"DETAG Error: Could not spawn command line."});
    QCOMPARE(w.win->select_enabled, 1);
    QCOMPARE(w.win->run_enabled, 1);
}

void TestRunner::no_descriptor_left_for_the_pipe()
{
    Window w;
    w.choose(QStringLiteral(EXAMPLES_DIR "/guide.ipf"));
    rlimit old_limit;
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &old_limit) == 0);
    rlimit low = old_limit;
    low.rlim_cur = 256;
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    w.win->CmDetag();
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
    const QStringList expected = converter_texts({source, "I"});
    QVERIFY(expected.last().startsWith(QStringLiteral("DETAG Error: ")));
    QCOMPARE(w.lines(), expected);
    QCOMPARE(w.win->select_enabled, 1);
    QCOMPARE(w.win->run_enabled, 1);
}

void TestRunner::converter_ending_without_a_result_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("arguments");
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
    QCOMPARE(w.lines(), QStringList{no_result});
    QCOMPARE(w.win->select_enabled, 1);
    QCOMPARE(w.win->run_enabled, 1);
    QVERIFY(no_children());
}

void TestRunner::source_path_with_spaces()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("my documents"));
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
    QByteArray block;
    while (block.size() < (1 << 20)) block += ":p.Some text with :hp2.highlighted:ehp2. words.\n";
    QFile big(source);
    QVERIFY(big.open(QIODevice::WriteOnly));
    for (int i = 0; i < 120; ++i) QVERIFY(big.write(block) == block.size());
    big.close();
    QVERIFY(write_file(dir.filePath("big.ttt"), "old text"));
    QVERIFY(write_file(dir.filePath("big.ccc"), "old code"));

    auto w = std::make_unique<Window>();
    w->choose(source);
    w->select("ipf_button", "code_button");
    QCOMPARE(w->arguments()->text(), QStringLiteral(" i"));
    QSignalSpy progress(w->gauge(), &QProgressBar::valueChanged);
    w->win->CmDetag();
    while (w->gauge()->value() < 1) QVERIFY(progress.wait(30000)); // closes at once, scan under way
    QVERIFY2(w->gauge()->value() < 100, "the run ended before the window closed");

    QElapsedTimer closing;
    closing.start();
    w.reset();
    QVERIFY2(closing.elapsed() < 5000, "closing waited for the run");
    QVERIFY(no_children());
    QCOMPARE(read_file(dir.filePath("big.ttt")), QByteArray("old text"));
    QCOMPARE(read_file(dir.filePath("big.ccc")), QByteArray("old code"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"big.ccc", "big.ipf", "big.ttt"}));
}

namespace {

// A stand-in converter: notes its arguments, checks that the last one names a pipe, and
// sends the bytes of the file `records` on it, after `delay` seconds.
bool make_scripted_converter(const QString& dir, const QByteArray& records, int delay = 0)
{
    const QString script = dir + QStringLiteral("/detag");
    return write_file(script, "#!/bin/sh\n"
                              "here=$(dirname \"$0\")\n"
                              "for fd; do :; done\n"
                              "printf '%s\\n' \"$@\" > \"$here/args\"\n"
                              "[ -p /dev/fd/$fd ] && echo pipe >> \"$here/args\"\n"
                              "echo started >> \"$here/runs\"\n"
                              "sleep " + QByteArray::number(delay) + "\n"
                              "cat \"$here/records\" > /dev/fd/$fd\n") &&
           QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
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
    w.arguments()->setText(QStringLiteral(" c  <\t> "));
    QVERIFY(w.run());
    QCOMPARE(w.lines(), QStringList{"Started it"});
    QStringList args = QString::fromLocal8Bit(read_file(dir.filePath("args"))).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(args.size(), 7);
    QCOMPARE(args.mid(0, 5), (QStringList{source, "c", "<", ">", "g"}));
    bool number = false;
    QVERIFY(args.at(5).toInt(&number) > 2 && number);
    QCOMPARE(args.at(6), QStringLiteral("pipe"));
    QVERIFY(no_children());
}

void TestRunner::second_detag_during_a_run_is_ignored()
{
    ScriptDir dir;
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
    QCOMPARE(read_file(dir.filePath("runs")), QByteArray("started\n"));
}

void TestRunner::gauge_is_clamped_data()
{
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<int>("gauge");
    QTest::newRow("in range") << QByteArray("50\r42\rAll done\r\x01") << 42;
    QTest::newRow("below 0") << QByteArray("50\r-5\rAll done\r\x01") << 0;
    QTest::newRow("above 100") << QByteArray("50\r250\rAll done\r\x01") << 100;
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

QTEST_MAIN(TestRunner)
#include "test_runner.moc"
