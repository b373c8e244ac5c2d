// The startup password gate: unlocking, wrong passwords, leaving, choosing a first password (and
// leaving that to an administrator where only one may write the settings) and a damaged
// setting.
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QtTest>
#include <atomic>
#include <stdexcept>

#include "modal_helpers.h"
#include "ui/password_gate.h"
#include "ui/theme.h"
#include "ui/translations.h"

using namespace pellucor;
using namespace pellucor::ui;

namespace {

// Few rounds keep the tests quick; the rounds count is read from the stored setting.
core::StoredPassword stored(std::string_view password) {
    // The three parts are the state, the record and a message. The message is left empty here; the
    // test of the damaged setting fills it in and leaves out the record instead.
    return {
        core::PasswordState::set, core::make_password_record(password, core::Bytes(16, 9), 50), {}};
}

// Types the text (Qt Test's key clicks know only ASCII, so it is inserted as typed) and Enter.
void type_and_enter(QLineEdit* field, const QString& text) {
    // `insert` adds at the cursor and does not clear the field, so the field should be empty
    // beforehand. Return is sent to the same field, which makes this the keyboard route into the
    // gate.
    field->setFocus();
    field->insert(text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Texts are copied out while the box is open, because the box is gone by the time the test
// compares them.
struct SeenBox {
    QString title;
    QString text;
    QStringList buttons;
};

// Answers the warning box that a wrong password raises, recording what it said.
void answer_warning(SeenBox* seen) {
    // Arm this before the action that raises the box: the box runs an event loop of its own, and
    // code after it in the test would come too late to close it. `seen` must stay alive until the
    // box has been answered.
    testing::when_modal<QMessageBox>([seen](QMessageBox* box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        for (QAbstractButton* button : box->buttons())
            seen->buttons << button->text();
        // Closes the box, so that the gate gets control back and can clear its field.
        box->accept();
    });
}

}  // namespace

// Notes whether a password gate has been painted since it was made.
using GatePaintSpy = testing::PaintSpy<PasswordGateDialog>;

class PasswordGateTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        configure_app_theme(*qApp);
        // When this fails Qt Test skips the remaining tests, which compare Chinese texts, and the
        // message lists the folders that were searched for the catalogue.
        QVERIFY2(install_qt_chinese_translations(*qApp),
                 qPrintable(qt_translation_folders().join(QStringLiteral(", "))));
    }

    void qt_standard_texts_read_in_chinese() {
        // The box is never shown; creating its standard buttons is enough to have their texts
        // translated.
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                        QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // The words as shown, without the keyboard mnemonic ("是(&Y)" shows as 是(Y)).
        auto shown = [&](QMessageBox::StandardButton which) {
            // `text()` returns a copy, so removing the mnemonic here leaves the button itself
            // alone. The pattern matches only at the end of the text: "否(&N)" becomes "否".
            return box.button(which)->text().remove(
                QRegularExpression(QStringLiteral("\\(&.\\)$")));
        };
        QCOMPARE(shown(QMessageBox::Ok), QStringLiteral("确定"));
        QCOMPARE(shown(QMessageBox::Yes), QStringLiteral("是"));
        QCOMPARE(shown(QMessageBox::No), QStringLiteral("否"));
        QCOMPARE(shown(QMessageBox::Cancel), QStringLiteral("取消"));

        PasswordGateDialog gate(stored("pw"), {});
        // Qt hands the ownership of this menu to the caller. Declared after the gate, it is
        // deleted before the field it belongs to.
        std::unique_ptr<QMenu> menu(gate.password_field()->createStandardContextMenu());
        QStringList actions;
        for (QAction* action : menu->actions())
            actions << action->text();
        // The actions are joined into one string so that a missing word prints the whole menu in
        // the failure message.
        const QString joined = actions.join(QLatin1Char('|'));
        // Qt's catalogue writes undo as 撤消, the older form of 撤销.
        for (const char* word : {"撤消", "剪切", "粘贴"})
            QVERIFY2(joined.contains(QString::fromUtf8(word)), qPrintable(joined));
    }

    void gate_looks_as_designed() {
        PasswordGateDialog gate(stored("pw"), {});
        gate.show();
        // Needed for the focus check further down: the application has no focus widget while none
        // of its windows is active.
        QVERIFY(QTest::qWaitForWindowActive(&gate));
        QCOMPARE(gate.windowTitle(), QStringLiteral("Pellucor · 身份验证"));
        QVERIFY(gate.isModal());
        // Equal minimum and maximum sizes fix the gate at 420 x 240 when there is no long message
        // to show.
        QCOMPARE(gate.minimumSize(), QSize(420, 240));
        QCOMPARE(gate.maximumSize(), QSize(420, 240));
        const Qt::WindowFlags flags = gate.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(gate.password_field()->echoMode(), QLineEdit::Password);
        QCOMPARE(gate.password_field()->placeholderText(), QStringLiteral("管理员密码"));
        QTRY_VERIFY(gate.password_field()->isClearButtonEnabled());  // once painted
        QCOMPARE(QApplication::focusWidget(), gate.password_field());
        // The second field exists only while a first password is being chosen, so code using
        // `confirm_field` has to expect null.
        QCOMPARE(gate.confirm_field(), nullptr);
        QCOMPARE(gate.error_label()->text(), QString());
        QCOMPARE(gate.enter_button()->text(), QStringLiteral("进入"));
        QCOMPARE(gate.exit_button()->text(), QStringLiteral("退出"));
        QCOMPARE(gate.exit_button()->property("class").toString(), QStringLiteral("secondary"));
        QVERIFY(gate.findChildren<QLabel*>().size() >= 3);
    }

    // The last row has blanks at both ends; they belong to the password and must survive both
    // storing and typing.
    void right_password_and_enter_unlock_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "s3cret";
        QTest::newRow("chinese") << "开门密码";
        QTest::newRow("blanks kept") << "  spaced out ";
    }
    void right_password_and_enter_unlock() {
        QFETCH(QString, password);
        // `toStdString` gives UTF-8, so the stored record for the Chinese row is made from those
        // bytes and the gate has to encode the typed text in the same way.
        PasswordGateDialog gate(stored(password.toStdString()), {});
        gate.show();
        type_and_enter(gate.password_field(), password);
        // The answer comes back from a worker through the event loop, so the result has to be
        // waited for.
        QTRY_COMPARE(gate.result(), int(QDialog::Accepted));
    }

    // The row with a trailing blank is the counterpart of "blanks kept": trimming the input would
    // let "s3cret " in. An empty entry is treated like any other wrong password here.
    void three_wrong_passwords_keep_the_gate_with_an_empty_focused_field_data() {
        QTest::addColumn<QString>("wrong");
        QTest::newRow("different") << "guess";
        QTest::newRow("blanks trimmed") << "s3cret ";
        QTest::newRow("empty") << "";
    }
    void three_wrong_passwords_keep_the_gate_with_an_empty_focused_field() {
        QFETCH(QString, wrong);
        PasswordGateDialog gate(stored("s3cret"), {});
        gate.show();
        QVERIFY(QTest::qWaitForWindowActive(&gate));
        for (int attempt = 1; attempt <= 3; ++attempt) {
            // Each round needs a fresh record and a newly armed answer, since every wrong attempt
            // raises its own box. The third round must end like the first: the gate neither locks
            // nor closes after repeated failures.
            SeenBox seen;
            answer_warning(&seen);
            type_and_enter(gate.password_field(), wrong);
            QTRY_COMPARE(seen.title, QStringLiteral("验证失败"));
            QCOMPARE(seen.text, QStringLiteral("密码错误，请重试。"));
            QCOMPARE(seen.buttons, QStringList{QStringLiteral("确定")});
            QVERIFY(!gate.busy());
            QVERIFY(gate.isVisible());
            // `Rejected` is also the value a dialog starts with, so this shows only that nobody
            // was let in; the visibility check before it shows that the gate is still open.
            QCOMPARE(gate.result(), int(QDialog::Rejected));
            QCOMPARE(gate.error_label()->text(), QStringLiteral("密码错误，请重试"));
            QCOMPARE(gate.password_field()->text(), QString());
            // The gate's own `focusWidget` is known at once. The application's focus returns only
            // when the window is active again after the box has closed, so the next check retries.
            QCOMPARE(gate.focusWidget(), gate.password_field());
            QTRY_COMPARE(QApplication::focusWidget(), gate.password_field());
        }
    }

    void enter_button_runs_the_same_attempt() {
        PasswordGateDialog gate(stored("pw"), {});
        gate.show();
        // Fills the field without any key press, so the click on the button is the only thing that
        // can start the attempt.
        gate.password_field()->setText(QStringLiteral("pw"));
        QTest::mouseClick(gate.enter_button(), Qt::LeftButton);
        QTRY_COMPARE(gate.result(), int(QDialog::Accepted));
    }

    void the_check_runs_off_the_ui_thread_and_shows_it_is_busy() {
        PasswordGateDialog gate(stored("pw"), {});
        gate.show();
        gate.password_field()->setText(QStringLiteral("pw"));
        gate.attempt_unlock();
        // Nothing is decided before the event loop hears from the worker.
        QVERIFY(gate.busy());
        QCOMPARE(gate.result(), int(QDialog::Rejected));
        QVERIFY(!gate.enter_button()->isEnabled());
        QVERIFY(gate.password_field()->isReadOnly());
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        gate.attempt_unlock();  // a second attempt while busy is refused, not queued
        QTRY_COMPARE(gate.result(), int(QDialog::Accepted));
        QVERIFY(!gate.busy());
        QVERIFY(gate.enter_button()->isEnabled());
        // Override cursors form a stack. If the refused second attempt had pushed another wait
        // cursor, one would be left here.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void typing_clears_a_stale_complaint() {
        // A default-made `StoredPassword` means that none is set yet, so the gate opens in its
        // choosing mode. An empty entry is refused there without a worker, and the complaint can
        // be compared straight away.
        PasswordGateDialog gate({}, [](const QString&) { return QString(); });
        gate.show();
        gate.attempt_unlock();
        QCOMPARE(gate.error_label()->text(), QStringLiteral("密码不能为空"));
        QTest::keyClicks(gate.password_field(), QStringLiteral("a"));
        QCOMPARE(gate.error_label()->text(), QString());
    }

    void leaving_the_gate_returns_false_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("exit button") << "exit";
        QTest::newRow("escape") << "escape";
        QTest::newRow("close button") << "close";
    }
    void leaving_the_gate_returns_false() {
        QFETCH(QString, how);
        // Has to be set up before `require_password`, which blocks until the gate closes. The
        // three ways out must all give the same answer, false.
        testing::when_modal<PasswordGateDialog>([how](PasswordGateDialog* gate) {
            if (how == QLatin1String("exit"))
                QTest::mouseClick(gate->exit_button(), Qt::LeftButton);
            if (how == QLatin1String("escape"))
                QTest::keyClick(gate->password_field(), Qt::Key_Escape);
            if (how == QLatin1String("close"))
                gate->close();
        });
        QVERIFY(!require_password(stored("pw"), {}));
    }

    void require_password_is_true_after_the_right_password() {
        testing::when_modal<PasswordGateDialog>([](PasswordGateDialog* gate) {
            type_and_enter(gate->password_field(), QStringLiteral("pw"));
        });
        QVERIFY(require_password(stored("pw"), {}));
    }

    // What the program prepares while the user types starts only once the gate is on screen,
    // and only once.
    void work_while_open_runs_once_after_the_gate_is_painted() {
        int runs = 0;
        bool gate_painted_first = false;
        testing::when_modal<PasswordGateDialog>([&](PasswordGateDialog* gate) {
            QTRY_COMPARE(runs, 1);
            // Waits on after the first run so that a second one, if it were scheduled, would have
            // time to show up in the count.
            QTest::qWait(50);
            QCOMPARE(runs, 1);
            gate->reject();
        });
        // Made before the gate so that no paint is missed. It is read inside the work itself:
        // reading it afterwards would only show that a paint happened at some time, not that it
        // came first.
        const GatePaintSpy painted;
        QVERIFY(!require_password(stored("pw"), {}, {}, nullptr, [&](PasswordGateDialog&) {
            ++runs;
            gate_painted_first = painted.painted();
        }));
        QVERIFY(gate_painted_first);
    }

    // The clear buttons' icon is looked up in the icon theme, which takes longer than the rest
    // of the gate: the fields get them only once the gate has been painted, both when a
    // password is chosen.
    void clear_buttons_come_after_the_first_paint_data() {
        QTest::addColumn<bool>("choosing");
        QTest::newRow("password set") << false;
        QTest::newRow("choosing one") << true;
    }
    void clear_buttons_come_after_the_first_paint() {
        QFETCH(bool, choosing);
        PasswordGateDialog gate(choosing ? core::StoredPassword{} : stored("pw"), {});
        // The second field is added only in the choosing mode, where it exists; both fields then
        // go through the same checks.
        QList<QLineEdit*> fields{gate.password_field()};
        if (choosing)
            fields << gate.confirm_field();
        const GatePaintSpy painted;
        // Must stay ahead of `show`: it proves that the constructor did not already enable the
        // buttons, without which the later checks would say nothing about the order.
        for (QLineEdit* field : fields)
            QVERIFY(!field->isClearButtonEnabled());
        gate.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gate));
        for (QLineEdit* field : fields)
            QTRY_VERIFY(field->isClearButtonEnabled());
        QVERIFY(painted.painted());
    }

    // The gate handed to the work done while it is open lets that work close it.
    void work_while_open_can_close_the_gate() {
        int runs = 0;
        // No helper is set up to close the gate here, so `require_password` can return only
        // because the work rejects the gate it was handed.
        QVERIFY(!require_password(stored("pw"), {}, {}, nullptr, [&](PasswordGateDialog& gate) {
            ++runs;
            QVERIFY(gate.isVisible());
            gate.reject();
        }));
        QCOMPARE(runs, 1);
    }

    // One row for each refusal: "abc" against "abd" differs, while two empty entries agree with
    // each other and must still be refused.
    void choosing_a_first_password_needs_it_twice_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("error");
        QTest::newRow("mismatch") << "abc"
                                  << "abd"
                                  << "两次输入的密码不一致";
        QTest::newRow("empty") << ""
                               << ""
                               << "密码不能为空";
    }
    void choosing_a_first_password_needs_it_twice() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, error);
        QStringList saved;
        PasswordGateDialog gate({}, [&](const QString& password) {
            saved << password;
            return QString();
        });
        gate.show();
        QVERIFY(gate.choosing());
        QVERIFY(gate.confirm_field());
        QCOMPARE(gate.confirm_field()->echoMode(), QLineEdit::Password);
        gate.password_field()->setText(first);
        type_and_enter(gate.confirm_field(), second);
        // Compared without waiting, as both refusals are decided before anything is saved; `saved`
        // staying empty confirms it.
        QCOMPARE(gate.error_label()->text(), error);
        QCOMPARE(gate.result(), int(QDialog::Rejected));
        QVERIFY(saved.isEmpty());
        // Both fields are emptied, not only the second, since the user cannot see which of the two
        // was mistyped.
        QCOMPARE(gate.password_field()->text(), QString());
        QCOMPARE(gate.confirm_field()->text(), QString());
    }

    void chosen_password_is_saved_and_lets_in() {
        QStringList saved;
        // The save callback answers with a text: `QString()` means saved, anything else is the
        // reason for the failure.
        PasswordGateDialog gate({}, [&](const QString& password) {
            saved << password;
            return QString();
        });
        gate.show();
        gate.password_field()->setText(QStringLiteral(" 新密码 "));
        type_and_enter(gate.confirm_field(), QStringLiteral(" 新密码 "));
        // Wait for the result before reading `saved`. The blanks around the password must reach
        // the callback untouched, or the same typing would fail at the next start; one entry in
        // the list means it was saved once.
        QTRY_COMPARE(gate.result(), int(QDialog::Accepted));
        QCOMPARE(saved, QStringList{QStringLiteral(" 新密码 ")});
    }

    // A save that reports its failure and one that throws read the same to the user.
    void failure_to_save_keeps_the_gate_shut_data() {
        QTest::addColumn<bool>("throws");
        QTest::newRow("reported") << false;
        QTest::newRow("thrown") << true;
    }
    void failure_to_save_keeps_the_gate_shut() {
        QFETCH(bool, throws);
        // Both branches carry the same reason, once as the exception's `what()` and once as the
        // returned text, and must end behind the same prefix in the label. An exception escaping
        // from the callback would leave the gate busy.
        PasswordGateDialog gate({}, [throws](const QString&) {
            if (throws)
                throw std::runtime_error("磁盘已满");
            return QStringLiteral("磁盘已满");
        });
        gate.show();
        gate.password_field()->setText(QStringLiteral("abc"));
        type_and_enter(gate.confirm_field(), QStringLiteral("abc"));
        QTRY_COMPARE(gate.error_label()->text(), QStringLiteral("无法保存密码：磁盘已满"));
        QCOMPARE(gate.result(), int(QDialog::Rejected));
        QVERIFY(!gate.busy());
    }

    // Only administrators may write the settings (an installation under Program Files): a
    // standard user's first start offers the elevated start instead of a write error, whether
    // that is known when the gate opens or only once the save was refused.
    void choosing_without_the_rights_offers_an_elevated_start_data() {
        // In the first row the probe says yes from the start and nothing is typed. In the second
        // it says no until a save has been refused, so the gate has to ask again after the
        // failure.
        QTest::addColumn<bool>("known_at_open");
        QTest::newRow("known when the gate opens") << true;
        QTest::newRow("found when the save is refused") << false;
    }
    void choosing_without_the_rights_offers_an_elevated_start() {
        QFETCH(bool, known_at_open);
        // Atomic because the probe and the save may be called from a thread other than the test's.
        // The restart values are plain: they are used only through button clicks, which run on
        // this thread.
        std::atomic<int> probes{0};
        std::atomic<bool> save_refused{false};
        bool restart_answer = false;
        int restarts = 0;
        // The first callback tells whether administrator rights are needed, the second tries the
        // elevated start and returns whether it happened.
        GateElevation elevation{[&] {
                                    ++probes;
                                    return known_at_open || save_refused.load();
                                },
                                [&] {
                                    ++restarts;
                                    return restart_answer;
                                }};
        PasswordGateDialog gate(
            {},
            [&](const QString&) {
                // Set before the error is returned, so that a probe made in response to the
                // failure already sees it.
                save_refused = true;
                return QStringLiteral("无法写入 C:\\Program Files\\Pellucor\\pellucor.ini");
            },
            elevation);
        gate.show();
        if (!known_at_open) {
            gate.password_field()->setText(QStringLiteral("abc"));
            type_and_enter(gate.confirm_field(), QStringLiteral("abc"));
        }
        QTRY_VERIFY(gate.elevate_button()->isVisible());
        QCOMPARE(gate.elevate_button()->text(), QStringLiteral("以管理员身份运行"));
        // The explanation takes the place of the write error: the path returned by the save must
        // not be what the user reads.
        QCOMPARE(gate.error_label()->text(),
                 QStringLiteral("设置启动密码需要管理员权限，请以管理员身份运行本程序。"));
        // With nothing useful left to type, both fields and the enter button are hidden, not
        // merely disabled.
        QVERIFY(!gate.password_field()->isVisible());
        QVERIFY(!gate.confirm_field()->isVisible());
        QVERIFY(!gate.enter_button()->isVisible());
        QVERIFY(probes > 0);

        // `restart_answer` is still false, so this click plays a declined request: the gate stays
        // open with a new message, and the button can be used again.
        gate.elevate_button()->click();  // declined
        QCOMPARE(restarts, 1);
        QVERIFY(gate.error_label()->text().startsWith(QStringLiteral("未能以管理员身份重新启动")));
        QVERIFY(gate.isVisible());
        restart_answer = true;
        gate.elevate_button()->click();
        // A restart also closes the gate as rejected, exactly like leaving it.
        // `restarted_elevated` is what tells the two apart for the caller.
        QCOMPARE(gate.result(), int(QDialog::Rejected));
        QVERIFY(gate.restarted_elevated());
    }

    void damaged_setting_is_reported_and_lets_no_one_in() {
        // A save callback that would succeed is passed on purpose: a damaged setting must not be
        // taken for a missing one, or anybody could choose a new password.
        PasswordGateDialog gate(
            {core::PasswordState::damaged, {}, "启动密码设置已损坏：密码摘要缺失"},
            [](const QString&) { return QString(); });
        gate.show();
        QVERIFY(gate.error_label()->text().startsWith(
            QStringLiteral("启动密码设置已损坏：密码摘要缺失")));
        // The command stands whole on a line of its own, and the gate grew to show it all.
        QVERIFY(gate.error_label()->text().endsWith(QStringLiteral("\npellucor --set-password")));
        // 240 is the usual fixed height; a long message may raise it but not lower it. The field's
        // height is checked as well, because a gate that failed to grow would squeeze the field
        // instead.
        QVERIFY(gate.height() >= 240);
        QVERIFY(gate.password_field()->height() >= gate.password_field()->sizeHint().height());
        QVERIFY(!gate.password_field()->isEnabled());
        QVERIFY(!gate.enter_button()->isEnabled());
        // Calls the attempt directly, past the disabled button and field, so the refusal has to
        // come from `attempt_unlock` itself.
        gate.attempt_unlock();
        QCOMPARE(gate.result(), int(QDialog::Rejected));
        QVERIFY(gate.isVisible());
    }
};

// `QTEST_MAIN` supplies `main` with an application object. The moc file is included after the
// class because `Q_OBJECT` is used in a source file, not in a header.
QTEST_MAIN(PasswordGateTest)
#include "test_password_gate.moc"
