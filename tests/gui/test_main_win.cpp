// The frame, the main window and the About dialog, driven as a user would.
#include "about_dlg.h"
#include "commands.h"
#include "frame.h"
#include "gui_test_support.h"
#include "main_win.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <memory>

namespace {

const QString select_hint = QStringLiteral("Select source file to DETAG or UnDETAG");
const QString detag_hint = QStringLiteral("DETAG or UnDETAG the selected source file");
const QString about_hint = QStringLiteral("Program information dialog");

struct Window {
    MainWin* client = new MainWin;
    Frame frame{client};

    Window() { frame.show(); }
    QString arguments() const { return child<QLineEdit>(client, "options_edit")->text(); }
    QString source() const { return child<QLineEdit>(client, "source_edit")->text(); }
    // Clicks the indicator of a radio button, as a user would.
    void click(const char* radio) const
    {
        auto* button = child<QRadioButton>(client, radio);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    bool enabled(int command)
    {
        run_event_loop(20);
        return frame.command(command)->isEnabled();
    }
    QToolBar* tool_bar() const { return frame.findChild<QToolBar*>(); }
    QMenu* menu(int index) const { return frame.menuBar()->actions().at(index)->menu(); }
};

QStringList texts(const QList<QAction*>& actions)
{
    QStringList result;
    for (QAction* action : actions) result << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

} // namespace

class TestMainWin : public QObject {
    Q_OBJECT

private slots:
    void start_state();
    void frame_has_a_fixed_centred_place();
    void menus_and_tool_bar();
    void options_follow_the_radio_buttons_data();
    void options_follow_the_radio_buttons();
    void undetag_then_ipf_keeps_u();
    void typed_arguments_are_replaced_by_a_click();
    void open_dialog_answers_data();
    void open_dialog_answers();
    void open_dialog_reports_its_error();
    void real_open_dialog_takes_an_existing_file();
    void typed_source_path_leaves_detag_disabled();
    void tool_bar_hint_on_enter_data();
    void tool_bar_hint_on_enter();
    void menu_hint_on_highlight();
    void about_dialog_closes_data();
    void about_dialog_closes();
    void about_dialog_texts_from_the_command();
};

void TestMainWin::start_state()
{
    Window w;
    QTRY_COMPARE(w.arguments(), QStringLiteral(" I"));
    QVERIFY(child<QRadioButton>(w.client, "ipf_button")->isChecked());
    QVERIFY(child<QRadioButton>(w.client, "plain_button")->isChecked());
    for (const char* other : {"html_button", "custom_button", "code_button", "undetag_button"})
        QVERIFY2(!child<QRadioButton>(w.client, other)->isChecked(), other);
    QCOMPARE(w.source(), QStringLiteral("Source File"));
    auto* list = child<QListWidget>(w.client, "message_list");
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Messages"));
    auto* gauge = child<QProgressBar>(w.client, "progress_gauge");
    QCOMPARE(gauge->value(), 0);
    QCOMPARE(gauge->text(), QStringLiteral("0%"));
    QVERIFY(w.enabled(CM_SELECT));
    QVERIFY(!w.enabled(CM_DETAG));
    QVERIFY(w.enabled(CM_ABOUT));
    QCOMPARE(w.frame.statusBar()->currentMessage(), QString());
    QCOMPARE(w.frame.windowTitle(), QStringLiteral("DETAG v 2.00"));
    QVERIFY(w.frame.windowIcon().availableSizes().contains(QSize(32, 32)));
}

void TestMainWin::frame_has_a_fixed_centred_place()
{
    Window w;
    QCOMPARE(w.frame.minimumSize(), QSize(425, 400));
    QCOMPARE(w.frame.maximumSize(), QSize(425, 400));
    Qt::WindowFlags flags = w.frame.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QRect screen = w.frame.screen()->geometry();
    QCOMPARE(w.frame.pos(), QPoint(screen.width() / 2 - 212, screen.height() / 2 - 200));
    w.frame.resize(600, 500);
    QCOMPARE(w.frame.size(), QSize(425, 400));
}

void TestMainWin::menus_and_tool_bar()
{
    Window w;
    QCOMPARE(texts(w.frame.menuBar()->actions()), (QStringList{"&File", "&Info"}));
    QCOMPARE(texts(w.menu(0)->actions()), (QStringList{"Se&lect...", "-", "&Detag", "-", "&Exit..."}));
    QCOMPARE(texts(w.menu(1)->actions()), (QStringList{"&About..."}));
    QCOMPARE(w.menu(0)->actions().at(4)->statusTip(), QString()); // exit: no hint

    QToolBar* bar = w.tool_bar();
    QCOMPARE(bar->iconSize(), QSize(32, 32));
    QCOMPARE(bar->font().pointSize(), 10);
    QCOMPARE(w.frame.statusBar()->font().pointSize(), 10);
    QRect select = bar->widgetForAction(w.frame.command(CM_SELECT))->geometry();
    QRect detag = bar->widgetForAction(w.frame.command(CM_DETAG))->geometry();
    QWidget* about_button = bar->widgetForAction(w.frame.command(CM_ABOUT));
    QRect about = about_button->geometry();
    QVERIFY(select.right() < detag.left());
    QVERIFY2(about.left() - detag.right() >= 47 * 6, "the wide gap before About");
    QVERIFY2(about_button->isVisible() && about.right() < bar->width(), "About stays on the bar");
}

void TestMainWin::options_follow_the_radio_buttons_data()
{
    QTest::addColumn<QString>("file_type");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("arguments");
    const char* types[] = {"ipf_button", "html_button", "custom_button"};
    const char* operations[] = {"plain_button", "code_button", "undetag_button"};
    const char* table[3][3] = {{" I", " i", " u"}, {" H", " h", " u"}, {" C on off", " c on off", " u"}};
    for (int t = 0; t < 3; ++t) {
        for (int o = 0; o < 3; ++o) {
            QTest::addRow("%s %s", types[t], operations[o]) << types[t] << operations[o] << table[t][o];
        }
    }
}

void TestMainWin::options_follow_the_radio_buttons()
{
    QFETCH(QString, file_type);
    QFETCH(QString, operation);
    QFETCH(QString, arguments);
    Window w;
    QTRY_COMPARE(w.arguments(), QStringLiteral(" I"));
    // Operation first, then file type, so that each click must change what the other set.
    w.click(qPrintable(operation));
    w.click(qPrintable(file_type));
    QTRY_COMPARE(w.arguments(), arguments);
    QVERIFY(child<QRadioButton>(w.client, qPrintable(file_type))->isChecked());
    QVERIFY(child<QRadioButton>(w.client, qPrintable(operation))->isChecked());
}

void TestMainWin::undetag_then_ipf_keeps_u()
{
    Window w;
    w.click("html_button");
    w.click("undetag_button");
    QTRY_COMPARE(w.arguments(), QStringLiteral(" u"));
    w.click("ipf_button");
    QTest::qWait(20);
    QCOMPARE(w.arguments(), QStringLiteral(" u"));
    w.click("code_button");
    QTRY_COMPARE(w.arguments(), QStringLiteral(" i"));
}

void TestMainWin::typed_arguments_are_replaced_by_a_click()
{
    Window w;
    auto* field = child<QLineEdit>(w.client, "options_edit");
    QTRY_COMPARE(field->text(), QStringLiteral(" I"));
    field->clear();
    QTest::keyClicks(field, QStringLiteral(" c { }"));
    QCOMPARE(field->text(), QStringLiteral(" c { }"));
    w.click("html_button");
    QTRY_COMPARE(field->text(), QStringLiteral(" H"));
}

void TestMainWin::open_dialog_answers_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("detag_enabled");
    QTest::newRow("OK") << true << "/data/my guide.ipf" << true;
    QTest::newRow("cancel") << false << "Source File" << false;
}

void TestMainWin::open_dialog_answers()
{
    QFETCH(bool, ok);
    QFETCH(QString, source);
    QFETCH(bool, detag_enabled);
    Window w;
    w.client->open_dialog = [&](QWidget* parent) {
        if (parent != w.client) qWarning("the Open dialog must belong to the main window");
        return OpenAnswer{ok, ok ? source : QString(), 0};
    };
    w.frame.command(CM_SELECT)->trigger();
    QCOMPARE(w.source(), source);
    QCOMPARE(w.enabled(CM_DETAG), detag_enabled);
    QCOMPARE(w.client->run_enabled, detag_enabled ? 1 : 0);
}

void TestMainWin::open_dialog_reports_its_error()
{
    Window w;
    w.client->open_dialog = [](QWidget*) { return OpenAnswer{false, {}, 12}; };
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    when_modal([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box) return dialog->close();
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = int(box->buttons().size());
        QTest::keyClick(box, Qt::Key_Return);
        return true;
    });
    w.frame.command(CM_SELECT)->trigger();
    QCOMPARE(title, QStringLiteral("DETAG File Error"));
    QCOMPARE(text, QStringLiteral("Open data file dialog returned error #12"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);
    QCOMPARE(w.source(), QStringLiteral("Source File"));
    QVERIFY(!w.enabled(CM_DETAG));
}

void TestMainWin::real_open_dialog_takes_an_existing_file()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.ipf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    Window w;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    when_modal([&](QWidget* dialog) {
        auto* open = qobject_cast<QFileDialog*>(dialog);
        if (!open) return dialog->close();
        mode = open->fileMode();
        open->setDirectory(dir.path());
        open->selectFile(path);
        static_cast<QDialog*>(open)->accept();
        return true;
    });
    w.frame.command(CM_SELECT)->trigger();
    QCOMPARE(mode, QFileDialog::ExistingFile);
    QCOMPARE(w.source(), path);
    QVERIFY(w.enabled(CM_DETAG));
}

void TestMainWin::typed_source_path_leaves_detag_disabled()
{
    Window w;
    auto* field = child<QLineEdit>(w.client, "source_edit");
    field->clear();
    QTest::keyClicks(field, QStringLiteral(EXAMPLES_DIR "/guide.ipf"));
    QVERIFY(!w.enabled(CM_DETAG));
}

void TestMainWin::tool_bar_hint_on_enter_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("hint");
    QTest::newRow("Select") << CM_SELECT << select_hint;
    QTest::newRow("Detag, disabled") << CM_DETAG << detag_hint;
    QTest::newRow("About") << CM_ABOUT << about_hint;
}

void TestMainWin::tool_bar_hint_on_enter()
{
    QFETCH(int, command);
    QFETCH(QString, hint);
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.frame));
    QWidget* button = w.tool_bar()->widgetForAction(w.frame.command(command));
    QTest::mouseMove(w.client, QPoint(200, 290));
    QTest::mouseMove(button);
    QTRY_COMPARE(w.frame.statusBar()->currentMessage(), hint);
    QTest::mouseMove(w.client, QPoint(200, 290));
    QTRY_COMPARE(w.frame.statusBar()->currentMessage(), QString());
}

void TestMainWin::menu_hint_on_highlight()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.frame));
    QMenu* file = w.menu(0);
    QMenuBar* bar = w.frame.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().at(0)).center());
    QVERIFY(QTest::qWaitForWindowExposed(file));
    QAction* select = file->actions().at(0);
    QAction* exit = file->actions().at(4);
    QTest::mouseMove(file, file->actionGeometry(select).center());
    QTRY_COMPARE(w.frame.statusBar()->currentMessage(), select_hint);
    QTest::mouseMove(file, file->actionGeometry(exit).center());
    QTRY_COMPARE(w.frame.statusBar()->currentMessage(), QString());
    file->close();
}

void TestMainWin::about_dialog_closes_data()
{
    QTest::addColumn<int>("key"); // 0: click the button
    QTest::addColumn<int>("result");
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(QDialog::Accepted);
    QTest::newRow("Return") << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    QTest::newRow("Cool! button") << 0 << int(QDialog::Accepted);
}

void TestMainWin::about_dialog_closes()
{
    QFETCH(int, key);
    QFETCH(int, result);
    Window w;
    AboutDlg dialog(w.client);
    when_modal([key](QWidget* open) {
        if (key != 0)
            QTest::keyClick(open, Qt::Key(key));
        else
            QTest::mouseClick(open->findChild<QPushButton*>(), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), result);
}

void TestMainWin::about_dialog_texts_from_the_command()
{
    Window w;
    QString title;
    QStringList lines;
    QString button;
    bool is_default = false;
    bool modal_over_main = false;
    when_modal([&](QWidget* dialog) {
        title = dialog->windowTitle();
        modal_over_main = dialog->parentWidget() == w.client && qobject_cast<AboutDlg*>(dialog);
        auto labels = dialog->findChildren<QLabel*>();
        std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
        for (QLabel* label : labels) lines << label->text();
        auto* push = dialog->findChild<QPushButton*>();
        button = push->text();
        is_default = push->isDefault();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    w.frame.command(CM_ABOUT)->trigger();
    QVERIFY(modal_over_main);
    QCOMPARE(title, QStringLiteral("About DETAG"));
    QCOMPARE(lines, (QStringList{"A code detaging utility", "Version 2.0", "Program Design & Development", "by",
                                 "the detag developers", "for Linux and Qt 6"}));
    QCOMPARE(button, QStringLiteral(" Cool! "));
    QVERIFY(is_default);
}

QTEST_MAIN(TestMainWin)
#include "test_main_win.moc"
