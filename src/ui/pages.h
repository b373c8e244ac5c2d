// The page base and the scroll wrapper every page sits in.
#pragma once

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace pellucor::ui {

// The same wrapper as `scroll_page`: pages that grow taller than the window sit in it.
QWidget* wrap_scroll(QWidget* page);

// The plain page base: an optional muted subtitle over the `body` layout the subclass fills.
// The title is kept but not shown; the main window's header names the page.
class SimplePage : public QWidget {
    Q_OBJECT
public:
    explicit SimplePage(const QString& title, const QString& subtitle = {},
                        QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& subtitle() const { return subtitle_; }

protected:
    QVBoxLayout* body() const { return body_; }

private:
    QString title_;
    QString subtitle_;
    QVBoxLayout* body_;
};

}  // namespace pellucor::ui
