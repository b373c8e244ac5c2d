// Shared by the page benchmarks: the bundled default machine, changed by the benchmark, and a
// helper that answers the confirmation boxes a page asks while the event loop is measured.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/sandbox/sandbox_platform.h"

namespace pellucor::bench {

inline nlohmann::ordered_json default_machine_profile() {
    std::ifstream in(PELLUCOR_SOURCE_DIR "/machines/default.json");
    return nlohmann::ordered_json::parse(in);
}

inline std::unique_ptr<sandbox::SandboxPlatform> machine_from(
    const nlohmann::ordered_json& profile) {
    return sandbox::SandboxPlatform::from_profile(profile, {}, "bench");
}

// Answers every message box that opens with Yes (or its only button) until stopped.
class BoxAnswerer {
public:
    BoxAnswerer() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                yes->click();
            else
                box->accept();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

}  // namespace pellucor::bench
