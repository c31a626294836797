/*
 * Starts the program: it either answers a command-line request and exits, or prepares the process
 * and Qt and opens the window. Only the first instance on a configuration gets a window; a later
 * one asks it to come forward and ends with 0.
 */
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>

#include "storage/app_config.h"
#include "ui/app.h"
#include "ui/application_identity.h"
#include "ui/command_line_answer.h"
#include "ui/platform_dpi.h"
#include "ui/qt_translations.h"
#include "ui/single_instance.h"
#include "utils/process_hardening.h"

int main(int argc, char* argv[]) {
    if (const std::optional<std::string> answer = ferrolume::command_line_answer(argc, argv)) {
        std::fputs(answer->c_str(), stdout);
        // Output is buffered, so a failed write may only show at the flush; the exit code then
        // becomes 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Before anything can hold a key: no core dumps, no tracing.
    ferrolume::harden_process();
    ferrolume::request_per_monitor_dpi_awareness();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ferrolume"));
    ferrolume::apply_application_identity();
    ferrolume::install_spanish_qt_translations(application);

    // Declared before the window and so destroyed after it, which keeps the signal's sender alive
    // for the window's whole life.
    ferrolume::SingleInstance instance(ferrolume::DEFAULT_CONFIG_DIR());
    if (!instance.try_become_primary()) {
        // Another window already works on this configuration: show that one.
        instance.ask_primary_to_raise();
        return 0;
    }

    ferrolume::FerrolumeApp window;
    QObject::connect(&instance, &ferrolume::SingleInstance::raise_requested, &window,
                     &ferrolume::FerrolumeApp::bring_to_front);
    window.show();
    return QApplication::exec();
}
