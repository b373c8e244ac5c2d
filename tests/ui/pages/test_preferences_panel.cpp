// The 设置 and 游戏优化 pages on a sandbox PC: rows read from the registry, one write for quick
// repeated clicks, the dropdowns, and the recommendations.
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

#include "../../support/sandbox_fixture.h"
#include "core/journal/change_journal.h"
#include "core/journal/keep_task.h"
#include "core/settings/registry_toggle.h"
#include "core/tweaks/optimize.h"
#include "platform/install_folder.h"
#include "ui/jobs.h"
#include "ui/pages/gaming_panel.h"
#include "ui/pages/preferences_panel.h"
#include "ui/theme.h"

using namespace pellucor;
using namespace pellucor::ui;
using json = nlohmann::ordered_json;

namespace {

const std::string kAdvanced =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";

// Registry writes of one value, from the machine's journal.
std::vector<std::string> writes_of(const sandbox::SandboxPlatform& machine, const char* name) {
    std::vector<std::string> data;
    for (const auto& entry : machine.journal()) {
        if (entry.value("op", "") == "reg.set_value" && entry.value("name", "") == name)
            data.push_back(entry["data"].dump());
    }
    return data;
}

// The 保持优化 switch's setup for an installation in `folder`, the kept selection held in
// `kept`; whether the task may run from there is read from the disk, as the program does.
KeepTweaksSetup keep_setup_in(const std::filesystem::path& folder,
                              std::optional<std::string>& kept) {
    const platform::HostFileAccess store{[&kept] { return kept; },
                                         [&kept](const std::optional<std::string>& bytes) {
                                             kept = bytes;
                                             return std::string();
                                         }};
    const std::filesystem::path program = folder / "pellucor-cli";
    const std::filesystem::path kept_file = folder / "keep-selection.json";
    return {program.string(), {}, kept_file.string(), store, [program, folder, kept_file] {
                return platform::untrusted_keep_setup(program, folder / "pellucor.ini", kept_file);
            }};
}

const json kKeptSelection = {{"format", "pellucor-selection"},
                             {"version", 1},
                             {"optimize", {{"flags", {"disable_telemetry"}}}}};

void settle(const CustomizePanel& panel) {
    QTRY_VERIFY_WITH_TIMEOUT(
        !panel.is_refreshing() && !panel.is_applying() && panel.pending_jobs().isEmpty(), 5000);
}

}  // namespace

class TestSettingsPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { configure_app_theme(*qApp); }

    void the_change_journal_dialog_lists_runs_undoes_them_and_reapplies_drift() {
        auto machine = testing::make_sandbox(R"({"admin": true})");
        JobRunner jobs;  // made after the machine: its jobs end first
        const auto write = [](platform::Platform& p) {
            _write_registry(p, {{"HKCU\\Software\\Test", "A", std::int64_t{1}, {}}});
        };
        const auto id = journal::record_run(*machine, "系统优化", {}, write);
        ExplorerRestarter restarter(*machine);
        PreferencesPanel panel(*machine, restarter);
        settle(panel);
        panel.journal_button()->click();
        ChangeJournalDialog* dialog = panel.journal_dialog();
        QVERIFY(dialog != nullptr);
        QVERIFY(QTest::qWaitFor([&] { return dialog->run_list()->count() == 1; }, 20000));
        QVERIFY(dialog->run_list()->item(0)->text().contains(QStringLiteral("系统优化")));
        // A past run shows what it recorded, not a plan.
        dialog->run_list()->setCurrentRow(0);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return dialog->detail()->toPlainText().contains(QStringLiteral("已记录的变更"));
            },
            20000));
        QVERIFY(!dialog->detail()->toPlainText().contains(QStringLiteral("将要进行的变更")));

        // A value deleted behind the program's back is drift; re-apply writes it again.
        _delete_reg_value(*machine, "HKCU\\Software\\Test", "A");
        QSignalSpy checked(dialog, &ChangeJournalDialog::drift_checked);
        dialog->drift_button()->click();
        QVERIFY(dialog->busy());
        QVERIFY(checked.wait(20000));
        QVERIFY(dialog->detail()->toPlainText().contains(QStringLiteral("以下 1 项已偏离")));
        QSignalSpy reapplied(dialog, &ChangeJournalDialog::reapply_finished);
        dialog->reapply_button()->click();
        QVERIFY(reapplied.wait(20000));
        QVERIFY(journal::check_drift(*machine).items.empty());

        dialog->reload();
        QVERIFY(QTest::qWaitFor([&] { return dialog->run_list()->count() == 2; }, 20000));
        dialog->run_list()->setCurrentRow(1);  // the first run, older than the re-apply
        QSignalSpy undone(dialog, &ChangeJournalDialog::undo_finished);
        dialog->undo_button()->click();
        QVERIFY(undone.wait(20000));
        QVERIFY(dialog->detail()->toPlainText().contains(QStringLiteral("已还原")));
        auto key = machine->registry().open_key(platform::Hive::current_user, "Software\\Test",
                                                platform::RegAccess::read);
        QVERIFY(!key || !(*key)->query_value("A"));
        QVERIFY(id.has_value());
    }

    // A toggle flipped on either settings page is a run of the change journal with the page's
    // name and the registry values it wrote; undoing it from 变更记录 puts the values back.
    void a_flipped_toggle_is_a_journal_run_that_the_journal_dialog_undoes_data() {
        QTest::addColumn<bool>("game");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("设置") << false << "show_file_extensions"
                              << "设置" << QString::fromStdString(kAdvanced) << "HideFileExt";
        QTest::newRow("游戏优化") << true << "game_mode"
                                  << "游戏优化"
                                  << "HKCU\\Software\\Microsoft\\GameBar"
                                  << "AutoGameModeEnabled";
    }

    void a_flipped_toggle_is_a_journal_run_that_the_journal_dialog_undoes() {
        QFETCH(bool, game);
        QFETCH(QString, setting);
        QFETCH(QString, origin);
        QFETCH(QString, key);
        QFETCH(QString, value);
        auto machine = testing::make_sandbox(R"({"admin": true})");
        JobRunner jobs;  // made after the machine: its jobs end first
        ExplorerRestarter restarter(*machine);
        std::unique_ptr<CustomizePanel> page;
        if (game)
            page = std::make_unique<GamingPanel>(*machine);
        else
            page = std::make_unique<PreferencesPanel>(*machine, restarter);
        settle(*page);
        QCheckBox* box = page->check_box(setting);
        const bool was = box->isChecked();
        box->click();
        settle(*page);

        const journal::JournalListing listing = journal::load_runs(*machine);
        QCOMPARE(listing.runs.size(), std::size_t{1});
        const journal::Run& run = listing.runs.front();
        QCOMPARE(QString::fromStdString(run.origin), origin);
        QCOMPARE(QString::fromStdString(run.id), page->last_run_id());
        QCOMPARE(run.selection["settings"][setting.toStdString()], json(!was));
        const auto wrote = std::find_if(run.changes.begin(), run.changes.end(), [&](const auto& c) {
            return c.kind == journal::TargetKind::registry_value &&
                   QString::fromStdString(c.target) == key &&
                   QString::fromStdString(c.name) == value;
        });
        QVERIFY(wrote != run.changes.end());
        QVERIFY(wrote->before.is_null());  // the value did not exist before the flip

        // Undo from 变更记录 (on the 设置 page): the value is gone again.
        PreferencesPanel settings(*machine, restarter);
        settle(settings);
        settings.journal_button()->click();
        ChangeJournalDialog* dialog = settings.journal_dialog();
        QVERIFY(QTest::qWaitFor([&] { return dialog->run_list()->count() == 1; }, 20000));
        QVERIFY(dialog->run_list()->item(0)->text().contains(origin));
        dialog->run_list()->setCurrentRow(0);
        // As the main window does: the game page hears of undos made on the settings page.
        if (game)
            QObject::connect(&settings, &PreferencesPanel::machine_changed_by_journal, page.get(),
                             &CustomizePanel::refresh_states);
        QSignalSpy undone(dialog, &ChangeJournalDialog::undo_finished);
        dialog->undo_button()->click();
        QVERIFY(undone.wait(20000));
        const auto path = QString(key).section(QLatin1Char('\\'), 1).toStdString();
        auto opened = machine->registry().open_key(platform::Hive::current_user, path,
                                                   platform::RegAccess::read);
        QVERIFY(!opened || !(*opened)->query_value(value.toStdString()));
        // The page showing the setting reads the machine again by itself.
        CustomizePanel& shown = game ? *page : settings;
        settle(shown);
        QCOMPARE(shown.check_box(setting)->isChecked(), was);
    }

    void three_flips_within_the_debounce_write_the_last_state_once() {
        auto machine = testing::make_sandbox();
        JobRunner jobs;  // made after the machine: its jobs end first
        ExplorerRestarter restarter(*machine);
        PreferencesPanel panel(*machine, restarter);
        settle(panel);
        QCheckBox* box = panel.check_box("show_file_extensions");
        QCOMPARE(box->isChecked(), false);  // HideFileExt absent: default 1, extensions hidden
        QCOMPARE(panel.state_label("show_file_extensions")->text(), QStringLiteral("已关闭"));
        box->click();
        QTest::qWait(100);
        box->click();
        QTest::qWait(100);
        box->click();
        settle(panel);
        QCOMPARE(writes_of(*machine, "HideFileExt"), std::vector<std::string>{"0"});
        QCOMPARE(panel.state_label("show_file_extensions")->text(), QStringLiteral("已开启"));
        QCOMPARE(testing::runs_starting_with(*machine, "taskkill /F /IM explorer.exe"), 1);
    }

    void dropdowns_show_the_stored_option_and_write_a_choice() {
        auto machine = testing::make_sandbox(
            R"({"registry": {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced": )"
            R"({"TaskbarAl": {"type": "REG_DWORD", "data": 0}}}})");
        JobRunner jobs;  // made after the machine: its jobs end first
        ExplorerRestarter restarter(*machine);
        PreferencesPanel panel(*machine, restarter);
        settle(panel);
        QVERIFY(!panel.check_box("taskbar_alignment"));
        QComboBox* combo = panel.dropdown("taskbar_alignment");
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(panel.state_label("taskbar_alignment")->text(), QStringLiteral("左对齐"));
        QCOMPARE(panel.dropdown("search_box_mode")->count(), 4);  // the sandbox runs build 22631
        QVERIFY(!panel.recommendation_text("show_file_extensions"));  // compact page
        combo->setCurrentIndex(0);
        settle(panel);
        QCOMPARE(writes_of(*machine, "TaskbarAl"), std::vector<std::string>{"1"});
        QCOMPARE(panel.state_label("taskbar_alignment")->text(), QStringLiteral("居中"));
    }

    // 保持优化 keeps the newest optimization run's selection: on registers the task (a journal
    // run), off removes it; without such a run it says what to do and stays off.
    void the_keep_switch_registers_and_removes_the_task() {
        auto machine = testing::make_sandbox(R"({"admin": true})");
        JobRunner jobs;
        ExplorerRestarter restarter(*machine);
        PreferencesPanel panel(*machine, restarter);
        std::optional<std::string> kept;
        const QTemporaryDir installation;  // this account's own, as an installation is
        panel.enable_keep_tweaks(keep_setup_in(installation.path().toStdString(), kept));
        QTRY_VERIFY_WITH_TIMEOUT(panel.keep_switch()->isEnabled(), 5000);
        QVERIFY(!panel.keep_switch()->isChecked());

        panel.keep_switch()->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(panel.keep_switch()->isEnabled(), 5000);
        QVERIFY(!panel.keep_switch()->isChecked());
        QVERIFY(
            panel.keep_status()->text().contains(QStringLiteral("请先在“系统优化”页运行一次优化")));
        QVERIFY(!kept);

        journal::save_run(*machine, {"", "", "系统优化", kKeptSelection, {}, true});
        panel.keep_switch()->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(panel.keep_switch()->isEnabled(), 5000);
        QVERIFY2(panel.keep_switch()->isChecked(), qPrintable(panel.keep_status()->text()));
        QCOMPARE(journal::keep_task_registered(*machine).value(), true);
        QVERIFY(kept && json::parse(*kept) == kKeptSelection);

        panel.keep_switch()->setChecked(false);
        QTRY_VERIFY_WITH_TIMEOUT(panel.keep_switch()->isEnabled(), 5000);
        QCOMPARE(journal::keep_task_registered(*machine).value(), false);
        QVERIFY(panel.keep_status()->text().contains(QStringLiteral("保持优化已关闭")));
    }

    // An installation in a folder others may write is refused: the status names the folder and
    // says what to do, the switch stays off and nothing is kept or registered.
    void the_keep_switch_refuses_an_installation_others_may_change() {
        auto machine = testing::make_sandbox(R"({"admin": true})");
        JobRunner jobs;
        ExplorerRestarter restarter(*machine);
        PreferencesPanel panel(*machine, restarter);
        const QTemporaryDir temporary;
        const std::filesystem::path shared = temporary.path().toStdString() + "/shared";
        std::filesystem::create_directory(shared);
        std::filesystem::permissions(shared, std::filesystem::perms::all);
        std::optional<std::string> kept;
        panel.enable_keep_tweaks(keep_setup_in(shared, kept));
        journal::save_run(*machine, {"", "", "系统优化", kKeptSelection, {}, true});
        QTRY_VERIFY_WITH_TIMEOUT(panel.keep_switch()->isEnabled(), 5000);

        panel.keep_switch()->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(panel.keep_switch()->isEnabled(), 5000);
        const QString status = panel.keep_status()->text();
        QVERIFY2(!panel.keep_switch()->isChecked(), qPrintable(status));
        QVERIFY2(status.startsWith(
                     QStringLiteral("操作失败：保持优化未开启：%1 可被管理员以外的账户更改")
                         .arg(QString::fromStdString(shared.string()))),
                 qPrintable(status));
        QVERIFY(status.contains(QStringLiteral("请用安装程序安装到 Program Files")));
        QCOMPARE(journal::keep_task_registered(*machine).value(), false);
        QVERIFY(!kept);
    }

    void game_page_labels_and_recommendations_as_standard_user() {
        auto machine = testing::make_sandbox("{}", /*standard_user=*/true);
        JobRunner jobs;  // made after the machine: its jobs end first
        GamingPanel panel(*machine);
        settle(panel);
        QCOMPARE(panel.recommendation_text("game_mode")->text(), QStringLiteral("推荐开启"));
        QCOMPARE(panel.recommendation_text("game_bar")->text(), QStringLiteral("推荐关闭"));
        QVERIFY(!panel.recommendation_text("fullscreen_optimizations"));
        QSignalSpy reported(&panel, &CustomizePanel::batch_reported);
        panel.recommend_button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(reported.count(), 1, 5000);
        // Full-screen optimisations "depends": unchecked and written off.
        QCOMPARE(writes_of(*machine, "GameDVR_FSEBehavior"), std::vector<std::string>{"2"});
        auto* box = panel.findChild<QMessageBox*>();
        QVERIFY(box);  // HwSchMode and AllowGameDVR are machine values
        QVERIFY(box->text().contains(QStringLiteral("硬件加速 GPU 计划：HwSchMode: ")));
        box->accept();
        settle(panel);
        // HAGS could not be written: the row shows what the registry holds (absent: off).
        QCOMPARE(panel.state_label("hw_gpu_scheduling")->text(), QStringLiteral("已关闭"));
        QCOMPARE(panel.check_box("hw_gpu_scheduling")->isChecked(), false);
        QCOMPARE(panel.check_box("game_mode")->isChecked(), true);
    }
};

QTEST_MAIN(TestSettingsPages)
#include "test_preferences_panel.moc"
