// The program's one main window: sidebar with the brand and ten navigation buttons, a header
// naming the current page with the administrator badge, the stack of every page (each built
// once) and the status bar.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "core/shell/settings.h"
#include "core/tweaks/shell_refresh.h"
#include "platform/platform.h"
#include "ui/widgets.h"

namespace pellucor::ui {

class PowerPage;

struct NavEntry {
    const char* page_id;
    const char* title;  // the button text and the header title
};

struct PageHint {
    const char* page_id;
    const char* hint;  // the header's second line
};

extern const std::span<const NavEntry> NAV_MAIN;
extern const std::span<const NavEntry> NAV_FOOT;
extern const std::span<const PageHint> HINTS;

// The page title of `page_id` (from both navigation groups), or empty when unknown.
QString page_title_of(const QString& page_id);
QString page_hint_of(const QString& page_id);

// Asks for an elevated restart that opens on the page `page_id`; true when the current instance
// should end.
using AdminRequest = std::function<bool(const QString& page_id)>;

// The size the window opens at: what its pages need at their smallest (so nothing on them is
// squeezed), at least the window's own minimum, and never beyond `available`, the screen's free
// area. (Qt's adjustSize stops at two thirds of the screen, which squeezes the home page.)
QSize opening_size(QSize content_minimum, QSize window_minimum, QSize available);

// When the window builds its pages: all in its constructor, or one per build_next_page() (the
// start-up builds them that way while the password gate waits, so the gate keeps answering).
enum class PageBuilding { now, stepwise };

class OptimizerMainWindow : public QMainWindow {
    Q_OBJECT
public:
    OptimizerMainWindow(platform::Platform& platform, core::IniDocument settings,
                        AdminRequest on_request_admin = {}, QWidget* parent = nullptr,
                        PageBuilding pages = PageBuilding::now);
    ~OptimizerMainWindow() override;

    // Builds the next page; once the last is built, places every page in the stack and opens
    // the home page. True while pages remain to be built.
    bool build_next_page();
    bool pages_built() const { return next_page_ == kPageCount; }

    // Gives the window its opening size on a screen whose free area is `available`.
    void fit_to_screen(QSize available);

    // Switches to the page of `page_id`; an unknown id changes nothing.
    void _go(const QString& page_id);

    QLabel* status_label() const { return status_label_; }
    QStackedWidget* stack() const { return stack_; }
    const std::vector<NavButton*>& nav_buttons() const { return nav_buttons_; }
    QLabel* header_title() const { return title_label_; }
    QLabel* header_hint() const { return hint_label_; }
    QLabel* admin_badge() const { return admin_badge_; }
    PowerPage* power_page() const { return power_page_; }
    QWidget* cleanup_page() const { return cleanup_page_; }
    QWidget* security_page() const { return security_page_; }
    // The widget standing in the stack for `page_id` (the scroll wrapper where there is one).
    QWidget* page_slot(const QString& page_id) const { return pages_.value(page_id); }
    // The page id of the stack's current widget.
    QString current_page_id() const;
    const AdminRequest& on_request_admin() const { return on_request_admin_; }

private:
    QWidget* build_sidebar();
    QWidget* build_header();
    QWidget* build_admin_badge();
    void add_nav_buttons(QVBoxLayout* layout, std::span<const NavEntry> entries);
    QWidget* make_page(const QString& page_id);
    // Builds the page and puts it in its place in the stack.
    void place_page(const QString& page_id);
    void connect_pages();
    void open_homepage(const QString& address);
    // Binds every page's offer of an elevated restart (ElevationOffer) to the callback.
    void bind_elevation_offers();

    platform::Platform& platform_;
    core::IniDocument settings_;
    AdminRequest on_request_admin_;
    // The program's one Explorer restarter, shared by every page that asks for a restart.
    ExplorerRestarter restarter_{platform_};
    std::vector<NavButton*> nav_buttons_;
    QLabel* title_label_ = nullptr;
    QLabel* hint_label_ = nullptr;
    QLabel* admin_badge_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    static constexpr std::size_t kPageCount = 10;
    std::size_t next_page_ = 0;             // in the build order
    QMap<QString, QWidget*> pages_;         // the stack's slots
    QMap<QString, QWidget*> page_widgets_;  // the pages themselves (inside their wrappers)
    PowerPage* power_page_ = nullptr;
    QWidget* cleanup_page_ = nullptr;
    QWidget* security_page_ = nullptr;
    QLabel* status_label_ = nullptr;
};

}  // namespace pellucor::ui
