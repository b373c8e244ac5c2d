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

}  // namespace pellucor::ui
