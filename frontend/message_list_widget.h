// The message list: its lines are measured once, as they are added, and not again at every
// layout, where many long lines would stall the window.
#pragma once

#include <QListWidget>

class MessageListWidget : public QListWidget {
public:
    using QListWidget::QListWidget;

    void add_measured(QListWidgetItem* item)
    {
        addItem(item);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        item->setData(Qt::SizeHintRole, itemDelegate()->sizeHint(option, indexFromItem(item)));
    }
};
