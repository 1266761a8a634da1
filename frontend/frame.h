// The main frame: title, menu bar, tool bar and status bar around the main window.
#pragma once

#include <QMainWindow>
#include <map>

class MainWin;

class Frame : public QMainWindow {
    Q_OBJECT

public:
    explicit Frame(MainWin* client);

    QAction* command(int id) const { return actions.at(id); }
    // Asks the main window's enable handlers for the state of every command.
    void update_command_states();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void create_actions();
    void create_menus();
    void create_tool_bar();
    void create_status_bar();

    MainWin* client;
    QWidget* about_gap = nullptr; // before About: it grows with the window, so that About stays
                                  // above the right end of the fields it belongs with
    std::map<int, QAction*> actions; // by command id
};
