// The client window: markup kind, operation, source path, options text, the converter's
// messages and its progress.
#pragma once

#include "runner.h"

#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QAction;
class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QListWidgetItem;
class MessageListWidget;
class QMimeData;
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

    // The size at which every control stands at its start place; a larger window gives the
    // extra room to the fields, the list and the gauge. Unless set, the window's first size.
    void set_start_size(QSize size);

    void CmSelect();
    void CmDetag();
    void CmAbout();
    void CeSelect(QAction* enabler) const;
    void CeDetag(QAction* enabler) const;
    void CeAbout(QAction* enabler) const;
    void OptionsChanged();

    // A file dropped on the window is selected as the Open dialog would: only one existing
    // file, and not while a conversion runs.
    QString dropped_file(const QMimeData* mime) const; // empty when the drop is not taken
    void select_file(const QString& path);
    // The files named on the command line: one existing file is selected, else the list
    // says why not.
    void select_named_files(const QStringList& names);
    // Ends a run under way as closing the window does, but keeps the window.
    void stop_run();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum Growth { fixed = 0, wider = 1, taller = 2 };
    struct Placement {
        QWidget* control;
        QRect start;
        int growth;
    };

    void create_controls();
    void set_up();
    void place(QWidget* control, QRect start, int growth = fixed);
    void place_controls();
    QRadioButton* add_radio(QButtonGroup* group, const char* name, const QString& text, QRect place);
    void choose_file_type(const QString& path);
    void clear_messages();
    void add_message(const QString& line);
    void add_messages(const std::vector<MessageLine>& lines, std::size_t dropped);
    QListWidgetItem* list_item(const MessageLine& line) const;
    void drop_oldest_lines();
    void set_gauge(int value);
    void run_ended();
    QString converter_path() const;

    QString options_text;
    QString source_path;
    QString program_path;
    int about_enabled = 1;
    RunRequest run_request; // of the current (or last) run

    QGroupBox* file_type_group;
    QRadioButton* ipf_button;
    QRadioButton* html_button;
    QRadioButton* custom_button;
    QLineEdit* source_edit;
    QLineEdit* options_edit;
    MessageListWidget* message_list;
    QProgressBar* progress_gauge;
    QGroupBox* options_group;
    QRadioButton* plain_button;
    QRadioButton* code_button;
    QRadioButton* undetag_button;
    QButtonGroup* file_types;
    QButtonGroup* operations;

    // What the list holds of the run: lines dropped at its front, and the characters kept.
    std::size_t dropped_lines = 0;
    qsizetype kept_chars = 0;
    QListWidgetItem* dropped_header = nullptr; // the first line, once lines were dropped

    std::vector<Placement> placements;
    QSize start_size;

    Runner runner;
};

// The Open dialog for one existing file, modal over `parent`.
OpenAnswer run_open_dialog(QWidget* parent);
