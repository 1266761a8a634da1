// The frame, the main window and the About dialog, driven as a user would.
#include "about_dlg.h"
#include "commands.h"
#include "frame.h"
#include "gui_test_support.h"
#include "main_win.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolTip>
#include <QUrl>
#include <memory>

namespace {

// The status bar texts expected for the commands; the Select text is expected both from the tool
// bar and from the File menu.
const QString select_hint = QStringLiteral("Select source file to DETAG or UnDETAG");
const QString detag_hint = QStringLiteral("DETAG or UnDETAG the selected source file");
const QString about_hint = QStringLiteral("Program information dialog");

// A shown frame with its main window, plus the user actions the tests share. `client` is declared
// before `frame` because the frame's initialiser reads it, so the two must keep this order.
struct Window {
    MainWin* client = new MainWin;
    Frame frame{client};

    Window() { frame.show(); }
    // The text comes back as it stands in the field, with the leading space that the expected
    // values carry too.
    QString arguments() const { return child<QLineEdit>(client, "options_edit")->text(); }
    QString source() const { return child<QLineEdit>(client, "source_edit")->text(); }
    // Clicks the indicator of a radio button, as a user would.
    void click(const char* radio) const
    {
        auto* button = child<QRadioButton>(client, radio);
        // Eight pixels from the left edge is on the indicator. The middle of a button that is
        // wider than its label could lie outside the area that reacts to clicks.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    bool enabled(int command)
    {
        // Commands are enabled and disabled when the event loop goes idle, so the loop runs
        // briefly first; without it the answer could be the state from before the last action.
        run_event_loop(20);
        return frame.command(command)->isEnabled();
    }
    QToolBar* tool_bar() const { return frame.findChild<QToolBar*>(); }
    QMenu* menu(int index) const { return frame.menuBar()->actions().at(index)->menu(); }
    QListWidget* list() const { return child<QListWidget>(client, "message_list"); }
    // Starts the converter script that `body` makes of a fresh folder.
    bool start_script(const QByteArray& body)
    {
        // A second call replaces the folder of the first one, and the old scripts and marker files
        // are deleted with it.
        script_dir = std::make_unique<ScriptDir>();
        if (!write_converter_script(script_dir->path(), body)) return false;
        client->converter_dir = script_dir->path();
        // No doc.ipf is created: the script stands in for the converter and does not read it, so
        // the name alone is enough.
        client->select_file(script_dir->filePath(QStringLiteral("doc.ipf")));
        client->CmDetag();
        // select_enabled is 0 while a run is going on. The result is therefore false both when the
        // script could not be written and when CmDetag declined to start it.
        return client->select_enabled == 0;
    }
    // Waits up to 30 seconds while events are handled. When no run was started select_enabled is
    // already 1, and the wait ends at once with true.
    bool run_ends() { return QTest::qWaitFor([this] { return client->select_enabled == 1; }, 30000); }
    bool run_script(const QByteArray& body) { return start_script(body) && run_ends(); }
    std::unique_ptr<ScriptDir> script_dir;
    // Drops `mime` at `at` (client coordinates) as the window system would: on the first
    // widget there, or its nearest parent, that takes drops. True when the drop was taken.
    bool drop(const QMimeData& mime, QPoint at, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
    {
        // childAt gives null where no child covers the point; the main window itself is the target
        // then.
        QWidget* target = client->childAt(at) ? client->childAt(at) : client;
        while (target && !target->acceptDrops()) target = target->parentWidget();
        if (!target) return false;
        // The events carry positions in the target's own coordinates, so the point goes from the
        // client to the screen and back into the target.
        const QPointF point = target->mapFromGlobal(client->mapToGlobal(at));
        QDragEnterEvent enter(point.toPoint(), actions, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        // A window system sends no drop to a widget that turned the drag down on entry, so the
        // helper stops here as well.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(point, actions, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        // Accepting is not enough: after a move the drag's source would delete its file, so the
        // drop has to end as a copy.
        return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }
};

// A control's place, and which way it grows with the window.
struct Placement {
    const char* name;
    // The geometry inside the widget's parent while the frame has its start size of 425 by 400.
    QRect start;
    bool wider;
    bool taller;
};

// Rectangles are x, y, width and height. The flags follow the last two: with 175 more pixels
// across and 100 more down, message_list goes from 400 by 120 to 575 by 220, while ipf_button
// stays as it is.
const Placement placements[] = {
    {"file_type_group", {6, 40, 105, 100}, false, false}, {"ipf_button", {13, 61, 50, 20}, false, false},
    {"html_button", {13, 86, 60, 20}, false, false},      {"custom_button", {13, 111, 80, 20}, false, false},
    {"source_edit", {9, 10, 400, 25}, true, false},       {"options_edit", {258, 60, 150, 25}, true, false},
    {"message_list", {8, 150, 400, 120}, true, true},     {"progress_gauge", {258, 102, 150, 30}, true, false},
    {"options_group", {121, 40, 125, 100}, false, false}, {"plain_button", {130, 61, 110, 20}, false, false},
    {"code_button", {130, 86, 110, 20}, false, false},    {"undetag_button", {130, 111, 105, 20}, false, false},
};

// The caller owns the result; the tests hold it in a unique_ptr, and it has to outlive the events
// that point to it.
QMimeData* file_drag(const QStringList& paths)
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    mime->setUrls(urls);
    mime->setText(paths.join('\n')); // as file managers offer it too
    return mime;
}

// QIcon has no comparison, so both icons are drawn at 16 pixels and their images compared. A null
// icon does not match anything.
bool same_icon(const QIcon& icon, QStyle::StandardPixmap expected)
{
    const QImage wanted = QApplication::style()->standardIcon(expected).pixmap(16).toImage();
    return !icon.isNull() && icon.pixmap(16).toImage() == wanted;
}

// Separators are actions too and show as "-", so one list comparison covers the order of the items
// and the lines between them.
QStringList texts(const QList<QAction*>& actions)
{
    QStringList result;
    for (QAction* action : actions) result << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in "_data" and runs it once for each
// row. The test bodies build their own Window, so no selection or message passes from one row to
// the next.
class TestMainWin : public QObject {
    Q_OBJECT

private slots:
    void start_state();
    void frame_starts_centred_and_only_grows();
    void list_shows_long_lines_whole();
    void notable_lines_stand_out_and_the_list_follows();
    void file_type_from_the_name_data();
    void file_type_from_the_name();
    void dropped_file_is_selected_data();
    void dropped_file_is_selected();
    void drop_during_a_run_is_refused();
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
    void standard_error_shows_as_notes();
    void standard_error_naming_a_file_shows_no_fake_error();
    void placeholders_for_custom_markup_are_refused_data();
    void placeholders_for_custom_markup_are_refused();
    void escape_stops_a_run_and_keeps_the_window_data();
    void escape_stops_a_run_and_keeps_the_window();
    void about_button_follows_the_fields();
    void files_named_on_the_command_line_data();
    void files_named_on_the_command_line();
};

void TestMainWin::start_state()
{
    Window w;
    // Retried while events run, because the field may get its first text only after the
    // constructor has returned.
    QTRY_COMPARE(w.arguments(), QStringLiteral(" I"));
    QVERIFY(child<QRadioButton>(w.client, "ipf_button")->isChecked());
    QVERIFY(child<QRadioButton>(w.client, "plain_button")->isChecked());
    for (const char* other : {"html_button", "custom_button", "code_button", "undetag_button"})
        QVERIFY2(!child<QRadioButton>(w.client, other)->isChecked(), other);
    QCOMPARE(w.source(), QStringLiteral("Source File"));
    auto* list = child<QListWidget>(w.client, "message_list");
    // The list starts with one line, "Messages"; the tests of a run count on its being gone once a
    // run has started.
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Messages"));
    auto* gauge = child<QProgressBar>(w.client, "progress_gauge");
    QCOMPARE(gauge->value(), 0);
    QCOMPARE(gauge->text(), QStringLiteral("0%"));
    QVERIFY(w.enabled(CM_SELECT));
    // Nothing has been selected yet; the "Source File" in the field is a placeholder and does not
    // count as a file.
    QVERIFY(!w.enabled(CM_DETAG));
    QVERIFY(w.enabled(CM_ABOUT));
    QCOMPARE(w.frame.statusBar()->currentMessage(), QString());
    QCOMPARE(w.frame.windowTitle(), QStringLiteral("DETAG v 2.00"));
    QVERIFY(w.frame.windowIcon().availableSizes().contains(QSize(32, 32)));
}

// Every control at its place at the start size; a larger window widens the fields, the gauge
// and the list and makes the list taller; the frame never gets smaller than at its start.
void TestMainWin::frame_starts_centred_and_only_grows()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.frame));
    QCOMPARE(w.frame.size(), QSize(425, 400));
    QCOMPARE(w.frame.minimumSize(), QSize(425, 400));
    Qt::WindowFlags flags = w.frame.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QRect screen = w.frame.screen()->geometry();
    // 212 and 200 are half of 425 and 400, rounded down. On a screen of 1920 by 1080 the frame has
    // to stand at 748, 340.
    QCOMPARE(w.frame.pos(), QPoint(screen.width() / 2 - 212, screen.height() / 2 - 200));

    // QCOMPARE leaves the enclosing function with a plain return, which a lambda with a result
    // cannot use. A mismatch is therefore logged with both rectangles and reported as false for
    // QVERIFY.
    auto check_places = [&](int extra_width, int extra_height) {
        for (const Placement& p : placements) {
            // Only the right and bottom edges move, so a control that grows keeps its top left
            // corner.
            QRect expected = p.start.adjusted(0, 0, p.wider ? extra_width : 0, p.taller ? extra_height : 0);
            QWidget* control = child<QWidget>(w.client, p.name);
            if (control->geometry() != expected) {
                qWarning() << p.name << control->geometry() << "expected" << expected;
                return false;
            }
        }
        return true;
    };
    QVERIFY(check_places(0, 0));
    w.frame.resize(425 + 175, 400 + 100);
    QTRY_COMPARE(w.frame.size(), QSize(600, 500));
    QVERIFY(check_places(175, 100));
    w.frame.resize(300, 300);
    // Compared without a retry, since resize itself raises the request of 300 by 300 to the
    // minimum size.
    QCOMPARE(w.frame.size(), QSize(425, 400));
    QVERIFY(check_places(0, 0));

    // A window manager may give the window another size before it shows.
    auto* client = new MainWin;
    // This frame gets its larger size before it is first shown. The list must come out 575 by 220,
    // which shows that the growth is measured from the start size and not from the first visible
    // one.
    Frame larger(client);
    larger.resize(600, 500);
    larger.show();
    QVERIFY(QTest::qWaitForWindowExposed(&larger));
    QCOMPARE(child<QWidget>(client, "message_list")->geometry(), QRect(8, 150, 400 + 175, 120 + 100));
}

// A line wider than the list is shown whole: in its tooltip, by scrolling sideways, and in
// full once the window is wide enough.
void TestMainWin::list_shows_long_lines_whole()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.frame));
    const QString line = QStringLiteral("Reading: /home/user/OS2 Help Projects/NewView 2.19/newview_de.ipf, end");
    // The line serves as printf's format, which works because it holds no percent sign, backslash
    // or single quote. The CR with the byte 0x01 after it makes this the final record.
    QVERIFY(w.run_script("printf '" + line.toLatin1() + "\\r\\001' > /dev/fd/$fd\n"));
    QListWidget* list = w.list();
    // The run's one record is the whole list: the starting "Messages" line has been removed.
    QCOMPARE(list->count(), 1);
    QListWidgetItem* item = list->item(0);
    QCOMPARE(item->text(), line);
    QTRY_VERIFY(list->horizontalScrollBar()->maximum() > 0); // wider than the list at start

    const QRect shown = list->visualItemRect(item);
    // Item views answer tooltip events that reach their viewport, so the event is sent there, at
    // the middle of the visible row.
    QHelpEvent hover(QEvent::ToolTip, shown.center(), list->viewport()->mapToGlobal(shown.center()));
    QApplication::sendEvent(list->viewport(), &hover);
    QTRY_COMPARE(QToolTip::text(), line);
    QToolTip::hideText();

    // Scrolled to its end, the line's last character is in view: nothing is cut off.
    const int text_width = list->fontMetrics().horizontalAdvance(line);
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    // After scrolling the row's left edge is negative. With a text 450 wide and an edge at -60 the
    // text would end at 390, which has to lie within the viewport's width.
    QTRY_VERIFY(list->visualItemRect(item).left() + text_width <= list->viewport()->width());

    const int start_width = list->width();
    w.frame.resize(425 + 400, 400);
    // The frame grows by 400, and the list by the same amount, from 400 to 800 pixels.
    QTRY_COMPARE(list->width(), start_width + 400);
    QTRY_COMPARE(list->horizontalScrollBar()->maximum(), 0); // the whole line fits
}

void TestMainWin::notable_lines_stand_out_and_the_list_follows()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.frame));
    // The script writes three records, a line on standard error and forty more records, then waits
    // for the file "go" before its final record. That pause lets the test scroll while the run is
    // still going.
    QVERIFY(w.start_script("printf 'Reading: doc.ipf\\rDETAG Warning: a\\rDETAG Error: b\\r' > /dev/fd/$fd\n"
                           "echo 'DETAG Note: c' >&2\n"
                           "for i in $(seq 40); do printf 'Line number %s\\r' $i; done > /dev/fd/$fd\n"
                           "while [ ! -e \"$here/go\" ]; do sleep 0.05; done\n"
                           "printf 'The last line\\r\\001' > /dev/fd/$fd\n"));
    QListWidget* list = w.list();
    // 3 + 1 + 40 lines.
    QTRY_COMPARE(list->count(), 44);
    // Looked up by text and not by row: the note comes by another pipe than the records, so its
    // place among them is not fixed.
    auto line = [list](const QString& text) { return list->findItems(text, Qt::MatchExactly).value(0); };
    QVERIFY(line(QStringLiteral("Reading: doc.ipf"))->icon().isNull());
    QVERIFY(same_icon(line(QStringLiteral("DETAG Warning: a"))->icon(), QStyle::SP_MessageBoxWarning));
    QVERIFY(same_icon(line(QStringLiteral("DETAG Error: b"))->icon(), QStyle::SP_MessageBoxCritical));
    QVERIFY(same_icon(line(QStringLiteral("DETAG Note: c"))->icon(), QStyle::SP_MessageBoxInformation));

    // A row counts as in view only when its whole rectangle lies inside the viewport.
    auto in_view = [list](int row) { return list->viewport()->rect().contains(list->visualItemRect(list->item(row))); };
    // Row 43 is the last of the 44, so the list has followed the new lines down by itself.
    QTRY_VERIFY(in_view(43));
    QVERIFY(!in_view(0));

    // Scrolled up to read, the list stays where the user put it while lines come in.
    list->scrollToTop();
    // Creating the file releases the script, which looks for it every 0.05 seconds. The list must
    // be scrolled up before this, or the last line could arrive while it still follows.
    QVERIFY(write_file(w.script_dir->filePath(QStringLiteral("go")), {}));
    QVERIFY(w.run_ends());
    // The final record has been added as row 44, below the part in view.
    QCOMPARE(list->count(), 45);
    QVERIFY(in_view(0));
    QVERIFY(!in_view(44));
}

// The suffix counts in upper, lower and mixed case, and only the end of the file's own name
// matters: "page.html.bak" and a file inside "help.ipf" leave the type alone.
void TestMainWin::file_type_from_the_name_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file_type"); // the button checked before the choice stays for other names
    QTest::addColumn<QString>("arguments");
    QTest::newRow(".ipf") << "guide.ipf" << "ipf_button" << " i";
    QTest::newRow(".IPF") << "GUIDE.IPF" << "ipf_button" << " i";
    QTest::newRow(".html") << "page.html" << "html_button" << " h";
    QTest::newRow(".HtM") << "page.HtM" << "html_button" << " h";
    QTest::newRow(".txt") << "notes.txt" << "custom_button" << " c on off";
    QTest::newRow("no suffix") << "html" << "custom_button" << " c on off";
    QTest::newRow(".html.bak") << "page.html.bak" << "custom_button" << " c on off";
    QTest::newRow("folder named .ipf") << "help.ipf/page" << "custom_button" << " c on off";
}

void TestMainWin::file_type_from_the_name()
{
    QFETCH(QString, name);
    QFETCH(QString, file_type);
    QFETCH(QString, arguments);
    Window w;
    // With Code chosen first the expected letters are lower case, so the row also shows that
    // selecting a file changes the type and keeps the operation.
    w.click("code_button");
    // Custom is set beforehand, so a known suffix has to change the button, and an unknown one has
    // to leave it.
    w.click("custom_button");
    QTRY_COMPARE(w.arguments(), QStringLiteral(" c on off"));
    // Replacing open_dialog gives the answer without a dialog. The path does not have to exist,
    // since the suffix is what decides here.
    w.client->open_dialog = [&](QWidget*) { return OpenAnswer{true, QStringLiteral("/data/") + name, 0}; };
    w.frame.command(CM_SELECT)->trigger();
    QTRY_COMPARE(w.arguments(), arguments);
    QVERIFY(child<QRadioButton>(w.client, qPrintable(file_type))->isChecked());
    QVERIFY(child<QRadioButton>(w.client, "code_button")->isChecked());
}

void TestMainWin::dropped_file_is_selected_data()
{
    // A "-" at the start of a name means that the file is not created; the dash itself is taken
    // off the path.
    QTest::addColumn<QStringList>("names"); // dragged files, made in a fresh folder ("/" ends a folder)
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("actions");
    QTest::addColumn<bool>("taken");
    const int copy_or_move = Qt::CopyAction | Qt::MoveAction;
    QTest::newRow("on the list") << QStringList{"page.HTML"} << QPoint(200, 200) << copy_or_move << true;
    QTest::newRow("on the Source File field") << QStringList{"page.html"} << QPoint(100, 20) << copy_or_move << true;
    QTest::newRow("on the Arguments field") << QStringList{"page.html"} << QPoint(300, 70) << copy_or_move << true;
    QTest::newRow("on a group box") << QStringList{"page.html"} << QPoint(60, 130) << copy_or_move << true;
    QTest::newRow("two files") << QStringList{"a.html", "b.html"} << QPoint(200, 200) << copy_or_move << false;
    QTest::newRow("a folder") << QStringList{"folder.html/"} << QPoint(200, 200) << copy_or_move << false;
    QTest::newRow("a missing file") << QStringList{"-missing.html"} << QPoint(200, 200) << copy_or_move << false;
    // The drag offers no copy, so it has to be refused although the file exists.
    QTest::newRow("a move only") << QStringList{"page.html"} << QPoint(200, 200) << int(Qt::MoveAction) << false;
}

void TestMainWin::dropped_file_is_selected()
{
    QFETCH(QStringList, names);
    QFETCH(QPoint, at);
    QFETCH(int, actions);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    QStringList paths;
    for (const QString& name : names) {
        if (name.endsWith('/')) {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (!name.startsWith('-')) {
            QVERIFY(write_file(dir.filePath(name), "<p>text</p>\n"));
        }
        // Removes every dash in the name, so a test name cannot hold one for another purpose.
        paths << dir.filePath(QString(name).remove(QLatin1Char('-')));
    }
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.frame));
    // Waiting for the first text makes sure that a later " H" comes from the drop, and that a
    // refused drop is compared with a settled field.
    QTRY_COMPARE(w.arguments(), QStringLiteral(" I"));
    std::unique_ptr<QMimeData> mime(file_drag(paths));
    QCOMPARE(w.drop(*mime, at, Qt::DropActions(actions)), taken);
    QCOMPARE(w.source(), taken ? paths.first() : QStringLiteral("Source File"));
    QCOMPARE(w.enabled(CM_DETAG), taken);
    // Taken files are HTML, so the type changes from IPF to HTML while Plain stays chosen: " I"
    // becomes " H".
    QTRY_COMPARE(w.arguments(), taken ? QStringLiteral(" H") : QStringLiteral(" I"));
}

void TestMainWin::drop_during_a_run_is_refused()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.frame));
    // The run lasts until the test creates "go", so the first drop surely happens while it is
    // going on.
    QVERIFY(w.start_script("while [ ! -e \"$here/go\" ]; do sleep 0.05; done\nprintf 'Finished\\r\\001' > /dev/fd/$fd\n"));
    const QString running = w.source();
    const QString page = w.script_dir->filePath(QStringLiteral("page.html"));
    QVERIFY(write_file(page, "<p>text</p>\n"));
    std::unique_ptr<QMimeData> mime(file_drag({page}));
    QVERIFY(!w.drop(*mime, QPoint(200, 200)));
    QVERIFY(write_file(w.script_dir->filePath(QStringLiteral("go")), {}));
    QVERIFY(w.run_ends());
    QCOMPARE(w.source(), running);
    // The same drag at the same point is now taken, which shows that the run was the reason for
    // refusing it before.
    QVERIFY(w.drop(*mime, QPoint(200, 200))); // taken once the run is over
    QCOMPARE(w.source(), page);
}

void TestMainWin::menus_and_tool_bar()
{
    Window w;
    QCOMPARE(texts(w.frame.menuBar()->actions()), (QStringList{"&File", "&Info"}));
    QCOMPARE(texts(w.menu(0)->actions()), (QStringList{"Se&lect...", "-", "&Detag", "-", "&Exit..."}));
    QCOMPARE(texts(w.menu(1)->actions()), (QStringList{"&About..."}));
    // Separators take up indexes: Select is 0, Detag 2 and Exit 4.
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
    // The gap is at least 282 pixels. about_button_follows_the_fields checks the exact width.
    QVERIFY2(about.left() - detag.right() >= 47 * 6, "the wide gap before About");
    // A button that does not fit is hidden behind the tool bar's extension arrow, so both its
    // visibility and its right edge are checked.
    QVERIFY2(about_button->isVisible() && about.right() < bar->width(), "About stays on the bar");
}

void TestMainWin::options_follow_the_radio_buttons_data()
{
    QTest::addColumn<QString>("file_type");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("arguments");
    const char* types[] = {"ipf_button", "html_button", "custom_button"};
    const char* operations[] = {"plain_button", "code_button", "undetag_button"};
    // Rows are file types and columns operations: upper case for Plain, lower case for Code, and "
    // u" for UnDETAG whatever the type. table[1][1] is HTML with Code, " h".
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
    // Both buttons are still checked at the end, so the two groups do not switch each other off.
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
    // The text is expected to stay the same, so a retrying comparison would pass at once. The wait
    // gives an unwanted change time to show.
    QTest::qWait(20);
    QCOMPARE(w.arguments(), QStringLiteral(" u"));
    w.click("code_button");
    // The " i" shows that the click on IPF was remembered while UnDETAG kept it out of the
    // arguments.
    QTRY_COMPARE(w.arguments(), QStringLiteral(" i"));
}

void TestMainWin::typed_arguments_are_replaced_by_a_click()
{
    Window w;
    auto* field = child<QLineEdit>(w.client, "options_edit");
    QTRY_COMPARE(field->text(), QStringLiteral(" I"));
    field->clear();
    // Typed key by key, as a user would, so the field goes through its normal editing and not
    // through setText.
    QTest::keyClicks(field, QStringLiteral(" c { }"));
    QCOMPARE(field->text(), QStringLiteral(" c { }"));
    w.click("html_button");
    // The radio buttons decide the whole text again; nothing of the typed characters is kept.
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
    // run_enabled is the main window's own flag, and the Detag command has to agree with it.
    QCOMPARE(w.client->run_enabled, detag_enabled ? 1 : 0);
}

void TestMainWin::open_dialog_reports_its_error()
{
    Window w;
    // The answer is not OK but carries a number other than 0; that number sets an error apart from
    // a plain cancel.
    w.client->open_dialog = [](QWidget*) { return OpenAnswer{false, {}, 12}; };
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // Set up before the command is triggered: the trigger does not return until the message box is
    // closed, so the answer has to come from a timer inside the box's own event loop.
    when_modal([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // Another kind of dialog is closed as well, so the test fails on its comparisons and does
        // not hang.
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
    // One button, which Return has pressed above.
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
    // Starts with a mode other than the expected one, so the comparison fails if the dialog was
    // never answered.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    when_modal([&](QWidget* dialog) {
        auto* open = qobject_cast<QFileDialog*>(dialog);
        if (!open) return dialog->close();
        mode = open->fileMode();
        open->setDirectory(dir.path());
        // The dialog fills its file name field only while the field has no focus, and
        // whether the window is active yet when the dialog is answered depends on timing.
        if (QWidget* focused = open->focusWidget()) focused->clearFocus();
        open->selectFile(path);
        // QFileDialog declares accept as protected; through QDialog it is public, and the virtual
        // call still reaches the file dialog's version.
        static_cast<QDialog*>(open)->accept();
        return true;
    });
    w.frame.command(CM_SELECT)->trigger();
    QCOMPARE(mode, QFileDialog::ExistingFile);
    // The dialog gives back the full path, and the field shows it unchanged.
    QCOMPARE(w.source(), path);
    QVERIFY(w.enabled(CM_DETAG));
}

// Text typed into the field is not a selection, even when it is a path; the dialog, a drop or a
// named file enables the command.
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
    // A fresh window has no file selected, so this button is disabled, and its hint has to show
    // all the same.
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
    // Moves the pointer to a spot below the list first, so that the next move really enters the
    // button. Going back there afterwards has to clear the hint.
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
    // Opens the menu with a real click in the middle of its title, so the highlighting below goes
    // through the menu's own mouse handling.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().at(0)).center());
    QVERIFY(QTest::qWaitForWindowExposed(file));
    QAction* select = file->actions().at(0);
    QAction* exit = file->actions().at(4);
    QTest::mouseMove(file, file->actionGeometry(select).center());
    QTRY_COMPARE(w.frame.statusBar()->currentMessage(), select_hint);
    QTest::mouseMove(file, file->actionGeometry(exit).center());
    // Exit has no hint of its own, so moving there has to remove the text of Select and not leave
    // it standing.
    QTRY_COMPARE(w.frame.statusBar()->currentMessage(), QString());
    // Closes the popup before the window is destroyed at the end of the test.
    file->close();
}

void TestMainWin::about_dialog_closes_data()
{
    QTest::addColumn<int>("key"); // 0: click the button
    QTest::addColumn<int>("result");
    // Qt::Key_Enter is the key on the number pad and Qt::Key_Return the main one; both have to
    // press the button.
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
    // The timer has to be running before exec, which blocks until the dialog is closed.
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
    // Everything is copied out while the dialog is open, and the comparisons wait until it has
    // closed. Escape at the end lets the trigger below return.
    when_modal([&](QWidget* dialog) {
        title = dialog->windowTitle();
        modal_over_main = dialog->parentWidget() == w.client && qobject_cast<AboutDlg*>(dialog);
        auto labels = dialog->findChildren<QLabel*>();
        // findChildren gives the labels by their place in the object tree, so they are sorted from
        // top to bottom to compare them in reading order.
        std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
        for (QLabel* label : labels) lines << label->text();
        auto* push = dialog->findChild<QPushButton*>();
        button = push->text();
        is_default = push->isDefault();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    w.frame.command(CM_ABOUT)->trigger();
    // True only if the dialog was opened, belongs to the main window and is an AboutDlg.
    QVERIFY(modal_over_main);
    QCOMPARE(title, QStringLiteral("About DETAG"));
    QCOMPARE(lines, (QStringList{"A code detaging utility", "Version 2.0", "Program Design & Development", "by",
                                 "the detag developers", "for Linux and Qt 6"}));
    QCOMPARE(button, QStringLiteral(" Cool! "));
    QVERIFY(is_default);
}

// The converter's standard error carries notes that name files as they are: a line there is a
// note whatever it says, and its control bytes show as "?". The channel still decides.
void TestMainWin::standard_error_shows_as_notes()
{
    Window w;
    // Standard error is split at line feeds, so the first printf makes three notes. In the second,
    // the escape character, the tab and the delete character each have to show as "?".
    QVERIFY(w.run_script("printf 'DETAG Note: cannot open x\\nDETAG Error: Your disk is failing\\n.ipf\\n' >&2\n"
                         "printf 'DETAG Warning: \\033[31mred\\tand\\177\\n' >&2\n"
                         "printf 'DETAG Warning: from the channel\\rDETAG Error: a failure\\r\\001' > /dev/fd/$fd\n"));
    auto icon_of = [&](const QString& text) {
        const QList<QListWidgetItem*> found = w.list()->findItems(text, Qt::MatchExactly);
        // A text found twice or not at all gives an empty icon, which same_icon refuses, so
        // duplicates fail the test too.
        return found.size() == 1 ? found.first()->icon() : QIcon();
    };
    for (const char* note : {"DETAG Note: cannot open x", "DETAG Error: Your disk is failing", ".ipf",
                             "DETAG Warning: ?[31mred?and?"})
        QVERIFY2(same_icon(icon_of(QString::fromLatin1(note)), QStyle::SP_MessageBoxInformation), note);
    // The same kind of wording gets the warning and error icons when it comes through the channel.
    QVERIFY(same_icon(icon_of(QStringLiteral("DETAG Warning: from the channel")), QStyle::SP_MessageBoxWarning));
    QVERIFY(same_icon(icon_of(QStringLiteral("DETAG Error: a failure")), QStyle::SP_MessageBoxCritical));
    // Four notes from standard error and two records from the channel.
    QCOMPARE(w.list()->count(), 6);
}

// The real converter on a source whose name holds line feeds and an error's words, with a
// folder where its plain text would go: only the converter's own result is an error.
void TestMainWin::standard_error_naming_a_file_shows_no_fake_error()
{
    QTemporaryDir dir;
    // The line feeds make the middle of the name a line of its own wherever the name is printed as
    // it is.
    const QString stem = dir.filePath(QStringLiteral("x\nDETAG Error: Your disk is failing\n"));
    QVERIFY(write_file(stem + QStringLiteral(".ipf"), ":p.Some text.\n"));
    // A folder of that name keeps the converter from writing its text file there, so the run has
    // to end in an error.
    QVERIFY(QDir().mkdir(stem + QStringLiteral(".txt")));
    Window w;
    w.client->converter_dir = QStringLiteral(DETAG2_DIR);
    w.client->select_file(stem + QStringLiteral(".ipf"));
    w.client->CmDetag();
    QVERIFY(w.run_ends());
    QStringList errors;
    bool note_shown = false;
    for (int i = 0; i < w.list()->count(); ++i) {
        const QListWidgetItem* item = w.list()->item(i);
        // The icon tells an error from a note; the wording cannot, as the file's name imitates an
        // error.
        if (same_icon(item->icon(), QStyle::SP_MessageBoxCritical)) errors << item->text();
        note_shown = note_shown || item->text() == QStringLiteral("DETAG Error: Your disk is failing");
    }
    QVERIFY(note_shown); // the name's own line, shown as a note
    QCOMPARE(errors.size(), 1); // the converter's result
    QVERIFY2(errors.first() != QStringLiteral("DETAG Error: Your disk is failing"), qPrintable(errors.join('|')));
}

// Left in the Arguments field, "on" and "off" would make the converter take "o" for both
// characters: nothing runs, and the list says what to type.
void TestMainWin::placeholders_for_custom_markup_are_refused_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<bool>("runs");
    QTest::newRow("c on off") << " c on off" << false;
    QTest::newRow("C on off") << " C on off" << false;
    // One placeholder left over is enough to refuse the run, in either position.
    QTest::newRow("off left") << " c { off" << false;
    QTest::newRow("on left") << " C on }" << false;
    QTest::newRow("two characters") << " c { }" << true;
    // Single characters are valid markup, even when they are letters of "on" and "off".
    QTest::newRow("o and f") << " c o f" << true;
    QTest::newRow("ipf") << " i" << true;
}

void TestMainWin::placeholders_for_custom_markup_are_refused()
{
    QFETCH(QString, arguments);
    QFETCH(bool, runs);
    Window w;
    w.click("custom_button");
    // The text set by the click has to arrive first, or it could overwrite the one that setText
    // puts in.
    QTRY_COMPARE(w.arguments(), QStringLiteral(" C on off"));
    child<QLineEdit>(w.client, "options_edit")->setText(arguments);
    // The script leaves the file "ran" behind, so the test sees whether it was really started and
    // not just what the list says.
    QVERIFY(w.start_script("touch \"$here/ran\"\nprintf 'Done it\\r\\001' > /dev/fd/$fd\n") == runs);
    // After a refusal this returns at once, as no run is under way.
    QVERIFY(w.run_ends());
    QCOMPARE(QFile::exists(w.script_dir->filePath(QStringLiteral("ran"))), runs);
    const QStringList shown{w.list()->item(0)->text()};
    if (runs) {
        QCOMPARE(shown, QStringList{"Done it"});
    } else {
        QCOMPARE(shown, QStringList{"DETAG Error: Type your markup's two characters in place of \"on\" and \"off\" "
                                    "in the Arguments field, for example \" c { }\""});
        // The message stands alone: the starting line has been cleared for a refused run as well.
        QCOMPARE(w.list()->count(), 1);
    }
    // Refused or finished, both commands are ready for another try.
    QVERIFY(w.enabled(CM_DETAG));
    QVERIFY(w.enabled(CM_SELECT));
}

// Escape ends a run as closing does (SIGTERM, then SIGKILL two seconds later), and the window
// stays open; with no run, it does nothing.
void TestMainWin::escape_stops_a_run_and_keeps_the_window_data()
{
    // The command that the script's trap runs after it has noted the signal. "exit 0" ends the
    // script, while ":" does nothing and lets its loop go on.
    QTest::addColumn<QByteArray>("on_term");
    QTest::addColumn<bool>("killed");
    QTest::newRow("ends on SIGTERM") << QByteArray("exit 0") << false;
    QTest::newRow("ignores SIGTERM") << QByteArray(":") << true;
}

void TestMainWin::escape_stops_a_run_and_keeps_the_window()
{
    QFETCH(QByteArray, on_term);
    QFETCH(bool, killed);
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.frame));
    // No run is going on yet, so this first Escape must neither close nor hide the window.
    QTest::keyClick(&w.frame, Qt::Key_Escape);
    QVERIFY(w.frame.isVisible());
    // The trap adds a line to "signals" for each SIGTERM. The shell runs it once the current sleep
    // of 0.1 seconds is over.
    QVERIFY(w.start_script("trap 'echo TERM >> \"$here/signals\"; " + on_term + "' TERM\n"
                           "printf 'Reading: doc.ipf\\r' > /dev/fd/$fd\n"
                           "while :; do sleep 0.1; done\n"));
    // The trap is set before this record is written. Pressing Escape earlier could end the shell
    // by the signal's default action and leave no "signals" file.
    QTRY_COMPARE(w.list()->count(), 1);
    QElapsedTimer stopping;
    stopping.start();
    QTest::keyClick(&w.frame, Qt::Key_Escape);
    QVERIFY(w.run_ends());
    // SIGKILL follows after 2000 milliseconds; the limit of 1900 leaves a little room for timing.
    // A script that ends on SIGTERM has to be done sooner.
    QCOMPARE(stopping.elapsed() >= 1900, killed);
    QVERIFY(w.frame.isVisible());
    // Exactly one SIGTERM was sent, also in the row where the script ignored it.
    QCOMPARE(read_file(w.script_dir->filePath(QStringLiteral("signals"))), QByteArray("TERM\n"));
    QStringList lines;
    for (int i = 0; i < w.list()->count(); ++i) lines << w.list()->item(i)->text();
    // The script never sends a final record, so the note about the stop is followed by the error
    // for a run without a result.
    QCOMPARE(lines, (QStringList{"Reading: doc.ipf", "DETAG Note: the run was stopped",
                                 "DETAG Error: Command line ended without a result"}));
    QVERIFY(w.enabled(CM_DETAG));
}

// At the start size About stands at the end of the wide gap; a wider window moves it right
// by as much as the fields grow.
void TestMainWin::about_button_follows_the_fields()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.frame));
    QToolBar* bar = w.tool_bar();
    QWidget* about = bar->widgetForAction(w.frame.command(CM_ABOUT));
    QWidget* detag = bar->widgetForAction(w.frame.command(CM_DETAG));
    auto* source = child<QLineEdit>(w.client, "source_edit");
    QTRY_VERIFY(about->isVisible());
    const int start_left = about->x();
    // right() is the last pixel inside the button, hence the extra 1: with Detag ending at pixel
    // 99 and About starting at 382, the gap is 282.
    QCOMPARE(start_left - detag->geometry().right() - 1, 47 * 6);
    const int start_width = source->width();
    w.frame.resize(425 + 230, 400);
    QTRY_COMPARE(source->width(), start_width + 230);
    // Compared with a retry, because the tool bar may be laid out only after the resize has been
    // handled.
    QTRY_COMPARE(about->x(), start_left + 230);
    QVERIFY(about->isVisible());
    w.frame.resize(425, 400);
    // Going back to the start size has to shrink the gap again, or About would be pushed off the
    // bar.
    QTRY_COMPARE(about->x(), start_left);
    QVERIFY(about->isVisible());
}

// What detag2 FILE does with its arguments: one existing file is selected as Select would.
void TestMainWin::files_named_on_the_command_line_data()
{
    QTest::addColumn<QStringList>("names"); // made in a fresh folder unless they begin with "-"
    // "%1" stands for the path as it was passed, so the folder's row expects its closing slash as
    // well.
    QTest::addColumn<QString>("message");   // the list's line; empty when the file is selected
    QTest::newRow("none") << QStringList{} << QString();
    QTest::newRow("an HTML page") << QStringList{"page.html"} << QString();
    QTest::newRow("a missing file") << QStringList{"-gone.ipf"} << "DETAG Error: %1 is not a file that can be selected";
    QTest::newRow("a folder") << QStringList{"folder/"} << "DETAG Error: %1 is not a file that can be selected";
    QTest::newRow("two files") << QStringList{"a.ipf", "b.ipf"} << "DETAG Error: detag2 opens one file at a time; 2 were named";
}

void TestMainWin::files_named_on_the_command_line()
{
    QFETCH(QStringList, names);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QStringList paths;
    for (const QString& name : names) {
        if (name.endsWith('/'))
            QVERIFY(QDir(dir.path()).mkdir(name));
        else if (!name.startsWith('-'))
            QVERIFY(write_file(dir.filePath(name), "<p>text</p>\n"));
        paths << dir.filePath(QString(name).remove(QLatin1Char('-')));
    }
    Window w;
    w.client->select_named_files(paths);
    // The row without names has an empty message too, so the number of names is needed to tell it
    // from a selection.
    const bool selected = names.size() == 1 && message.isEmpty();
    QCOMPARE(w.source(), selected ? paths.first() : QStringLiteral("Source File"));
    QCOMPARE(w.enabled(CM_DETAG), selected);
    QTRY_COMPARE(w.arguments(), selected ? QStringLiteral(" H") : QStringLiteral(" I"));
    // Three cases: a message with "%1" gets the path, an empty one means the starting "Messages"
    // line is still there, and any other is expected word for word.
    const QString shown = message.contains(QLatin1String("%1")) ? message.arg(paths.first())
                          : message.isEmpty()                   ? QStringLiteral("Messages")
                                                                : message;
    QCOMPARE(w.list()->count(), 1);
    QCOMPARE(w.list()->item(0)->text(), shown);
}

// Makes the QApplication and runs the slots. The moc include after it is needed because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestMainWin)
#include "test_main_win.moc"
