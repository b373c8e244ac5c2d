// Stand-ins for pages whose own units have not been written yet, so every slot of the main
// window already holds a page. Each is replaced by the real page class in its slot.
#pragma once

#include "ui/pages.h"

namespace pellucor::ui {

// A page that only says it is not available yet.
class PlaceholderPage : public SimplePage {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
};

// The power page's slot: the main window calls `load` on every visit so the plan list is read
// again; this stand-in only reports each call through `loaded`.
class PowerPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit PowerPage(QWidget* parent = nullptr);
    void load();

signals:
    void loaded();
};

}  // namespace pellucor::ui
