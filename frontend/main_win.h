// The client window: markup kind, operation, source path, options text, the converter's
// messages and its progress.
#pragma once

#include "runner.h"

#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QRadioButton;

// What the Open dialog ended with.
struct OpenAnswer {
    bool ok = false;
    QString path;   // the chosen file, when ok
    long error = 0; // a failure of the dialog itself; 0 for a cancel
};

class MainWin : public QWidget {
    Q_OBJECT

public:
    explicit MainWin(QWidget* parent = nullptr);

    // Asks for an existing source file; tests answer in its place.
    std::function<OpenAnswer(QWidget* parent)> open_dialog;
    // The folder searched first for the converter; the program's own by default.
    QString converter_dir;
    // Command states, 1 for enabled; read by the command enablers.
    int select_enabled = 1; // no conversion runs
    int run_enabled = 0;    // a source was chosen and no conversion runs

    void CmSelect();
    void CmDetag();
    void CmAbout();
    void CeSelect(QAction* enabler) const;
    void CeDetag(QAction* enabler) const;
    void CeAbout(QAction* enabler) const;
    void OptionsChanged();

private:
    void create_controls();
    void set_up();
    QRadioButton* add_radio(QButtonGroup* group, const char* name, const QString& text, QRect place);
    void add_message(const QString& line);
    void set_gauge(int value);
    void run_ended();
    QString converter_path() const;

    QString options_text;
    QString source_path;
    QString program_path;
    QString start_dir;
    int about_enabled = 1;
    RunRequest run_request; // of the current (or last) run

    QGroupBox* file_type_group;
    QRadioButton* ipf_button;
    QRadioButton* html_button;
    QRadioButton* custom_button;
    QLineEdit* source_edit;
    QLineEdit* options_edit;
    QListWidget* message_list;
    QProgressBar* progress_gauge;
    QGroupBox* options_group;
    QRadioButton* plain_button;
    QRadioButton* code_button;
    QRadioButton* undetag_button;
    QButtonGroup* file_types;
    QButtonGroup* operations;

    Runner runner;
};

// The Open dialog for one existing file, modal over `parent`.
OpenAnswer run_open_dialog(QWidget* parent);
