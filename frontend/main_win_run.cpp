// The Detag command: runs the converter on the window's fields.
#include "main_win.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

namespace {

std::string local_bytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

// The words "on" and "off" stand in the Arguments field for custom markup's two characters
// until the user types them. Left there, the converter would take "o" for both and report
// success on a separation that makes no sense.
bool placeholders_left(const std::string& options)
{
    const std::vector<std::string> words = option_words(options);
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != "c" && words[i] != "C") continue;
        if ((i + 1 < words.size() && words[i + 1] == "on") || (i + 2 < words.size() && words[i + 2] == "off"))
            return true;
    }
    return false;
}

} // namespace

void MainWin::CmDetag()
{
    // A second click can arrive before the idle refresh has disabled the command.
    if (run_enabled != 1) return;
    clear_messages();
    if (placeholders_left(local_bytes(options_edit->text()))) {
        add_message(QStringLiteral("DETAG Error: Type your markup's two characters in place of \"on\" and \"off\" "
                                   "in the Arguments field, for example \" c { }\""));
        return;
    }
    program_path = converter_path();
    source_path = source_edit->text();
    options_text = options_edit->text();
    run_request = {local_bytes(program_path), local_bytes(source_path), local_bytes(options_text)};
    // Disabled at once, so that no second run can be asked for before this one is under way.
    select_enabled = 0;
    run_enabled = 0;
    set_gauge(0);
    runner.start(run_request);
}

// `detag` beside the front end, else the first on PATH; empty when there is none. Never one
// in the current folder, where a folder of documents could plant one: a PATH entry that is
// not absolute ("." or an empty one) is passed over.
QString MainWin::converter_path() const
{
    auto program_in = [](const QString& dir) {
        const QFileInfo program(dir + QStringLiteral("/detag"));
        return QDir::isAbsolutePath(dir) && program.isFile() && program.isExecutable() ? program.filePath()
                                                                                       : QString();
    };
    if (QString beside = program_in(converter_dir); !beside.isEmpty()) return beside;
    const QString path = QString::fromLocal8Bit(qgetenv("PATH"));
    for (const QString& dir : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QString found = program_in(dir); !found.isEmpty()) return found;
    }
    return {};
}

void MainWin::stop_run()
{
    if (select_enabled == 0) runner.stop();
}

void MainWin::run_ended()
{
    select_enabled = 1;
    run_enabled = 1;
}
