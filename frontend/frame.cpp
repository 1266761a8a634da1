#include "frame.h"

#include "commands.h"
#include "main_win.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

namespace {

constexpr int frame_width = 425;
constexpr int frame_height = 400;
constexpr int border = 1; // the system border width, the unit of the tool bar's gaps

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
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setContextMenuPolicy(Qt::NoContextMenu); // the bars stay where they are
    setCentralWidget(client);
    create_actions();
    create_menus();
    create_tool_bar();
    create_status_bar();
    place();

    // Command states are refreshed whenever the program goes idle.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &Frame::update_command_states);
    update_command_states();
}

// Centred on the screen, of a fixed size.
void Frame::place()
{
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    setFixedSize(frame_width, frame_height);
    move(screen.width() / 2 - frame_width / 2, screen.height() / 2 - frame_height / 2);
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
    bar->addWidget(gap(bar, 47 * 6));
    bar->addAction(actions[CM_ABOUT]);
}

// Shows the hints only, with no size grip on a window of fixed size.
void Frame::create_status_bar()
{
    statusBar()->setFont(bar_font());
    statusBar()->setSizeGripEnabled(false);
}

void Frame::update_command_states()
{
    client->CeSelect(actions[CM_SELECT]);
    client->CeDetag(actions[CM_DETAG]);
    client->CeAbout(actions[CM_ABOUT]);
}
