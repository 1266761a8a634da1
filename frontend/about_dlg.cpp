/*
 * Lays out a small fixed-size dialog from coordinates in dialog units, scaled to pixels by the
 * dialog's font. The constructor measures the font first, because the sizes and places after that
 * go through pixels_x and pixels_y. Captions pass from add_text to add_item, which turns the
 * upward y axis into Qt's downward one.
 */
#include "about_dlg.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

// The layout is given in dialog units, y upwards from the bottom edge.
constexpr int dialog_width = 184;
constexpr int dialog_height = 100;
constexpr int text_width = 170;
constexpr int text_height = 8;

} // namespace

AboutDlg::AboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About DETAG"));
    QFontMetrics metrics(font());
    // With an average character 7 pixels wide a unit is 1.75 pixels, so a width of 184 units
    // becomes 322 pixels.
    unit_x = metrics.averageCharWidth() / 4.0;
    unit_y = metrics.height() / 8.0;
    setFixedSize(pixels_x(dialog_width), pixels_y(dialog_height));

    auto* cool = new QPushButton(QStringLiteral(" Cool! "), this);
    cool->setDefault(true);
    add_item(cool, 67, 4, 51, 14);
    connect(cool, &QPushButton::clicked, this, &QDialog::accept);
    add_text(QStringLiteral("Program Design & Development"), 6, 54);
    add_text(QStringLiteral("the detag developers"), 7, 34);
    add_text(QStringLiteral("A code detaging utility"), 6, 85);
    add_text(QStringLiteral("by"), 6, 44);
    add_text(QStringLiteral("Version 2.0"), 6, 73);
    add_item(new QGroupBox(this), 4, 69, 176, 30);
    add_item(new QGroupBox(this), 4, 22, 176, 46);
    add_text(QStringLiteral("for Linux and Qt 6"), 7, 25);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(pixels_x(50), screen->geometry().height() - pixels_y(50 + dialog_height));
}

void AboutDlg::add_item(QWidget* item, int x, int y, int width, int height)
{
    // The button at y 4, 14 high, gets its top 100 - 4 - 14 = 82 units below the upper edge.
    item->setGeometry(pixels_x(x), pixels_y(dialog_height - y - height), pixels_x(width), pixels_y(height));
}

int AboutDlg::pixels_x(int units) const { return static_cast<int>(units * unit_x + 0.5); }
int AboutDlg::pixels_y(int units) const { return static_cast<int>(units * unit_y + 0.5); }

void AboutDlg::add_text(const QString& text, int x, int y)
{
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    add_item(label, x, y, text_width, text_height);
}
