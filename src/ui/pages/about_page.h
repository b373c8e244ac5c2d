// The about page: the brand, what the program does and a way to its home page.
#pragma once

#include <functional>

#include "ui/pages.h"

namespace pellucor::ui {

// Opens a web address with the desktop's default handler.
using OpenAddress = std::function<void(const QString& address)>;

class AboutPage : public SimplePage {
    Q_OBJECT
public:
    AboutPage(const QString& homepage, OpenAddress open_address, QWidget* parent = nullptr);

private:
    QString homepage_;
    OpenAddress open_address_;
};

}  // namespace pellucor::ui
