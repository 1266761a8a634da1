// The About dialog.
#pragma once

#include <QDialog>

class AboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit AboutDlg(QWidget* parent);

private:
    void add_item(QWidget* item, int x, int y, int width, int height);
    void add_text(const QString& text, int x, int y);

    int pixels_x(int units) const;
    int pixels_y(int units) const;

    double unit_x; // a dialog unit in pixels: a quarter of the average character width
    double unit_y; // an eighth of the character height
};
