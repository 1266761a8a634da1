#include "frame.h"

#include "commands.h"
#include "main_win.h"

#include <QAbstractEventDispatcher>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

namespace {

constexpr int frame_width = 425;
constexpr int frame_height = 400;
constexpr int border = 1; // the system border width, the unit of the tool bar's gaps
constexpr int about_gap_width = 47 * 6 * border;

QFont bar_font()
{
    QFont font;
    font.setPointSize(10);
    return font;
}

// An empty gap of `borders` system border widths, six border heights high.
QWidget* gap(QWidget* parent, int borders)
{
    auto* gap = new QWidget(parent);
    gap->setFixedSize(borders * border, 6 * border);
    return gap;
}

} // namespace

Frame::Frame(MainWin* main_win) : client(main_win)
{
    setWindowTitle(QStringLiteral("DETAG v 2.00"));
    setWindowIcon(QIcon(QStringLiteral(":/images/detag2.xpm")));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setContextMenuPolicy(Qt::NoContextMenu); // the bars stay where they are
    setAcceptDrops(true);
    setCentralWidget(client);
    create_actions();
    create_menus();
    create_tool_bar();
    create_status_bar();
    place();
    // Escape ends a run under way, as closing the window would, and leaves the window open.
    connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, client, &MainWin::stop_run);

    // Command states are refreshed whenever the program goes idle.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &Frame::update_command_states);
    update_command_states();
}

// Centred on the screen at its start size, which is also its smallest: it can only grow.
void Frame::place()
{
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    setMinimumSize(frame_width, frame_height);
    resize(frame_width, frame_height);
    move(screen.width() / 2 - frame_width / 2, screen.height() / 2 - frame_height / 2);
    // The client's controls stand at their start places at the start size: the frame is laid
    // out once now, styled as it will be shown, to learn what that size leaves for the client
    // (a window manager may change the size before the window shows).
    ensurePolished();
    layout()->activate();
    client->set_start_size(client->size());
}

void Frame::create_actions()
{
    for (const Command& c : commands) {
        auto* action = new QAction(QIcon(QString::fromLatin1(c.image)), QString::fromLatin1(c.menu_text), this);
        action->setStatusTip(QString::fromLatin1(c.hint));
        action->setEnabled(false);
        actions[c.id] = action;
    }
    connect(actions[CM_SELECT], &QAction::triggered, client, &MainWin::CmSelect);
    connect(actions[CM_DETAG], &QAction::triggered, client, &MainWin::CmDetag);
    connect(actions[CM_ABOUT], &QAction::triggered, client, &MainWin::CmAbout);
}

void Frame::create_menus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(actions[CM_SELECT]);
    file->addSeparator();
    file->addAction(actions[CM_DETAG]);
    file->addSeparator();
    auto* exit = new QAction(QStringLiteral("&Exit..."), this); // no hint: it clears the bar
    connect(exit, &QAction::triggered, this, &QWidget::close);
    file->addAction(exit);
    QMenu* info = menuBar()->addMenu(QStringLiteral("&Info"));
    info->addAction(actions[CM_ABOUT]);
    for (QMenu* menu : {file, info}) connect(menu, &QMenu::aboutToShow, this, &Frame::update_command_states);
}

// Select, a small gap, Detag, and a wide gap that keeps About apart at the far end.
void Frame::create_tool_bar()
{
    QToolBar* bar = addToolBar(QStringLiteral("Commands"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize({32, 32});
    bar->setFont(bar_font());
    bar->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; }")); // the gaps alone part the buttons
    bar->addAction(actions[CM_SELECT]);
    bar->addWidget(gap(bar, 6));
    bar->addAction(actions[CM_DETAG]);
    about_gap = gap(bar, about_gap_width);
    bar->addWidget(about_gap);
    bar->addAction(actions[CM_ABOUT]);
}

void Frame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    about_gap->setFixedWidth(about_gap_width + std::max(0, width() - frame_width));
    // The bar was laid out for the old width: lay it out again now that the gap fits it.
    about_gap->parentWidget()->layout()->invalidate();
    about_gap->parentWidget()->layout()->activate();
}

// Shows the hints only.
void Frame::create_status_bar() { statusBar()->setFont(bar_font()); }

void Frame::update_command_states()
{
    client->CeSelect(actions[CM_SELECT]);
    client->CeDetag(actions[CM_DETAG]);
    client->CeAbout(actions[CM_ABOUT]);
}

// Drops are taken as copies, so that no source of the drag deletes what it thinks was moved.
void Frame::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void Frame::dragMoveEvent(QDragMoveEvent* event)
{
    if ((event->possibleActions() & Qt::CopyAction) && !client->dropped_file(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void Frame::dropEvent(QDropEvent* event)
{
    const QString path = client->dropped_file(event->mimeData());
    if (!(event->possibleActions() & Qt::CopyAction) || path.isEmpty()) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    client->select_file(path);
}
