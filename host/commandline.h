#pragma once

// What the program was asked to do. Options: --version, --help, --data-dir DIR, --demo, --full-screen. A first
// argument without dashes names a support command that runs without a window.

#include <QString>
#include <QStringList>

namespace kassa {

struct CommandLine {
    enum class Action { RunTill, PrintVersion, PrintHelp, RunSupportCommand, Invalid };

    Action action = Action::RunTill;
    QString dataDir; // empty: the per-user data folder
    bool demo = false;
    bool fullScreen = false; // for this run, whatever the settings say
    QString command;
    QStringList commandArgs;
    QString error;

    [[nodiscard]] static CommandLine parse(const QStringList &arguments);
    [[nodiscard]] static QString usage();
};

} // namespace kassa
