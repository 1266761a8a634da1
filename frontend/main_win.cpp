/*
 * Builds the window's controls, stretches them with the window, and turns the radio choices and a
 * chosen file into the fields that a run reads. The constructor creates and connects the controls
 * before it sets their start state, so the first checks already pass through the connections. A
 * file from the dialog or the command line goes through select_file, which fills the source field,
 * allows a run and may switch the markup; a switch rewrites the Arguments field from the event
 * loop.
 */
#include "main_win.h"

#include "about_dlg.h"
#include "message_list_widget.h"

#include <QAction>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QRadioButton>

#include <algorithm>

MainWin::MainWin(QWidget* parent)
    : QWidget(parent), open_dialog(run_open_dialog), converter_dir(QCoreApplication::applicationDirPath())
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    create_controls();
    set_up();
}

// The controls in creation order, which is also the keyboard order.
void MainWin::create_controls()
{
    file_type_group = new QGroupBox(QStringLiteral("File Type"), this);
    file_type_group->setObjectName(QStringLiteral("file_type_group"));
    place(file_type_group, {6, 40, 105, 100});
    // The radio buttons are children of the window, not of the boxes drawn around them; the two
    // button groups keep the choice of markup apart from the choice of operation.
    file_types = new QButtonGroup(this);
    ipf_button = add_radio(file_types, "ipf_button", QStringLiteral("ipf"), {13, 61, 50, 20});
    html_button = add_radio(file_types, "html_button", QStringLiteral("html"), {13, 86, 60, 20});
    custom_button = add_radio(file_types, "custom_button", QStringLiteral("custom"), {13, 111, 80, 20});

    // A file dropped on a field is the window's drop, not text to insert.
    source_edit = new QLineEdit(QStringLiteral("Source File"), this);
    source_edit->setObjectName(QStringLiteral("source_edit"));
    source_edit->setAcceptDrops(false);
    place(source_edit, {9, 10, 400, 25}, wider);
    options_edit = new QLineEdit(QStringLiteral("Arguments"), this);
    options_edit->setObjectName(QStringLiteral("options_edit"));
    options_edit->setAcceptDrops(false);
    place(options_edit, {258, 60, 150, 25}, wider);

    // Lines wider than the list scroll sideways, whole, and show whole in their tooltips.
    message_list = new MessageListWidget(this);
    message_list->setObjectName(QStringLiteral("message_list"));
    message_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Icons the height of the text, so that a line with one stands out without standing apart.
    const int line_height = message_list->fontMetrics().height();
    message_list->setIconSize({line_height, line_height});
    place(message_list, {8, 150, 400, 120}, wider | taller);
    progress_gauge = new QProgressBar(this);
    progress_gauge->setObjectName(QStringLiteral("progress_gauge"));
    progress_gauge->setFormat(QStringLiteral("%p%"));
    progress_gauge->setAlignment(Qt::AlignCenter);
    place(progress_gauge, {258, 102, 150, 30}, wider);

    options_group = new QGroupBox(QStringLiteral("Options"), this);
    options_group->setObjectName(QStringLiteral("options_group"));
    place(options_group, {121, 40, 125, 100});
    operations = new QButtonGroup(this);
    plain_button = add_radio(operations, "plain_button", QStringLiteral("plain text"), {130, 61, 110, 20});
    code_button = add_radio(operations, "code_button", QStringLiteral("detag code"), {130, 86, 110, 20});
    undetag_button = add_radio(operations, "undetag_button", QStringLiteral("undetag"), {130, 111, 105, 20});

    // Like a posted notification: the handler sees both groups settled.
    for (QButtonGroup* group : {file_types, operations})
        connect(group, &QButtonGroup::buttonToggled, this, &MainWin::OptionsChanged, Qt::QueuedConnection);
    // The runner emits these in the window's thread, as its reader thread only queues a call to
    // deliver, so the slots may touch the widgets.
    connect(&runner, &Runner::messages, this, &MainWin::add_messages);
    connect(&runner, &Runner::progress, this, &MainWin::set_gauge);
    connect(&runner, &Runner::finished, this, &MainWin::run_ended);
}

void MainWin::place(QWidget* control, QRect start, int growth)
{
    control->setGeometry(start);
    placements.push_back({control, start, growth});
}

QRadioButton* MainWin::add_radio(QButtonGroup* group, const char* name, const QString& text, QRect place)
{
    auto* button = new QRadioButton(text, this);
    button->setObjectName(QString::fromLatin1(name));
    // The parameter hides the method of the same name, hence this->.
    this->place(button, place);
    group->addButton(button);
    return button;
}

void MainWin::set_start_size(QSize size)
{
    start_size = size;
    place_controls();
}

void MainWin::resizeEvent(QResizeEvent*)
{
    // A default QSize is invalid, so the first resize sets the start size unless set_start_size
    // came before it.
    if (!start_size.isValid()) start_size = size();
    place_controls();
}

void MainWin::place_controls()
{
    const QSize extra = (size() - start_size).expandedTo(QSize(0, 0));
    // Each rectangle is computed from its start, not from the last one, so repeated resizing adds
    // up no drift. With a start of 420 by 280 and a window of 500 by 300, the list grows from 400
    // by 120 to 480 by 140. In a smaller window extra is 0 and the controls keep their start
    // sizes.
    for (const Placement& p : placements) {
        p.control->setGeometry(p.start.adjusted(0, 0, p.growth & wider ? extra.width() : 0,
                                                p.growth & taller ? extra.height() : 0));
    }
}

void MainWin::set_up()
{
    progress_gauge->setRange(0, 100);
    set_gauge(0);
    message_list->insertItem(0, QStringLiteral("Messages"));
    // These checks queue OptionsChanged, so the Arguments field gets " I" only once the event loop
    // runs. If a file named on the command line switches to html before that, the first call
    // already writes " H".
    ipf_button->setChecked(true);
    plain_button->setChecked(true);
}

// The file type picks the letter and the operation its case: html with detag code gives " h".
// Undetag gives " u" whatever the file type. The text replaces what the user typed in the field.
void MainWin::OptionsChanged()
{
    auto pick = [this](const QString& plain, const QString& code) {
        if (plain_button->isChecked()) return plain;
        if (code_button->isChecked()) return code;
        return QStringLiteral(" u");
    };
    if (ipf_button->isChecked())
        options_text = pick(QStringLiteral(" I"), QStringLiteral(" i"));
    else if (html_button->isChecked())
        options_text = pick(QStringLiteral(" H"), QStringLiteral(" h"));
    else if (custom_button->isChecked())
        options_text = pick(QStringLiteral(" C on off"), QStringLiteral(" c on off"));
    options_edit->setText(options_text);
}

void MainWin::CmSelect()
{
    // A cancel comes back with ok false and error 0, and changes nothing.
    OpenAnswer answer = open_dialog(this);
    if (answer.ok) {
        select_file(answer.path);
    } else if (answer.error != 0) {
        QMessageBox::critical(this, QStringLiteral("DETAG File Error"),
                              QStringLiteral("Open data file dialog returned error #%1").arg(answer.error));
    }
}

// Call it only while no conversion runs: it sets run_enabled whatever select_enabled says, and
// CmDetag tests run_enabled alone.
void MainWin::select_file(const QString& path)
{
    source_edit->setText(path);
    run_enabled = 1;
    choose_file_type(path);
}

// The name tells the markup where it can: .ipf, and .htm or .html, in any case. Another name
// leaves the choice as it is. The options text follows as after a click.
void MainWin::choose_file_type(const QString& path)
{
    // Only the part after the last dot counts. Checking a button that is already checked emits no
    // signal, so arguments typed by hand survive the choice of another file of the same type.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("ipf"), Qt::CaseInsensitive) == 0)
        ipf_button->setChecked(true);
    else if (suffix.compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0 ||
             suffix.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0)
        html_button->setChecked(true);
}

QString MainWin::dropped_file(const QMimeData* mime) const
{
    if (select_enabled != 1 || !mime->hasUrls() || mime->urls().size() != 1) return {};
    const QUrl url = mime->urls().constFirst();
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) return {};
    return url.toLocalFile();
}

void MainWin::select_named_files(const QStringList& names)
{
    if (names.isEmpty()) return;
    const QFileInfo file(names.constFirst());
    if (names.size() == 1 && file.isFile()) return select_file(file.absoluteFilePath());
    // Takes away the "Messages" line or an earlier run's lines, so that the reason stands alone.
    clear_messages();
    if (names.size() > 1)
        add_message(QStringLiteral("DETAG Error: detag2 opens one file at a time; %1 were named").arg(names.size()));
    else
        add_message(QStringLiteral("DETAG Error: %1 is not a file that can be selected").arg(names.constFirst()));
}

void MainWin::CmAbout()
{
    AboutDlg dialog(this);
    dialog.exec();
}

void MainWin::CeSelect(QAction* enabler) const { enabler->setEnabled(select_enabled == 1); }
void MainWin::CeDetag(QAction* enabler) const { enabler->setEnabled(run_enabled == 1); }
void MainWin::CeAbout(QAction* enabler) const { enabler->setEnabled(about_enabled == 1); }

// Out-of-range values would be ignored by the bar, so they are clamped first.
void MainWin::set_gauge(int value) { progress_gauge->setValue(std::clamp(value, 0, 100)); }

OpenAnswer run_open_dialog(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("ASCII Data Files (*)"));
    OpenAnswer answer;
    // The answer starts out as a cancel and changes only here; the empty test guards constFirst.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        answer.ok = true;
        answer.path = dialog.selectedFiles().constFirst();
    }
    return answer;
}
