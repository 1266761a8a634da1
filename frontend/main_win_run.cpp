// The Detag command: runs the converter on the window's fields.
#include "main_win.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>

namespace {

std::string local_bytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

} // namespace

void MainWin::CmDetag()
{
    // A second click can arrive before the idle refresh has disabled the command.
    if (run_enabled != 1) return;
    message_list->clear();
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

// `detag` beside the front end; otherwise in the folder the front end was started from.
QString MainWin::converter_path() const
{
    QString beside = converter_dir + QStringLiteral("/detag");
    if (QFileInfo(beside).isExecutable()) return beside;
    return start_dir + QStringLiteral("/detag");
}

void MainWin::add_message(const QString& line) { message_list->addItem(line); }

void MainWin::run_ended()
{
    select_enabled = 1;
    run_enabled = 1;
}
