// The message list: the lines of a run, as they come, within the list's limits.
#include "main_win.h"
#include "message_list_widget.h"

#include <QListWidget>
#include <QScrollBar>
#include <QStyle>

#include <optional>

namespace {

constexpr int cost_role = Qt::UserRole; // the characters an item holds, text and tooltip

// Errors, warnings and notes carry an icon. The converter's standard error carries notes that
// name files as they are, so its lines never pass for an error or a warning by their text.
std::optional<QStyle::StandardPixmap> message_icon(const MessageLine& line)
{
    switch (line.origin) {
    case LineOrigin::errors:
        return QStyle::SP_MessageBoxInformation;
    case LineOrigin::output:
        return std::nullopt;
    case LineOrigin::channel:
    case LineOrigin::front_end:
        break;
    }
    if (line.text.startsWith(QLatin1String("DETAG Error:"))) return QStyle::SP_MessageBoxCritical;
    if (line.text.startsWith(QLatin1String("DETAG Warning:"))) return QStyle::SP_MessageBoxWarning;
    if (line.text.startsWith(QLatin1String("DETAG Note:"))) return QStyle::SP_MessageBoxInformation;
    return std::nullopt;
}

QString dropped_text(std::size_t dropped)
{
    return QStringLiteral("(%1 earlier lines dropped: the list keeps the last %2)").arg(dropped).arg(max_kept_lines);
}

} // namespace

void MainWin::clear_messages()
{
    message_list->clear();
    dropped_lines = 0;
    kept_chars = 0;
    dropped_header = nullptr;
}

void MainWin::add_message(const QString& line) { add_messages({{line, LineOrigin::front_end}}, 0); }

// The list follows its last line unless the user has scrolled up to read an earlier one.
void MainWin::add_messages(const std::vector<MessageLine>& lines, std::size_t dropped)
{
    const QScrollBar* bar = message_list->verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    for (const MessageLine& line : lines) {
        QListWidgetItem* item = list_item(line);
        kept_chars += item->data(cost_role).value<qsizetype>();
        message_list->add_measured(item);
    }
    dropped_lines += dropped;
    drop_oldest_lines();
    if (following) message_list->scrollToBottom();
}

// A line shows whole in its tooltip; one that was cut says so there.
QListWidgetItem* MainWin::list_item(const MessageLine& line) const
{
    auto* item = new QListWidgetItem(line.text);
    qsizetype cost = line.text.size();
    if (line.full_length > 0) {
        const QString tip = line.text + QStringLiteral("\n\n(This line is %1 bytes long; the list shows its first %2.)")
                                            .arg(line.full_length)
                                            .arg(max_line_bytes);
        item->setToolTip(tip);
        cost += tip.size();
    } else {
        item->setToolTip(line.text);
    }
    item->setData(cost_role, cost);
    if (auto icon = message_icon(line)) item->setIcon(style()->standardIcon(*icon));
    return item;
}

// The oldest lines go first, all in one removal; the first line then says how many went.
void MainWin::drop_oldest_lines()
{
    const int first = dropped_header ? 1 : 0;
    const int kept = message_list->count() - first;
    int excess = 0;
    while (kept - excess > 1 &&
           (static_cast<std::size_t>(kept - excess) > max_kept_lines || kept_chars > max_kept_chars)) {
        kept_chars -= message_list->item(first + excess)->data(cost_role).value<qsizetype>();
        ++excess;
    }
    if (excess > 0) message_list->model()->removeRows(first, excess);
    dropped_lines += static_cast<std::size_t>(excess);
    if (dropped_lines == 0) return;
    if (!dropped_header) {
        dropped_header = new QListWidgetItem;
        message_list->insertItem(0, dropped_header);
    }
    dropped_header->setText(dropped_text(dropped_lines));
}
