#pragma once

// The operating mode flag "devav:mode", kept outside both databases in a small per-user file: it
// chooses which database a start opens. "demo" means demo mode; anything else, or no readable file,
// means normal mode.

#include <QString>

namespace kassa {

class ModeFlag {
public:
    explicit ModeFlag(QString filePath);

    [[nodiscard]] bool isDemoMode() const;
    // False when the file could not be written.
    bool setDemo(bool demo);

    [[nodiscard]] static QString databaseFor(bool demo);

private:
    QString m_path;
};

} // namespace kassa
