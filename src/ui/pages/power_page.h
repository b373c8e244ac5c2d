// The 电源计划 page: the active scheme, the quick-switch row and one card per catalogue plan
// with its live status; switching to or installing a plan after a confirmation. It reads and
// acts only through the feature bridge, always on a worker thread (a listing runs up to
// seventeen powercfg processes; an install may download a file), and is rebuilt from the
// bridge's answer on every visit and after every apply.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantMap>
#include <functional>

#include "core/bridge/features_api.h"
#include "platform/platform.h"
#include "ui/elevation_offer.h"
#include "ui/jobs.h"
#include "ui/pages.h"

namespace pellucor::ui {

class PowerPage : public SimplePage {
    Q_OBJECT
public:
    explicit PowerPage(platform::Platform& platform, BridgeSettings settings = {},
                       QWidget* parent = nullptr);

    // Empties the content and rebuilds it from a fresh plan listing. A call while the page is
    // busy is remembered and runs when the running work ends.
    void load();

    bool is_busy() const { return worker_.running(); }
    QWidget* content() const { return content_; }
    QLabel* busy_label() const { return busy_label_; }
    ElevationOffer* elevation_offer() const { return elevation_; }
    const QList<QPushButton*>& quick_buttons() const { return quick_buttons_; }
    // The change journal's run of the last apply (empty when it changed nothing).
    const QString& last_run_id() const { return last_run_id_; }

signals:
    void load_requested();
    // The content now shows a listing (or its failure line).
    void plans_shown();
    // An apply has answered; its box is open and the page is reloading.
    void plan_applied(const QString& key, bool ok, const QString& text);

private:
    void clear_content();
    void show_listing(const FeatureResult& answer);
    QWidget* build_hero(const FeatureResult& answer, const QMap<QString, QVariantMap>& by_key);
    void add_group(const QString& caption, const QList<QVariantMap>& plans);
    void _apply_plan(const QVariantMap& plan);
    void start_load();
    void set_busy_text(const QString& text);

    platform::Platform& platform_;
    BridgeSettings settings_;
    QVBoxLayout* content_layout_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* busy_label_ = nullptr;
    ElevationOffer* elevation_ = nullptr;
    QList<QPushButton*> quick_buttons_;
    JobHandle worker_;
    bool reload_wanted_ = false;
    QString last_run_id_;
};

}  // namespace pellucor::ui
