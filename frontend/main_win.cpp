#include "main_win.h"

#include "about_dlg.h"

#include <QAction>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>

#include <algorithm>

MainWin::MainWin(QWidget* parent)
    : QWidget(parent), open_dialog(run_open_dialog), converter_dir(QCoreApplication::applicationDirPath())
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    start_dir = QDir::currentPath();
    create_controls();
    set_up();
}

// The controls in creation order, which is also the keyboard order.
void MainWin::create_controls()
{
    file_type_group = new QGroupBox(QStringLiteral("File Type"), this);
    file_type_group->setGeometry(6, 40, 105, 100);
    file_types = new QButtonGroup(this);
    ipf_button = add_radio(file_types, "ipf_button", QStringLiteral("ipf"), {13, 61, 50, 20});
    html_button = add_radio(file_types, "html_button", QStringLiteral("html"), {13, 86, 60, 20});
    custom_button = add_radio(file_types, "custom_button", QStringLiteral("custom"), {13, 111, 80, 20});

    source_edit = new QLineEdit(QStringLiteral("Source File"), this);
    source_edit->setObjectName(QStringLiteral("source_edit"));
    source_edit->setGeometry(9, 10, 400, 25);
    options_edit = new QLineEdit(QStringLiteral("Arguments"), this);
    options_edit->setObjectName(QStringLiteral("options_edit"));
    options_edit->setGeometry(258, 60, 150, 25);

    message_list = new QListWidget(this);
    message_list->setObjectName(QStringLiteral("message_list"));
    message_list->setGeometry(8, 150, 400, 120);
    message_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    progress_gauge = new QProgressBar(this);
    progress_gauge->setObjectName(QStringLiteral("progress_gauge"));
    progress_gauge->setGeometry(258, 102, 150, 30);
    progress_gauge->setFormat(QStringLiteral("%p%"));
    progress_gauge->setAlignment(Qt::AlignCenter);

    options_group = new QGroupBox(QStringLiteral("Options"), this);
    options_group->setGeometry(121, 40, 125, 100);
    operations = new QButtonGroup(this);
    plain_button = add_radio(operations, "plain_button", QStringLiteral("plain text"), {130, 61, 110, 20});
    code_button = add_radio(operations, "code_button", QStringLiteral("detag code"), {130, 86, 110, 20});
    undetag_button = add_radio(operations, "undetag_button", QStringLiteral("undetag"), {130, 111, 105, 20});

    // Like a posted notification: the handler sees both groups settled.
    for (QButtonGroup* group : {file_types, operations})
        connect(group, &QButtonGroup::buttonToggled, this, &MainWin::OptionsChanged, Qt::QueuedConnection);
    connect(&runner, &Runner::message, this, &MainWin::add_message);
    connect(&runner, &Runner::progress, this, &MainWin::set_gauge);
    connect(&runner, &Runner::finished, this, &MainWin::run_ended);
}

QRadioButton* MainWin::add_radio(QButtonGroup* group, const char* name, const QString& text, QRect place)
{
    auto* button = new QRadioButton(text, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    group->addButton(button);
    return button;
}

void MainWin::set_up()
{
    progress_gauge->setRange(0, 100);
    set_gauge(0);
    message_list->insertItem(0, QStringLiteral("Messages"));
    ipf_button->setChecked(true);
    plain_button->setChecked(true);
}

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
    OpenAnswer answer = open_dialog(this);
    if (answer.ok) {
        source_edit->setText(answer.path);
        run_enabled = 1;
    } else if (answer.error != 0) {
        QMessageBox::critical(this, QStringLiteral("DETAG File Error"),
                              QStringLiteral("Open data file dialog returned error #%1").arg(answer.error));
    }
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
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        answer.ok = true;
        answer.path = dialog.selectedFiles().constFirst();
    }
    return answer;
}
